// Strict mode: what a client sends wrongly is noticed and reported; a faithful client is not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "emulator_fixture.h"

using namespace emutest;

// Checks that the emulator records a client's mistakes as deviations and stays silent about
// correct sessions. The in-process tests read the list from the server: one runs good live and
// playback sessions, a table of cases sends one mistake each after a good handshake, and one sends
// bytes that are no request. The process tests spawn the real executable instead, which needs the
// environment declared here, and judge it by its exit status and its help text.
extern char **environ;

namespace {

class StrictMode : public EmulatorTest {};

// A substring match, so a case names only the part of a message that matters.
bool anyContains(const std::vector<std::string> &lines, const std::string &part) {
  for (const auto &l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

} // namespace

TEST_F(StrictMode, FaithfulLiveAndPlaybackSessionsHaveNoDeviation) {
  auto o = smallOptions();
  o.strict = true;
  startEmulator(o);
  auto c0 = client(0);
  ASSERT_TRUE(c0->handshake());
  ASSERT_TRUE(c0->liveTransfer(true).ok);
  ASSERT_TRUE(c0->command(0x13, {}).ok);
  ASSERT_TRUE(c0->command(0x25, {3, 1, 0, 0}).ok);
  // A further channel carries channel 0's Session value, as the client does.
  auto c1 = client(1);
  // The steps of the handshake are written out because the Session value has to be replaced
  // between SETUP and the login.
  ASSERT_TRUE(c1->options().ok && c1->describe().ok && c1->setup().ok);
  // The value travels as text in the Session line and as a number in the body, so both copies must
  // be changed together.
  c1->session = c0->session;
  c1->sessionNumber = c0->sessionNumber;
  ASSERT_TRUE(c1->login().ok && c1->liveTransfer(false).ok && c1->play().ok);
  auto p = client(0, "Playback");
  ASSERT_TRUE(p->handshake());
  // With the 16-byte header, 20 bytes of payload make the 36-byte body that strict mode expects
  // for this command.
  Bytes search(20, 0);
  search[8] = 12;
  search[12] = 0x0f;
  ASSERT_TRUE(p->command(0x19, search).ok);
  const auto deviations = server->deviations();
  // The streamed message is evaluated only on failure, when the list has at least one entry, so
  // front() is never called on an empty one.
  EXPECT_TRUE(deviations.empty()) << deviations.front();
}

struct MalformedCase {
  const char *name;
  std::function<void(ScriptedClient &)> send; // runs after a good handshake
  const char *expected;                       // part of the recorded deviation
};

class MalformedRequest : public EmulatorTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRequest, IsRecordedAsADeviation) {
  auto o = smallOptions();
  o.strict = true;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  // With an empty list after the handshake, whatever is found later was caused by the case's own
  // request.
  ASSERT_TRUE(server->deviations().empty());
  GetParam().send(*c);
  // Gives the server up to a second to handle the request before the list is read. The result is
  // ignored, as a malformed request need not get a reply.
  c->readReply(1.0);
  const auto deviations = server->deviations();
  EXPECT_TRUE(anyContains(deviations, GetParam().expected))
      << (deviations.empty() ? std::string("no deviation") : deviations.front());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedRequest,
    ::testing::Values(
        MalformedCase{"BadMagic",
                      [](ScriptedClient &c) {
                        Bytes b = c.body(0x13, {});
                        b[3] = 'X';
                        c.getParameter(b);
                      },
                      "magic"},
        MalformedCase{"LengthFieldDiffersFromContentLength",
                      [](ScriptedClient &c) {
                        Bytes b = c.body(0x16, {1, 0, 0, 0});
                        // The body really is 16 + 4 = 20 bytes and Content-Length says so; only
                        // the length field now claims 24.
                        b[4] = 24;
                        c.getParameter(b);
                      },
                      "length field 24 differs from Content-Length 20"},
        MalformedCase{"WrongBodyLengthForCommand",
                      [](ScriptedClient &c) { c.command(0x16, {1, 0, 0, 0, 0, 0, 0, 0}); },
                      "ASK_LIVETRANSFER body is 24 bytes, expected 20"},
        MalformedCase{"CSeqDoesNotIncrease",
                      [](ScriptedClient &c) {
                        // One step back would not do if the counter is raised before sending: a
                        // last CSeq of 8 becomes 6, goes out as 7 and is lower than its
                        // predecessor.
                        c.cseq -= 2;
                        c.command(0x13, {});
                      },
                      "does not increase"},
        MalformedCase{"ForeignSession",
                      [](ScriptedClient &c) {
                        // Header and body are changed alike, so they agree with each other and
                        // differ only from the session the server gave out.
                        c.session = "11111111";
                        c.sessionNumber = 11111111;
                        c.command(0x13, {});
                      },
                      "carries Session 11111111"},
        MalformedCase{"BodySessionDiffersFromHeader",
                      [](ScriptedClient &c) {
                        Bytes b = c.body(0x13, {});
                        // Flipping a bit changes the byte whatever the session number is, while
                        // the Session line keeps the true value.
                        b[12] ^= 0x01;
                        c.getParameter(b);
                      },
                      "differs from the Session line"},
        MalformedCase{"VersionByte",
                      [](ScriptedClient &c) { c.getParameter(c.body(0x13, {}, 7)); },
                      "version byte is 7, expected 8"},
        MalformedCase{"LoginPaddingNotZero",
                      [](ScriptedClient &c) {
                        Bytes p = ScriptedClient::loginPayload("admin", "1111");
                        // "admin" takes bytes 0 to 4 and its terminator byte 5, so byte 10 lies in
                        // the unused rest of the field.
                        p[10] = 'x'; // after the ID's terminator
                        c.command(0x10, p);
                      },
                      "ID padding"},
        MalformedCase{"UnnamedPayloadByteNotZero",
                      [](ScriptedClient &c) { c.command(0x16, {1, 0, 7, 0}); },
                      "body byte 18"},
        MalformedCase{"ShortSearchTransferForVersion8",
                      [](ScriptedClient &c) { c.command(0x19, Bytes(12, 0)); },
                      "ASK_SEARCHTRANSFER body is 28 bytes, expected 36"},
        MalformedCase{"MissingContentType",
                      [](ScriptedClient &c) {
                        const Bytes b = c.body(0x13, {});
                        // The header lines are written by hand to leave out Content-Type; the body
                        // and its length of 16 are correct.
                        c.request("GET_PARAMETER " + c.url() + " RTSP/1.0",
                                  {"Session: " + c.session, "Content-Length: 16"}, b);
                      },
                      "Content-Type"},
        MalformedCase{"BadRequestLine",
                      [](ScriptedClient &c) {
                        c.request("GET_PARAMETER rtsp://127.0.0.1/Live/Chan=0 RTSP/1.0",
                                  {"Content-Type: text/parameters", "Session: " + c.session,
                                   "Content-Length: 0"});
                      },
                      "URL"},
        MalformedCase{"WrongTransport",
                      [](ScriptedClient &c) {
                        c.request("SETUP rtsp://127.0.0.1:" + std::to_string(c.port) + "/video RTSP/1.0",
                                  {"Transport: RTP/AVP/TCP;unicast;interleaved=2-3", "User-Agent: s"});
                      },
                      "Transport"},
        MalformedCase{"BareLineFeeds",
                      [](ScriptedClient &c) {
                        // Sent raw so that the line ends are plain LF. The CSeq is still raised,
                        // which leaves the line ends as the mistake.
                        c.sendRaw("OPTIONS rtsp://127.0.0.1 RTSP/1.0\nCSeq: " + std::to_string(++c.cseq) +
                                  "\nUser-Agent: s\n\n");
                      },
                      "LF without CR"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StrictMode, UnreadableInputClosesTheConnection) {
  startEmulator();
  auto c = client(0);
  ASSERT_TRUE(c->options().ok);
  // The explicit length counts 2 control bytes, 7 letters and 4 line-end bytes.
  c->sendRaw(std::string("\x01\x02garbage\r\n\r\n", 13));
  EXPECT_TRUE(c->closedWithin(2.0));
  EXPECT_TRUE(anyContains(server->deviations(), "unreadable input"));
}

// The executable: with --strict a deviation makes it exit with status 1 after Ctrl-C; a faithful
// session leaves status 0.
namespace {
// Owns one running emulator. The constructor waits for its first output line and takes the port
// from it; port stays 0 if the pipe, the spawn or that line fails, so callers must check it. The
// destructor kills and reaps a child that is still running.
struct EmulatorProcess {
  pid_t pid = -1;
  int port = 0;
  explicit EmulatorProcess(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These actions run in the child in this order: stdout goes to the pipe, stderr is discarded
    // and the read end is closed.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    args.insert(args.begin(), DVR_EMULATOR_PATH);
    std::vector<char *> argv;
    // The pointers refer to the strings in args, so the program name is inserted before this loop;
    // a later insertion would move the strings.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error number. On failure pid is set back to -1, which keeps the
    // destructor from signalling anything.
    if (posix_spawn(&pid, DVR_EMULATOR_PATH, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The parent's write end is closed by now, so fgets sees end of file, and does not wait
    // forever, if the child exits without printing.
    FILE *f = ::fdopen(out[0], "r");
    char line[128] = {};
    if (f && std::fgets(line, sizeof line, f)) {
      const char *colon = std::strrchr(line, ':');
      // The prefix is 23 characters long, its final colon included, and the port is what follows
      // the last colon.
      if (std::strncmp(line, "listening on 127.0.0.1:", 23) == 0 && colon) port = std::atoi(colon + 1);
    }
    if (f) std::fclose(f);
  }
  int interruptAndWait() {
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been reaped and its number may be reused, so the destructor must not signal
    // it. A child ended by a signal gives -1 instead of an exit status.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~EmulatorProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};
} // namespace

TEST(StrictModeProcess, ExitStatusTellsWhetherTheClientDeviated) {
  for (bool deviate : {false, true}) {
    EmulatorProcess p({"--port", "0", "--strict", "--width", "176", "--height", "144"});
    ASSERT_GT(p.port, 0);
    {
      // The inner scope closes the client's connection before the interrupt is sent.
      ScriptedClient c(p.port);
      c.port = p.port;
      ASSERT_TRUE(c.handshake());
      if (deviate) {
        Bytes b = c.body(0x13, {});
        b[9] = 0;
        // The request is still answered normally: a deviation shows up in the exit status, not in
        // the reply.
        ASSERT_TRUE(c.getParameter(b).ok);
      }
    }
    EXPECT_EQ(p.interruptAndWait(), deviate ? 1 : 0);
  }
}

TEST(EmulatorProcessHelp, DocumentsEveryOption) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // argv needs writable char pointers, hence arrays instead of string literals.
  char arg0[] = DVR_EMULATOR_PATH;
  char arg1[] = "--help";
  char *argv[] = {arg0, arg1, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, DVR_EMULATOR_PATH, &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  // The output is read to end of file before waitpid; the other way round, a child blocked on a
  // full pipe would never exit.
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Every option the parser accepts is named in the help text.
  for (const char *opt :
       {"--listen", "--port", "--id", "--password", "--channels", "--device-type", "--oem",
        "--user-rights", "--web-port", "--protocol-version", "--no-user-agent", "--no-get-parameter",
        "--audio", "--refuse-login", "--width", "--height", "--fps", "--bitrate", "--gop",
        "--loop-seconds", "--mtu", "--file", "--relay", "--recorded-days", "--event-interval",
        "--motion-mask", "--close-after", "--stall-after", "--garbage-replies", "--truncate-replies",
        "--drop-rate", "--oversized-frame", "--oversized-bytes", "--reply-delay", "--strict",
        "--ddns-redirector", "--ddns-target", "--ddns-target-port", "--ddns-unknown", "--help",
        "--name", "--av-sync", "--motion", "--down-after", "--down-for"}) {
    // The two leading spaces ask for an indented entry, so a mention after a single space in
    // running text does not count.
    EXPECT_NE(text.find(std::string("  ") + opt), std::string::npos) << opt;
  }
}
