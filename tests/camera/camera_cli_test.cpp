// dvr-cli's probe, snapshot and stats with an rtsp:// URL, against GStreamer's RTSP server.
#include "camera/reference_decode.h"
#include "camera/rtsp_test_server.h"
#include "media/audio_test_signal.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dvr::test {
namespace {

struct CliResult {
  // Stays -1 when the tool did not exit by itself, for instance when a signal ended it.
  int status = -1;
  std::string out; // standard output and standard error together
};

// Runs dvr-cli with these arguments through the shell: `before` goes in front (an environment
// variable, a pipe into standard input).
CliResult runCli(const std::string &arguments, const std::string &before = "") {
  CliResult r;
  // The pieces form one shell command line, so callers must quote what the shell would interpret.
  // With a pipe in `before`, the redirection at the end applies to dvr-cli, the last command.
  FILE *p = ::popen((before + " " DVR_CLI_PATH " " + arguments + " 2>&1").c_str(), "r");
  char chunk[512];
  size_t n = 0;
  // Reading to the end of output before pclose() keeps the child from blocking on a full pipe.
  while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0)
    r.out.append(chunk, n);
  // pclose() gives a wait status, not an exit code, so it has to be unpacked first.
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Holds the characters @, : and /, which delimit parts of a URL, so inside one it must be written
// p%40ss%3Aw%2Frd. It has no single quote, which lets the tests wrap it in single quotes for the
// shell.
const char *const kPassword = "p@ss:w/rd";

// The test streams are made once for the suite and shared, while `server` is a plain member: each
// test gets a fresh one and must start it with the mounts it needs.
class CameraCliTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(streams().make()); }
  static void TearDownTestSuite() { streams().remove(); }
  // A function-local static is built at first use, which lets the static set-up and tear-down and
  // the tests reach the same object.
  static TestStreams &streams() {
    static TestStreams s;
    return s;
  }
  RtspTestServer server;
};

TEST_F(CameraCliTest, SnapshotOfEachCodecMatchesAReferenceDecodeOfTheStreamedFile) {
  ASSERT_TRUE(server.start(streams().mounts()));
  for (const char *codec : {"h264", "h265", "mjpeg"}) {
    // A snapshot may catch any moment of the stream, so it is compared with all the decoded
    // pictures and not with a fixed one. The count check guards against a reference decode that
    // stopped early.
    const std::vector<QImage> references = referencePictures(streams().file(codec));
    ASSERT_GT(references.size(), 60u) << codec;
    for (const char *transport : {"tcp", "udp"}) {
      SCOPED_TRACE(std::string(codec) + " over " + transport);
      const std::string png = streams().folder + "/" + codec + "-" + transport + ".png";
      const CliResult r = runCli("snapshot " + server.url(std::string("/") + codec) + " --out " +
                                 png + " --transport " + transport);
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("size: 320x240"), std::string::npos) << r.out;
      const QImage snapshot(QString::fromStdString(png));
      ASSERT_FALSE(snapshot.isNull());
      EXPECT_GT(bestPsnr(snapshot, references), 30.0);
    }
  }
}

