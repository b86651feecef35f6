/*
 * Runs client sessions against a scripted recorder and checks both ends: the requests the recorder
 * received, and the status text, state and sockets left on the client. A test usually shapes a
 * RecorderScript, starts the recorder, connects a session to its port and waits with a deadline,
 * because the session works on its own thread. Sockets are checked only after the session was
 * stopped or was seen to reach Idle by itself.
 */
#include "support/session_fixture.h"

#include "support/session_test_access.h"

#include "protocol/dvr_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

// Reads the digits behind the header name, so "CSeq: 7" gives 7. A request without the header
// gives -1, which cannot pass the one-up-per-request check when it is missing throughout.
int cseqOf(const ReceivedRequest &r) {
  const auto at = r.head.find("CSeq: ");
  return at == std::string::npos ? -1 : std::atoi(r.head.c_str() + at + 6);
}

// Bytes 12 to 15 hold the number with the low byte first: 4E 61 BC 00 gives 12345678. The length
// is not checked, so the body must have at least 16 bytes. The top byte is made unsigned before
// the shift by 24 so that it does not land in the sign bit of an int.
uint32_t bodySession(const ReceivedRequest &r) {
  const auto &b = r.body;
  return b[12] | b[13] << 8 | b[14] << 16 | uint32_t(b[15]) << 24;
}

TEST(LiveSession, HandshakeOfEveryChannelThenVideoOnAndKeepAlive) {
  RecorderScript script;
  script.channels = 4;
  script.audioTrack = true;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());

  // Video goes on for all four channels once the last PLAY reply is in.
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) {
        // Counts the requests that switch video on, which have 1 in body byte 16. The same command
        // is also sent during login with 0 there, and those must not be counted.
        int on = 0;
        for (const auto &r : only(all, "GET_PARAMETER", 0x16))
          on += r.body[16] == 1;
        return on == 4;
      },
      5s));
  const auto all = recorder.requests();
  EXPECT_EQ(recorder.connectionCount(), 4);

  for (int conn = 0; conn < 4; ++conn) {
    // The recorder's list mixes the four connections, so the requests of one are picked out to
    // check their order. Entries with the method "$" are interleaved data rather than RTSP
    // requests and would shift the indexes used below.
    std::vector<ReceivedRequest> mine;
    for (const auto &r : all)
      if (r.connection == conn && r.method != "$")
        mine.push_back(r);
    // Seven handshake requests plus at least the video-on request after PLAY make eight. This has
    // to be an ASSERT, since the fixed indexes below would otherwise read past the end.
    ASSERT_GE(mine.size(), 8u) << conn;
    const char *order[] = {"OPTIONS",       "DESCRIBE",      "SETUP", "SETUP",
                           "GET_PARAMETER", "GET_PARAMETER", "PLAY"};
    for (size_t i = 0; i < std::size(order); ++i)
      EXPECT_EQ(mine[i].method, order[i]) << conn;
    // Each track takes a pair of interleaved channels, one for RTP and one for RTCP: 0 and 1 for
    // video, then 2 and 3 for the audio track the script adds.
    EXPECT_NE(mine[2].head.find("interleaved=0-1"), std::string::npos);
    EXPECT_NE(mine[2].head.find(":" + std::to_string(recorder.port()) + "/video RTSP/1.0"),
              std::string::npos);
    EXPECT_NE(mine[3].head.find("interleaved=2-3"), std::string::npos);
    EXPECT_EQ(mine[4].command(), 0x10);
    // The login texts start at body offsets 16 and 36. The zeros behind them are part of the
    // compare, so leftover bytes after a text would fail the test.
    EXPECT_EQ(0, std::memcmp(mine[4].body.data() + 16, "admin\0\0\0", 8));
    EXPECT_EQ(0, std::memcmp(mine[4].body.data() + 36, "1111\0", 5));
    EXPECT_EQ(mine[5].command(), 0x16);
    EXPECT_EQ(mine[5].body[16], 0) << "logged in with video off";
    // CSeq counts per connection, one up per request, from the same start on every channel.
    for (size_t i = 1; i < mine.size(); ++i)
      EXPECT_EQ(cseqOf(mine[i]), cseqOf(mine[0]) + int(i));
    EXPECT_EQ(cseqOf(mine[0]), cseqOf(only(all, "OPTIONS")[0]));
    // Every GET_PARAMETER and PLAY carries channel 0's Session, in the header and the body.
    for (const auto &r : mine) {
      if (r.method == "GET_PARAMETER" || r.method == "PLAY") {
        EXPECT_NE(r.head.find("Session: 12345678;timeout=60\r\n"), std::string::npos);
      }
      if (r.method == "GET_PARAMETER") {
        EXPECT_EQ(bodySession(r), 12345678u);
      }
    }
    if (conn > 0) {
      EXPECT_EQ(mine[1].channel, conn);
    }
  }

  // The keep-alive follows within a couple of seconds on every channel.
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &v) { return only(v, "GET_PARAMETER", 0x13).size() >= 4; }, 4s));
  EXPECT_EQ(internals(s.session.recorder()).loginParam(0).max_channel, 4);
  EXPECT_EQ(internals(s.session.recorder()).loginParam(0).web_port, 8080);

  s.session.recorder().stopTcpCommThread();
  EXPECT_EQ(s.view.lastStatus(), "Disconnected");
  EXPECT_EQ(s.session.recorder().state(), SessionState::Idle);
  EXPECT_EQ(s.session.recorder().status().end, SessionEnd::Stopped);
  EXPECT_TRUE(s.allSocketsClosed());
  // The keep-alive times are cleared for every slot up to kMaxChannels, not just for the four
  // channels this session used.
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_EQ(internals(s.session.recorder()).keepalive(ch).live_time, 0);
  EXPECT_FALSE(s.session.recorder().status().active());
}

