// dvr-cli export against the real dvr-emulator's archive, checked with FFmpeg's own tools:
// ffprobe for the file's length, ffmpeg for decoding every frame, and the archive time the
// emulator burns into each picture for which moments the clip holds.
#include "archive_stamp.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dvr::test {
namespace {

struct ShellRun {
  int status = -1;
  std::string out; // standard output and standard error together
};

// Runs a shell command line and collects everything it prints.
ShellRun shell(const std::string &command) {
  ShellRun r;
  FILE *p = ::popen(("(" + command + ") 2>&1").c_str(), "r");
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    r.out.append(chunk, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// 2014-03-05 13:45:30 UTC.
constexpr int64_t kFrom = 1394027130;

class CliExport : public ::testing::Test {
protected:
  void SetUp() override {
    emulator = std::make_unique<EmulatorProcess>(
        std::vector<std::string>{"--channels", "4", "--fps", "10", "--recorded-days",
                                 "2014-03:1,2,5-9"});
    ASSERT_TRUE(emulator->running());
    std::string pattern = ::testing::TempDir() + "exportXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    for (const std::string &name : names())
      std::remove((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
  }
  std::string target() const { return "127.0.0.1:" + std::to_string(emulator->port()); }
  std::string exportLine(const std::string &options) const {
    // Appended piece by piece: GCC 12 warns falsely (array-bounds) on the chain of + it makes of
    // a literal and the program's path.
    std::string line = "DVR_PASSWORD=1111 ";
    line.append(DVR_CLI_PATH).append(" export ").append(target()).append(" ").append(options);
    return line;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR *d = ::opendir(folder.c_str())) {
      while (dirent *e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
          out.push_back(n);
      }
      ::closedir(d);
    }
    return out;
  }
  // The archive time burnt into picture `index` of the clip (grey decoding by ffmpeg).
  std::optional<int64_t> stampOf(const std::string &clip, int index) const {
    const std::string raw = folder + "/frame.gray";
    const ShellRun r = shell("ffmpeg -v error -y -i " + quoted(clip) + " -vf 'select=eq(n\\," +
                        std::to_string(index) + ")' -vsync 0 -frames:v 1 -f rawvideo " +
                        "-pix_fmt gray " + quoted(raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> luma((std::istreambuf_iterator<char>(in)), {});
    std::remove(raw.c_str());
    if (r.status != 0 || luma.size() != 352u * 240u)
      return std::nullopt;
    return emu::readArchiveStamp(luma.data(), 352, 240, 352);
  }

  std::unique_ptr<EmulatorProcess> emulator;
  std::string folder;
};

// The task of the feature: a 20-s clip of one channel, which common tools read as 20 s of H.264
// that decodes from the first frame to the last, holding the asked 20 s of the archive.
TEST_F(CliExport, ATwentySecondClipIsAnMp4OfTwentySecondsWhoseFramesAllDecode) {
  const std::string clip = folder + "/clip.mp4";
  const ShellRun r = shell(exportLine("--channel 2 --from '2014-03-05 13:45:30' --to "
                                 "'2014-03-05 13:45:50' --out " +
                                 quoted(clip)));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("exported "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("progress: 50%"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Starting second pass"), std::string::npos)
      << "FFmpeg's own informational lines stay out of the terminal:\n"
      << r.out;
  EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});

  const ShellRun probe = shell("ffprobe -v error -select_streams v -show_entries "
                          "format=duration:format_tags=creation_time:stream=codec_name,nb_frames "
                          "-of default=nw=1 " +
                          quoted(clip));
  ASSERT_EQ(probe.status, 0) << probe.out;
  EXPECT_NE(probe.out.find("codec_name=h264\n"), std::string::npos) << probe.out;
  const auto field = [&](const std::string &key) {
    const auto at = probe.out.find(key + "=");
    return at == std::string::npos ? -1.0 : std::atof(probe.out.c_str() + at + key.size() + 1);
  };
  // The first picture comes with the recorder's next frame after the go-to, so a few
  // hundredths of the first second may be missing. An emulator starved of the processor (under
  // a sanitizer on a loaded machine) sends its frames late and in bursts, and its RTP clock then
  // drifts from its archive clock between two sender reports by up to a second.
  EXPECT_GE(field("duration"), 19.8) << probe.out;
  EXPECT_LE(field("duration"), 21.0) << probe.out;
  // Every frame the export counted is in the file (fewer than 10 a second only when the
  // emulator could not keep up on a loaded machine).
  const auto counted = r.out.find(" frames) of CH-2");
  ASSERT_NE(counted, std::string::npos) << r.out;
  const int frames = std::atoi(r.out.c_str() + r.out.rfind('(', counted) + 1);
  EXPECT_EQ(field("nb_frames"), frames) << probe.out;
  EXPECT_GT(frames, 100) << probe.out;
  EXPECT_NE(probe.out.find("creation_time=2014-03-05T13:45:30"), std::string::npos)
      << probe.out;

  // In the file's own time base: ffmpeg would otherwise round the times to its guess of the
  // frame rate and complain about two frames of uneven spacing landing on one tick.
  const ShellRun decode =
      shell("ffmpeg -v error -i " + quoted(clip) + " -enc_time_base -1 -f null -");
  EXPECT_EQ(decode.status, 0);
  EXPECT_EQ(decode.out, "") << "every frame decodes without a complaint";

  // The recorder's pictures of the asked moments: the first shows the start, the last the
  // second before the end.
  const auto first = stampOf(clip, 0);
  const auto last = stampOf(clip, static_cast<int>(field("nb_frames")) - 1);
  ASSERT_TRUE(first && last);
  EXPECT_EQ(*first, kFrom);
  EXPECT_GE(*last, kFrom + 19);
  EXPECT_LE(*last, kFrom + 20) << "the drift of a starved emulator, at most";
}

// What cannot work is refused with a message that says why, and leaves no file.
TEST_F(CliExport, BadArgumentsFailWithAClearMessage) {
  const std::string clip = folder + "/clip.mp4";
  const std::string out = " --out " + quoted(clip);
  struct Case {
    std::string options;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"--channel 1 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:00'" + out, 2,
       "the end (2014-03-05 13:45:00) is not after the start (2014-03-05 13:45:30)"},
      {"--channel 1 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:30'" + out, 2,
       "is not after the start"},
      {"--channel 9 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:40'" + out, 1,
       "channel 9 is unknown: the recorder has 4 channel(s)"},
      {"--channel 17 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:40'" + out, 2,
       "--channel 17: not a whole number from 1 to 16"},
      {"--channel 1 --from '2014-03-05' --to '2014-03-05 13:45:40'" + out, 2,
       "--from 2014-03-05: not of the form \"YYYY-MM-DD HH:MM:SS\""},
      {"--channel 1 --from '2014-02-30 10:00:00' --to '2014-03-05 13:45:40'" + out, 2,
       "--from 2014-02-30 10:00:00: day 30 is not in February 2014 (1 to 28)"},
      {"--channel 1 --from '2014-03-05 10:00:00' --to '2014-03-06 10:00:00'" + out, 2,
       "a clip is at most 6 hours long"},
      {"--channel 1 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:40'", 2,
       "--out is required"},
      {"--channel 1 --from '2014-03-05 13:45:30' --to '2014-03-05 13:45:40' --password wrong" + out,
       1, "Invalid Password"},
  };
  for (const Case &c : cases) {
    const ShellRun r = shell(exportLine(c.options));
    EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.options << "\n" << r.out;
    EXPECT_TRUE(names().empty()) << c.options;
  }

  // An existing file stays unless --force says otherwise; with it, a short clip replaces it.
  std::ofstream(clip) << "evidence of another day";
  const std::string twoSeconds = "--channel 3 --from '2014-03-05 13:45:30' --to "
                                 "'2014-03-05 13:45:32' --out " +
                                 quoted(clip);
  const ShellRun kept = shell(exportLine(twoSeconds));
  EXPECT_EQ(kept.status, 2);
  EXPECT_NE(kept.out.find(clip + " exists; --force replaces it"), std::string::npos) << kept.out;
  const ShellRun replaced = shell(exportLine(twoSeconds + " --force --json"));
  ASSERT_EQ(replaced.status, 0) << replaced.out;
  EXPECT_NE(replaced.out.find("\"ok\": true"), std::string::npos) << replaced.out;
  EXPECT_EQ(names(), std::vector<std::string>{"clip.mp4"});
  const ShellRun probe =
      shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(clip));
  // Two seconds, give or take the emulator's first frame after the go-to (a tenth of a second).
  EXPECT_GE(std::atof(probe.out.c_str()), 1.8) << probe.out;
  EXPECT_LE(std::atof(probe.out.c_str()), 2.11) << probe.out;
}

// Ctrl-C during an export ends it at once and removes what was written so far.
TEST_F(CliExport, CancelRemovesThePartialFile) {
  const std::string clip = folder + "/clip.mp4";
  const std::string cli = DVR_CLI_PATH;
  std::vector<std::string> args = {cli,       "export",
                                   target(),  "--channel",
                                   "1",       "--from",
                                   "2014-03-05 13:45:30", "--to",
                                   "2014-03-05 13:46:30", "--out",
                                   clip,      "--password",
                                   "1111",    "--quiet"};
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Wait until frames are being written (the temporary file grows), then cancel.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool writing = false;
  while (!writing && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string &name : names()) {
      std::ifstream f(folder + "/" + name, std::ios::ate | std::ios::binary);
      writing = writing || static_cast<long>(f.tellg()) > 10000;
    }
  }
  EXPECT_TRUE(writing) << "no partial file grew";
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(names().empty()) << "the partial file is gone";
}

// A recorder that goes away in the middle fails the export: the half clip is not kept as if it
// were the one asked for.
TEST_F(CliExport, ALostRecorderFailsTheExportAndLeavesNoFile) {
  const std::string clip = folder + "/clip.mp4";
  std::thread stopper([&] {
    // Stop the recorder once the partial file has grown.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      bool writing = false;
      for (const std::string &name : names()) {
        std::ifstream f(folder + "/" + name, std::ios::ate | std::ios::binary);
        writing = writing || static_cast<long>(f.tellg()) > 10000;
      }
      if (writing)
        break;
    }
    emulator->stop();
  });
  const ShellRun r = shell(exportLine("--channel 1 --from '2014-03-05 13:45:30' --to "
                                      "'2014-03-05 13:46:30' --quiet --out " +
                                      quoted(clip)));
  stopper.join();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the session to the recorder ended"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the partial file was removed"), std::string::npos) << r.out;
  EXPECT_TRUE(names().empty());
}

} // namespace
} // namespace dvr::test