TEST_F(CameraCliTest, ProbeTellsTheStreamAndTakesThePasswordAsForRecorders) {
  // The lambda extends its own copy of the mount arguments with the login the server is to demand.
  ASSERT_TRUE(server.start([&] {
    auto a = streams().mounts();
    a.push_back("--auth");
    a.push_back(std::string("adm:") + kPassword);
    return a;
  }()));
  const std::string url = server.url("/h265");
  // The password goes to printf as an argument, not as the format, so its characters pass
  // unchanged. The doubled backslash reaches the shell as \n, which printf turns into the line end
  // after the password. The user comes from --id, since this URL names none.
  const CliResult fromStdin = runCli("probe " + url + " --id adm --password-stdin",
                                     std::string("printf '%s\\n' '") + kPassword + "' |");
  ASSERT_EQ(fromStdin.status, 0) << fromStdin.out;
  for (const char *line :
       {"status: streaming", "codec: h265", "width: 320", "height: 240", "frame_rate: 15.00",
        "server: GStreamer RTSP server", "transport: tcp"}) {
    EXPECT_NE(fromStdin.out.find(line), std::string::npos) << line << "\n" << fromStdin.out;
  }
  // The user from the URL, the password from the environment; JSON.
  const CliResult fromEnvironment =
      runCli("probe rtsp://adm@127.0.0.1:" + std::to_string(server.port()) +
                 "/mjpeg --json --transport udp",
             std::string("DVR_PASSWORD='") + kPassword + "'");
  ASSERT_EQ(fromEnvironment.status, 0) << fromEnvironment.out;
  EXPECT_NE(fromEnvironment.out.find("\"codec\": \"mjpeg\", \"width\": 320, \"height\": 240"),
            std::string::npos)
      << fromEnvironment.out;
  EXPECT_NE(fromEnvironment.out.find("\"transport\": \"udp\""), std::string::npos);
}