TEST(LiveSession, RefusedLoginOnChannelZeroShowsItsText) {
  const std::pair<int, const char *> cases[] = {
      {-1, "Invalid device"},    {-2, "Invalid ID"},        {-3, "Invalid Password"},
      {-4, "Max connection"},    {-5, "Local user access"}, {-6, "Another user access"},
      {-7, "Client access off"}, {-9, "Unsupported DVR"},
  };
  // Each code gets a fresh recorder and session, so the text seen cannot be left over from the
  // code before it.
  for (const auto &[code, text] : cases) {
    RecorderScript script;
    script.loginError[0] = code;
    ScriptedRecorder recorder(script);
    SessionUnderTest s;
    s.connect(recorder.port());
    EXPECT_TRUE(s.view.waitForStatus(text, 5s)) << code << " showed " << s.view.lastStatus();
    s.session.recorder().stopTcpCommThread();
    EXPECT_TRUE(s.allSocketsClosed());
    // Channel 0 has to log in before the other channels are opened, so a refusal there leaves a
    // single connection.
    EXPECT_EQ(recorder.connectionCount(), 1);
  }
}

TEST(LiveSession, RecorderOfAnotherMakeIsUnknownDevice) {
  RecorderScript script;
  script.oem = 99;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.view.waitForStatus("Unknown Device", 5s)) << s.view.lastStatus();
  // Read right after the text appears, so the failure code has to be stored no later than the text
  // is shown.
  EXPECT_EQ(internals(s.session.recorder()).failure().load(), -7);
}

TEST(LiveSession, FailuresBeforeTheHandshakeShowConnectionFailed) {
  // A port nobody listens on.
  int closedPort = 0;
  {
    // Binding to port 0 lets the system choose a free port, which getsockname reads back. The
    // socket is closed without ever listening, so a connection to that port is refused unless
    // another program takes it in the meantime.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    closedPort = ntohs(a.sin_port);
    ::close(fd);
  }
  // An empty address has to end with the same text as a refused connection.
  for (const std::string &address : {std::string(), std::string("127.0.0.1")}) {
    SessionUnderTest s;
    s.connect(closedPort, address);
    EXPECT_TRUE(s.view.waitForStatus("Connection Failed", 4s)) << "'" << address << "'";
    s.session.recorder().stopTcpCommThread();
    EXPECT_TRUE(s.allSocketsClosed());
  }
}

