#include "app/start_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr {
namespace {

bool parse(std::vector<std::string> words, StartOptions &out, std::string &error) {
  words.insert(words.begin(), "dvr-client");
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  return parseStartOptions(static_cast<int>(words.size()), argv.data(), out, error);
}

TEST(StartOptions, FillTheFirstWindow) {
  StartOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--address", "10.0.0.5", "--port", "5445", "--id", "op", "--connect",
                     "--layout", "9", "--fullscreen", "--playback", "--tour", "30"},
                    o, error))
      << error;
  EXPECT_EQ(o.tourSeconds, 30);
  EXPECT_TRUE(o.describesWindow());
  EXPECT_EQ(o.address, "10.0.0.5");
  EXPECT_EQ(o.port, 5445);
  EXPECT_EQ(o.id, "op");
  EXPECT_TRUE(o.connect);
  EXPECT_EQ(o.layout, 9);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.playback);
  EXPECT_FALSE(o.password) << "a password never comes from the command line";

  StartOptions wall;
  ASSERT_TRUE(parse({"--wall", "Front Desk", "--screen", "1", "--fullscreen"}, wall, error))
      << error;
  EXPECT_EQ(wall.wall, "Front Desk");
  EXPECT_EQ(wall.screen, 1);
  EXPECT_TRUE(wall.fullscreen);

  StartOptions stats;
  ASSERT_TRUE(
      parse({"--stats-file", "/tmp/figures.txt", "--stats-interval", "2.5", "--stats-warmup", "0"},
            stats, error))
      << error;
  EXPECT_EQ(stats.statsFile, "/tmp/figures.txt");
  EXPECT_DOUBLE_EQ(stats.statsInterval, 2.5);
  EXPECT_DOUBLE_EQ(stats.statsWarmup, 0.0);

  StartOptions defaults;
  ASSERT_TRUE(parse({}, defaults, error));
  EXPECT_EQ(defaults.layout, 16);
  EXPECT_FALSE(defaults.connect);
  EXPECT_FALSE(defaults.address);
  EXPECT_FALSE(defaults.statsFile);
  EXPECT_GT(defaults.statsInterval, 0.0);
  EXPECT_FALSE(defaults.playback) << "a live window unless asked";
  EXPECT_EQ(defaults.tourSeconds, 0);
  EXPECT_FALSE(defaults.noRestore);
  EXPECT_FALSE(defaults.describesWindow()) << "a plain start reopens the last windows";
}

// Any option that shapes a window makes the start a fresh one; the others do not.
TEST(StartOptions, WhichOptionsDescribeTheFirstWindow) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"--address", "a"}, true}, {{"--port", "80"}, true},      {{"--id", "op"}, true},
      {{"--connect"}, true},      {{"--layout", "4"}, true},     {{"--layout", "16"}, false},
      {{"--fullscreen"}, true},   {{"--tour", "5"}, true},       {{"--no-restore"}, false},
      {{"--playback"}, true},     {{"--stats-file", "f"}, true}, {{"--wall", "Lobby"}, true},
      {{"--screen", "1"}, false},
  };
  for (const auto &[words, describes] : cases) {
    StartOptions o;
    std::string error;
    ASSERT_TRUE(parse(words, o, error)) << words[0] << ": " << error;
    EXPECT_EQ(o.describesWindow(), describes) << words[0];
  }
  StartOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--no-restore"}, o, error));
  EXPECT_TRUE(o.noRestore);
}

// --version and --help are found before Qt starts, but not where they are another option's value.
TEST(StartOptions, EarlyRequestsSkipOptionValues) {
  const std::vector<std::pair<std::vector<std::string>, EarlyRequest>> cases = {
      {{"--version"}, EarlyRequest::Version},
      {{"-platform", "offscreen", "--help"}, EarlyRequest::Help},
      {{"--layout", "4", "-h"}, EarlyRequest::Help},
      {{"--id", "--version"}, EarlyRequest::None},
      {{"--address", "--help", "--connect"}, EarlyRequest::None},
      {{"--stats-file", "--version"}, EarlyRequest::None},
      {{"--connect"}, EarlyRequest::None},
  };
  for (const auto &[words, expected] : cases) {
    std::vector<std::string> all = words;
    all.insert(all.begin(), "dvr-client");
    std::vector<char *> argv;
    for (auto &w : all)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(earlyRequest(static_cast<int>(all.size()), argv.data()), expected) << words.back();
  }
}

TEST(StartOptions, InvalidOptionsAreRefusedWithAReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"--layout", "5"},
      {"--layout", "x"},
      {"--port", "0"},
      {"--port", "70000"},
      {"--port"},
      {"--password", "x"},
      {"--address"},
      {"--verbose"},
      {"--stats-file", ""},
      {"--wall", ""},
      {"--wall"},
      {"--screen", "64"},
      {"--screen", "-1"},
      {"--stats-interval", "0"},
      {"--stats-interval", "-1"},
      {"--stats-interval", "2s"},
      {"--stats-warmup", "-0.5"},
      {"--stats-warmup", "nan"},
      {"--playback=1"},
      {"--tour", "0"},
      {"--tour", "3601"},
      {"--tour", "10s"},
      {"--tour"},
  };
  for (const auto &words : cases) {
    StartOptions o;
    std::string error;
    EXPECT_FALSE(parse(words, o, error)) << words[0];
    EXPECT_FALSE(error.empty()) << words[0];
  }
}

} // namespace
} // namespace dvr