TEST_F(CameraCliTest, FailuresPrintTheClearTextExitNonZeroAndNeverShowThePassword) {
  ASSERT_TRUE(server.start([&] {
    auto a = streams().mounts();
    a.push_back("--auth");
    a.push_back(std::string("adm:") + kPassword);
    return a;
  }()));
  const std::string at = "@127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string arguments;
    const char *text;
  };
  // The first three cases fail at the login. The last has the right password in percent-encoded
  // form, so it gets past the login and fails on the path.
  const Case cases[] = {
      {"probe rtsp://adm:WrongSecret" + at + "/h264", "status: 401 Unauthorized"},
      {"snapshot rtsp://adm:WrongSecret" + at + "/h264 --out /dev/null",
       "status: 401 Unauthorized"},
      {"stats rtsp://adm:WrongSecret" + at + "/h264 --seconds 1", "status: 401 Unauthorized"},
      {"probe rtsp://adm:p%40ss%3Aw%2Frd" + at + "/nothere?WrongSecret", "status: 404 Not Found"},
  };
  for (const Case &c : cases) {
    const CliResult r = runCli(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.arguments << "\n" << r.out;
    // The search includes the @ because it looks for the password in its place before the host;
    // the last case also carries the word in its query, where no @ follows. The next check covers
    // the encoded right password of that case.
    EXPECT_EQ(r.out.find("WrongSecret@"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("p%40ss"), std::string::npos) << r.out;
  }
  // A transport name the tool does not accept exits with 2, apart from the 1 of a failed
  // connection, so no server is needed for this call.
  const CliResult badTransport = runCli("probe rtsp://127.0.0.1:1/x --transport sctp");
  EXPECT_EQ(badTransport.status, 2);
}

TEST_F(CameraCliTest, StatsPrintsTheFiguresOfARecorderChannel) {
  ASSERT_TRUE(server.start(streams().mounts()));
  // Two seconds at 15 fps is nominally 30 frames; the limits below ask for 15, so up to half may
  // be lost.
  const CliResult r = runCli("stats " + server.url("/h264") + " --seconds 2 --warmup 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("status: streaming"), std::string::npos) << r.out;
  unsigned long long received = 0, decoded = 0, shown = 0;
  // The trailing space keeps a channel such as 10 from matching.
  const size_t line = r.out.find("channel: 1 ");
  ASSERT_NE(line, std::string::npos) << r.out;
  // %*u reads the byte count without storing it, and skipped fields are not counted, hence 3
  // conversions for four numbers.
  ASSERT_EQ(std::sscanf(r.out.c_str() + line,
                        "channel: 1 frames_received: %llu bytes_received: %*u frames_decoded: %llu "
                        "frames_shown: %llu",
                        &received, &decoded, &shown),
            3)
      << r.out;
  // Two seconds at 15 fps, whatever a busy machine loses.
  EXPECT_GE(received, 15u);
  EXPECT_GE(decoded, 15u);
  EXPECT_GE(shown, 15u);
  for (const char *key : {"dropped_gate:", "frames_skipped:", "size: 320x240",
                          "latency_p50_ms:", "latency_p99_ms:", "cpu_seconds:", "rss_kb:"}) {
    EXPECT_NE(r.out.find(key), std::string::npos) << key;
  }
}

// The camera's sound, one stream per encoding, each with a tone of its own: the file carries that
// tone at the stream's rate, and a camera without sound fails with its own status.
TEST_F(CameraCliTest, ListenWritesTheCamerasToneForEveryEncoding) {
  struct Case {
    // Serves as mount path, as the sound part of the mount description and as file name, while
    // `codec` is the name expected back in the JSON.
    const char *sound;
    int hz;
    const char *codec;
    int rate;
  };
  const Case cases[] = {{"pcmu", 700, "PCMU", 8000},
                        {"pcma", 500, "PCMA", 8000},
                        {"g726", 600, "G726-32", 8000},
                        {"aac", 900, "mpeg4-generic", 16000}};
  std::vector<std::string> mounts = streams().mounts();
  for (const Case &c : cases) {
    // For the first case this gives "/pcmu=live:176x144@10:h264+pcmu@700", so the tone's frequency
    // travels in the mount description.
    mounts.push_back("--mount");
    mounts.push_back(std::string("/") + c.sound + "=live:176x144@10:h264+" + c.sound + "@" +
                     std::to_string(c.hz));
  }
  ASSERT_TRUE(server.start(mounts));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sound);
    const std::string wavPath = streams().folder + "/" + c.sound + ".wav";
    const CliResult r = runCli("listen " + server.url(std::string("/") + c.sound) +
                               " --seconds 2 --json --out " + wavPath);
    ASSERT_EQ(r.status, 0) << r.out;
    // Standard error is mixed into the output, so the JSON is taken from the first brace on.
    const std::string json = r.out.substr(r.out.find('{'));
    EXPECT_NE(json.find(std::string("\"codec\": \"") + c.codec + "\""), std::string::npos) << r.out;
    EXPECT_NE(json.find("\"rate\": " + std::to_string(c.rate) + ","), std::string::npos) << r.out;
    // Two seconds at 8000 Hz must give 16000 samples, at 16000 Hz 32000. The comma in the pattern
    // makes the whole number match, not just its first digits.
    EXPECT_NE(json.find("\"samples\": " + std::to_string(2 * c.rate) + ","), std::string::npos)
        << r.out;
    EXPECT_NE(json.find("\"decode_errors\": 0,"), std::string::npos) << r.out;
    const Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.rate, c.rate);
    // This must hold before the next step, which starts a quarter second in (2000 samples at 8000
    // Hz) and would otherwise step past the end of a short file.
    ASSERT_EQ(wav.samples.size(), static_cast<size_t>(2 * c.rate));
    // An encoder's first moments may ramp up; the tone is judged on the rest.
    const std::vector<int16_t> steady(wav.samples.begin() + c.rate / 4, wav.samples.end());
    // The frequencies differ between cases, so sound from the wrong mount would show up here as
    // the wrong tone.
    const Dominant d = dominantTone(steady, wav.rate);
    EXPECT_EQ(d.hz, c.hz);
    EXPECT_GT(d.ratio, 20) << "the tone dominates";
  }
  // The /h264 mount comes from the common streams and has no sound part.
  const std::string silent = streams().folder + "/silent.wav";
  const CliResult none =
      runCli("listen " + server.url("/h264") + " --seconds 1 --out " + silent);
  EXPECT_EQ(none.status, 1) << none.out;
  EXPECT_NE(none.out.find("status: No Audio Track"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("the camera sends no sound"), std::string::npos) << none.out;
  EXPECT_EQ(::access(silent.c_str(), F_OK), -1) << "no file for a failed recording";
}

} // namespace
} // namespace dvr::test