// Inputs no recorder can have fail as a connection that could not be opened, without a lookup
// or a connection, and the log says why.
TEST(LiveSession, AddressesAndPortsNoRecorderCanHaveAreRefusedBeforeConnecting) {
  // The recorder really listens, so a connection made in spite of a bad address or port would show
  // up in the count at the end.
  ScriptedRecorder recorder{RecorderScript{}};
  std::mutex lock;
  std::vector<std::string> logged;
  // Lines can come from the session's thread, hence the mutex. The sink refers to local variables,
  // so the previous one has to be put back before this test returns.
  const LogSink previous = setLogSink([&](const std::string &line) {
    std::lock_guard guard(lock);
    logged.push_back(line);
  });
  // Port 70000 has to be checked as a full int: cut to 16 bits it would become 70000 - 65536 =
  // 4464, which is a valid port.
  const struct {
    std::string address;
    int port;
    std::string reason;
  } cases[] = {
      {"999.1.1.1", recorder.port(), "\"999.1.1.1\" is not an IPv4 address"},
      {":::", recorder.port(), "\":::\" is not an IPv6 address"},
      {"127.0.0.1", 70000, "port 70000 is not 1 to 65535"},
  };
  for (const auto &c : cases) {
    SessionUnderTest s;
    s.connect(c.port, c.address);
    EXPECT_TRUE(s.view.waitForStatus("Connection Failed", 5s)) << c.address;
    // Stopped before the lock is taken, because a session thread that logs while it winds down
    // needs the same lock.
    s.session.recorder().stopTcpCommThread();
    std::lock_guard guard(lock);
    // Lines of earlier cases stay in the list, so the reason has to be specific enough to tell the
    // cases apart.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string &line) {
      return line.find("not connecting: " + c.reason) != std::string::npos;
    })) << c.reason;
  }
  setLogSink(previous);
  EXPECT_EQ(recorder.connectionCount(), 0);
}

// The body is missing once on channel 0 and once on channel 2. Either way the whole session ends,
// not just the channel concerned.
TEST(LiveSession, DescribeWithoutBodyEndsTheSession) {
  RecorderScript onChannelZero;
  onChannelZero.describeBody = false;
  RecorderScript onFurtherChannel;
  onFurtherChannel.noDescribeBodyChannel = 2;
  for (const auto &script : {onChannelZero, onFurtherChannel}) {
    ScriptedRecorder recorder(script);
    SessionUnderTest s;
    s.connect(recorder.port());
    EXPECT_TRUE(s.view.waitForStatus("Connection Failed", 5s)) << s.view.lastStatus();
    s.session.recorder().stopTcpCommThread();
    EXPECT_TRUE(s.allSocketsClosed());
  }
}

// A refused further channel ends the session at once with the refusal text, instead of leaving
// it up without video until the user presses Disconnect.
TEST(LiveSession, RefusedLoginOnAFurtherChannelEndsTheSessionWithItsText) {
  RecorderScript script;
  script.loginError[3] = -3;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  // Nothing calls stopTcpCommThread here: the session has to reach Idle by itself, with its
  // sockets already closed by then.
  ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 5s), SessionState::Idle)
      << s.view.lastStatus();
  EXPECT_EQ(s.view.lastStatus(), "Invalid Password");
  EXPECT_FALSE(s.session.recorder().status().active());
  EXPECT_EQ(s.session.recorder().status().end, SessionEnd::Refused);
  EXPECT_TRUE(s.allSocketsClosed());
  EXPECT_TRUE(only(recorder.requests(), "GET_PARAMETER", 0x13).empty()) << "no keep-alive";
}

// With one channel there is no further login to wait for, so video and keep-alive have to start
// from channel 0 alone.
TEST(LiveSession, OneChannelRecorderGetsVideoAndKeepAlive) {
  RecorderScript script;
  script.channels = 1;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  EXPECT_TRUE(recorder.waitFor(
      [](const auto &all) {
        for (const auto &r : only(all, "GET_PARAMETER", 0x16))
          if (r.body[16] == 1)
            return true;
        return false;
      },
      3s));
  EXPECT_TRUE(recorder.waitFor(
      [](const auto &all) { return !only(all, "GET_PARAMETER", 0x13).empty(); }, 4s));
  EXPECT_EQ(recorder.connectionCount(), 1);
}

// The recorder claims 20 channels. The session opens 16 connections, and its own channel count is
// cut to the same number.
TEST(LiveSession, AtMostSixteenConnections) {
  RecorderScript script;
  script.channels = 20;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  EXPECT_TRUE(recorder.waitFor([](const auto &all) { return only(all, "PLAY").size() == 16; }, 5s));
  EXPECT_EQ(recorder.connectionCount(), 16);
  EXPECT_EQ(s.session.recorder().channelCount(), 16);
}

TEST(LiveSession, SenderReportSetsTheRecorderClock) {
  RecorderScript script;
  script.channels = 2;
  // NTP seconds count from 1900 and Unix seconds from 1970, which is 2208988800 later: 3786825600
  // - 2208988800 = 1577836800.
  script.senderReportNtp = 3786825600u;
  ScriptedRecorder recorder(script);
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  ASSERT_TRUE(waitUntil([&] { return s.session.recorderTime() != 0; }, 3s));
  EXPECT_EQ(s.session.recorderTime(), 1577836800);

  // The next session (a reconnect, or another recorder) starts without a clock: until its
  // recorder reports, the window shows none rather than the last session's time.
  s.session.recorder().stopTcpCommThread();
  RecorderScript silent = script;
  silent.senderReportNtp = 0;
  ScriptedRecorder other(silent);
  s.connect(other.port());
  // Both conditions are tested together. A time of 0 means something only once the second session
  // is connected, as a clock that was never cleared would still show then.
  EXPECT_TRUE(waitUntil(
      [&] { return s.session.recorder().status().connected() && s.session.recorderTime() == 0; },
      5s))
      << s.session.recorderTime();
}

