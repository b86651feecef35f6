// dvr-cli listen against the real emulator: for every codec the emulator sends, the WAV file
// carries the tone of the channel listened to (300 + 100 x channel index Hz); the sound is
// switched on and off as the emulator logs it; a recorder without sound fails cleanly.
#include "media/audio_test_signal.h"
#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

// Records sound with dvr-cli listen from an emulator into a WAV file in a fresh scratch folder,
// then checks the exit status, the printed JSON or text, and the file itself. The codec cases
// share one parameterized test, which follows the sound from the command's figures through the
// file's dominant tone to the emulator's log of the switch going on and off. The failure tests
// check that no file is left behind and that exit status 1 (failed), 2 (bad arguments) and 130
// (interrupted) stay distinct.
std::string scratchWav() {
  std::string dir = "/tmp/dvr-listen-XXXXXX";
  // mkdtemp replaces the X's in dir's own buffer, so dir holds the real folder name afterwards. On
  // failure the caller gets an empty path.
  if (!::mkdtemp(dir.data()))
    return {};
  return dir + "/sound.wav";
}

// The file goes first because rmdir only removes an empty folder. Errors are ignored, so this also
// serves the tests where no file was written.
void removeScratch(const std::string &path) {
  std::remove(path.c_str());
  ::rmdir(path.substr(0, path.rfind('/')).c_str());
}

bool exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// One run of the tone test: codec is what the emulator's --audio takes, while encoding and rate
// are what dvr-cli has to report for it.
struct CodecCase {
  const char *codec;
  int channel; // 1-based, as dvr-cli takes it
  const char *encoding;
  int rate;
};

class CliListen : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CliListen, TheFileCarriesTheChannelsTone) {
  const CodecCase &c = GetParam();
  // --strict: the emulator checks every request's bytes (the sound switch's byte 16 is 0 or 1,
  // bytes 17 to 19 zero, the length 20) and exits with 1 when one deviates.
  EmulatorProcess emulator({"--strict", "--channels", "4", "--width", "176", "--height", "144",
                            "--fps", "10", "--audio", c.codec});
  ASSERT_TRUE(emulator.running());
  const std::string out = scratchWav();
  ASSERT_FALSE(out.empty());
  const CliRun r =
      runShell("dvr-cli listen 127.0.0.1:" + std::to_string(emulator.port()) + " --channel " +
               std::to_string(c.channel) + " --seconds 2 --json --out " + out);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(o["status"].toString(), "Done") << r.out;
  EXPECT_EQ(o["codec"].toString().toStdString(), c.encoding);
  EXPECT_EQ(o["rate"].toInt(), c.rate);
  // Exactly the two seconds asked for: 16000 samples at 8000 Hz, 32000 for AAC at 16000 Hz.
  EXPECT_EQ(o["samples"].toInt(), 2 * c.rate);
  EXPECT_GT(o["packets"].toInt(), 0);
  EXPECT_EQ(o["errors"].toInt(), 0) << r.out;
  EXPECT_EQ(o["dropped"].toInt(), 0) << r.out;

  const Wav wav = readWav(out);
  // Removed as soon as the samples are in memory, so that a failing check below leaves nothing in
  // /tmp.
  removeScratch(out);
  ASSERT_EQ(wav.rate, c.rate);
  // Has to stop the test on a mismatch, since skipping the first quarter second (2000 samples at
  // 8000 Hz) relies on the samples being there.
  ASSERT_EQ(wav.samples.size(), static_cast<size_t>(2 * c.rate));
  // AAC starts with its encoder's ramp; the tone is judged on the rest.
  const std::vector<int16_t> steady(wav.samples.begin() + c.rate / 4, wav.samples.end());
  const Dominant d = dominantTone(steady, wav.rate);
  // Channel 1 gives 300 Hz and channel 4 gives 600 Hz, so sound taken from a neighbouring channel
  // is off by 100 Hz and fails.
  EXPECT_EQ(d.hz, 300 + 100 * (c.channel - 1));
  EXPECT_GT(d.ratio, 20) << "the tone dominates";

  // On, then off, on the channel's own connection (the emulator logs 0-based channels).
  ASSERT_TRUE(emulator.waitFor(
      0,
      [&](const std::vector<std::string> &lines) {
        // Starts at false on each call and is worked out again from the lines passed in, so an
        // "audio off" counts only after an "audio on" for the same channel.
        bool on = false;
        for (const auto &l : lines) {
          if (lineChannel(l) != c.channel - 1)
            continue;
          // "audio on" is matched as a prefix, so the event may carry more text after it; "audio
          // off" has to match in full.
          on = on || lineEvent(l).rfind("audio on", 0) == 0;
          if (on && lineEvent(l) == "audio off")
            return true;
        }
        return false;
      },
      std::chrono::seconds(20)));
  // Comes after the wait, so that the switching off is already logged when the emulator is
  // stopped. With --strict its exit status is the verdict on the requests.
  EXPECT_EQ(emulator.stop(), 0) << "the emulator found a deviation in the requests";
}