TEST(LiveSession, ClosedConnectionEndsTheSessionWithDisconnected) {
  ScriptedRecorder recorder;
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  // All channels must be playing before the recorder hangs up, so that the end seen is that of a
  // running session and not of a broken handshake.
  ASSERT_TRUE(recorder.waitFor([](const auto &all) { return only(all, "PLAY").size() == 4; }, 5s));
  recorder.closeAll();
  ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 5s), SessionState::Idle);
  EXPECT_EQ(s.view.lastStatus(), "Disconnected");
  EXPECT_TRUE(s.allSocketsClosed());
}

// Callers wait on the session's state instead of polling its flags.
TEST(LiveSession, StateFollowsTheSessionFromConnectToTheEnd) {
  ScriptedRecorder recorder;
  SessionUnderTest s;
  EXPECT_EQ(s.session.recorder().state(), SessionState::Idle);
  s.connect(recorder.port());
  // If the state were still Idle here, a caller waiting for the end of the session would return
  // before it had begun.
  EXPECT_NE(s.session.recorder().state(), SessionState::Idle)
      << "Connecting is set before the thread runs";
  // Idle is in the list so that a session that fails ends the wait at once, instead of using up
  // the five seconds.
  ASSERT_EQ(
      s.session.recorder().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle}, 5s),
      SessionState::AllChannelsPlaying);
  EXPECT_TRUE(s.session.recorder().status().connected());
  EXPECT_EQ(s.session.recorder().channelCount(), 4);
  s.session.recorder().stopTcpCommThread();
  EXPECT_EQ(s.session.recorder().state(), SessionState::Idle);

  // A session that fails ends in Idle too, with its text already shown.
  int port = 0;
  {
    // Started only to obtain a port. The recorder is destroyed at the end of the block, so nobody
    // answers there when the session connects.
    ScriptedRecorder gone;
    port = gone.port();
  }
  s.connect(port);
  ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 5s), SessionState::Idle);
  EXPECT_EQ(s.view.lastStatus(), "Connection Failed");
  s.session.recorder().stopTcpCommThread();
}

TEST(LiveSession, PtzGoesToTheChosenChannel) {
  ScriptedRecorder recorder;
  SessionUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.connected());
  ASSERT_TRUE(recorder.waitFor([](const auto &all) { return only(all, "PLAY").size() == 4; }, 5s));
  // 0x1FE is cut to 0xFE in body byte 16, and the last argument goes to byte 17.
  EXPECT_EQ(s.session.recorder().ptzControl(2, 0x1FE, 1), 0) << "only the low byte is sent";
  // A value of 0 is a command like the others and must be sent, not taken for nothing to do, so
  // two requests are expected.
  EXPECT_EQ(s.session.recorder().ptzControl(2, 0, 1), 0);
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return only(all, "GET_PARAMETER", 0x25).size() == 2; }, 3s));
  const auto ptz = only(recorder.requests(), "GET_PARAMETER", 0x25);
  EXPECT_EQ(ptz[0].channel, 2);
  EXPECT_EQ(ptz[0].body[16], 0xFE);
  EXPECT_EQ(ptz[0].body[17], 1);
  EXPECT_EQ(ptz[1].body[16], 0);
}

TEST(LiveSession, NothingIsSentOnceTheSessionHasFailed) {
  RecordingView view;
  LiveSession session;
  int pair[2];
  // A local socket pair stands in for the connection, so a send can succeed without a recorder.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(session.recorder().tcpSend(pair[0], &byte, 1), 0);
  internals(session.recorder()).failure().store(-2);
  EXPECT_EQ(session.recorder().tcpSend(pair[0], &byte, 1), -2);
  // Even an invalid descriptor gives the stored code, so an earlier failure takes precedence over
  // an error of the socket itself.
  EXPECT_EQ(session.recorder().tcpSend(-1, &byte, 1), -2);
  ::close(pair[0]);
  ::close(pair[1]);
}

} // namespace
} // namespace dvr::test