INSTANTIATE_TEST_SUITE_P(Codecs, CliListen,
                         ::testing::Values(CodecCase{"pcmu", 2, "PCMU", 8000},
                                           CodecCase{"pcma", 1, "PCMA", 8000},
                                           CodecCase{"g726", 3, "G726-32", 8000},
                                           CodecCase{"aac", 2, "mpeg4-generic", 16000},
                                           CodecCase{"pcmu", 4, "PCMU", 8000}),
                         [](const auto &info) {
                           // Test names have to be unique within the suite: pcmu is listed twice,
                           // and the channel makes them pcmuChannel2 and pcmuChannel4.
                           return std::string(info.param.codec) + "Channel" +
                                  std::to_string(info.param.channel);
                         });

TEST(CliListenFailures, ARecorderWithoutSoundFailsAndWritesNothing) {
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144"});
  ASSERT_TRUE(emulator.running());
  const std::string out = scratchWav();
  const CliRun r = runShell("dvr-cli listen 127.0.0.1:" + std::to_string(emulator.port()) +
                            " --channel 1 --seconds 1 --json --out " + out);
  EXPECT_EQ(r.status, 1);
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(o["status"].toString(), "No Audio Track") << r.out;
  // Checked before removeScratch, which would delete the very file this looks for.
  EXPECT_FALSE(exists(out));
  removeScratch(out);
  for (const auto &l : emulator.lines())
    EXPECT_EQ(lineEvent(l).find("audio"), std::string::npos) << "no sound was asked for: " << l;
}

// Channel 5 passes the argument check, unlike 17 in the bad-argument cases, and fails only against
// this recorder's two channels: exit status 1, not 2.
TEST(CliListenFailures, AChannelPastTheRecordersFails) {
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144", "--audio"});
  ASSERT_TRUE(emulator.running());
  const std::string out = scratchWav();
  const CliRun r = runShell("dvr-cli listen 127.0.0.1:" + std::to_string(emulator.port()) +
                            " --channel 5 --seconds 1 --out " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "status: No Such Channel\n") << r.err;
  EXPECT_FALSE(exists(out));
  removeScratch(out);
}

TEST(CliListenFailures, CtrlCEndsTheRecordingAndLeavesNoFile) {
  EmulatorProcess emulator({"--channels", "2", "--width", "176", "--height", "144", "--audio"});
  ASSERT_TRUE(emulator.running());
  const std::string out = scratchWav();
  const std::string dir = out.substr(0, out.rfind('/'));
  // SIGINT after 4 s of a 60-s recording (the sound flows by then; see the emulator's log).
  const CliRun r =
      runShell("timeout --preserve-status -s INT 4 dvr-cli listen 127.0.0.1:" +
               std::to_string(emulator.port()) + " --channel 2 --seconds 60 --json --out " + out);
  // 130 is 128 plus SIGINT's number 2; --preserve-status makes timeout hand on the command's own
  // status instead of its 124.
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(o["status"].toString(), "Cancelled") << r.out;
  // rmdir is called directly rather than through removeScratch because it fails on a folder that
  // still holds anything, so its success is the proof.
  EXPECT_EQ(::rmdir(dir.c_str()), 0) << "the folder is empty: no file, no partial file";
}

TEST(CliListenFailures, BadArgumentsAreNamedBeforeConnecting) {
  struct Case {
    const char *arguments;
    const char *why;
  };
  // Each case leaves out or spoils one argument and names the text expected on stderr. The last
  // shows that ".wav" alone, with no name before it, is not accepted as a WAV file.
  const Case cases[] = {
      {"--seconds 1 --out a.wav", "--channel is required"},
      {"--channel 1 --out a.wav", "--seconds is required"},
      {"--channel 1 --seconds 1", "--out is required"},
      {"--channel 1 --seconds 0 --out a.wav", "--seconds 0"},
      {"--channel 1 --seconds 5000 --out a.wav", "--seconds 5000"},
      {"--channel 17 --seconds 1 --out a.wav", "--channel 17"},
      {"--channel 1 --seconds 1 --out a.mp3", "WAV files only"},
      {"--channel 1 --seconds 1 --out .wav", "WAV files only"},
  };
  for (const Case &c : cases) {
    // No emulator runs here; exit status 2 rather than 1 shows that the arguments were turned
    // down, not the connection.
    const CliRun r = runShell(std::string("dvr-cli listen 127.0.0.1:1 ") + c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.arguments << ": " << r.err;
  }
  // "x" lacks the .wav ending. With --json the reason still comes as an object on stdout, beside
  // the same exit status 2.
  const CliRun json = runShell("dvr-cli listen 127.0.0.1:1 --channel 1 --seconds 1 --out x --json");
  EXPECT_EQ(json.status, 2);
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
  EXPECT_EQ(o["status"].toString(), "Invalid Argument") << json.out;
}

} // namespace
} // namespace dvr::test
