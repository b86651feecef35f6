/*
 * Drives a PlaybackSession against a scripted recorder on the loopback address and checks the
 * bytes it sends, the labels and status texts its view receives, and how it ends. The connected
 * tests wait until all channels play, act on the session, then wait for the recorder's request
 * list to reach the expected length and filter it by method and command. The session sends one
 * pause by itself after the handshake, so counts of search transfers start at one. Other tests use
 * a session with no connection, or only the table of failure texts.
 */
#include "playback_core/playback_session.h"
#include "playback_core/playback_steps.h"
#include "protocol/receive_loop.h"
#include "support/interleaved.h"
#include "support/recording_playback_view.h"
#include "support/session_fixture.h"
#include "support/unanswering_listener.h"

#include "support/session_test_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace dvr::test {
namespace {

using transport::TransportButton;

// Gives -1 when the header is absent; otherwise atoi reads from just past the six characters of
// the match and stops at the line end.
int cseqOf(const ReceivedRequest &r) {
  const auto at = r.head.find("CSeq: ");
  return at == std::string::npos ? -1 : std::atoi(r.head.c_str() + at + 6);
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  // Low byte first: 1394027130 is 0x53172A7A and becomes 7A 2A 17 53.
  for (int i = 0; i < 4; ++i)
    s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A search-transfer body as the recorder expects it: the new form with a channel mask (36 bytes)
// from protocol version 8 on, the old form (28 bytes, version byte 1) below 5.
std::string searchTransferBody(int version, uint32_t begin, uint8_t cmd, uint32_t mask) {
  const bool newForm = version > 7;
  // The length counts the whole body, these first eight bytes included: six 4-byte fields, the
  // command and three zeros make 28, and the mask with its trailing zero word makes 36.
  std::string b = "QEVC" + le32(newForm ? 36 : 28);
  b += '\x19';
  b += '\x01';
  // Version 4 is written as 1 and version 8 as 8; versions 5 to 7 would keep their own number in
  // the short form.
  b += static_cast<char>(version < 5 ? 1 : version);
  b += '\0';
  // The same number the Session header carries in the expected request heads.
  b += le32(12345678);
  b += le32(begin) + le32(0);
  b += static_cast<char>(cmd);
  b += std::string(3, '\0');
  // The short form has no place for channels, so a mask passed with an old version is dropped
  // here.
  if (newForm)
    b += le32(mask) + le32(0);
  return b;
}

// Built from the byte range and not from a C string, so the many zero bytes in a body are kept and
// compared.
std::string bodyOf(const ReceivedRequest &r) { return std::string(r.body.begin(), r.body.end()); }

struct PlaybackUnderTest {
  RecordingPlaybackView view;
  // Declared after the view, so the view exists before the session is given it and is destroyed
  // after the session.
  PlaybackSession session{view};

  // The view hears from two sources: the session it was passed to, and the recorder's status. It
  // is added before connect, so the first status change already reaches it.
  PlaybackUnderTest() { session.recorder().addStatusObserver(&view); }
  void connect(int port, const std::string &password = "1111") {
    session.recorder().setInputs("127.0.0.1", port, "admin", password);
    session.startSearchCommThread();
  }
  bool allChannelsPlaying() {
    // Idle is awaited too, so a connection that fails ends the wait at once instead of using up
    // the five seconds.
    return session.recorder().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                                           5s) == SessionState::AllChannelsPlaying;
  }
  bool allSocketsClosed() const {
    // Goes through every possible channel, not just those the scripted recorder has, so a socket
    // left on an unexpected channel shows up as well.
    for (int ch = 0; ch < kMaxChannels; ++ch)
      if (session.recorder().channelConnected(ch))
        return false;
    return true;
  }
};

// A request is recognised by its connection and head together, as connections may use equal CSeq
// numbers. One that is not found gives all.size(), past every real index.
size_t indexOf(const std::vector<ReceivedRequest> &all, const ReceivedRequest &r) {
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].connection == r.connection && all[i].head == r.head)
      return i;
  return all.size();
}

TEST(PlaybackSession, HandshakeInPlaybackModeThenOnePauseAndTheKeepAlive) {
  RecorderScript script;
  script.channels = 4;
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying()) << s.view.lastStatus();
  EXPECT_TRUE(s.view.waitForStatus("Connected", 2s));
  EXPECT_EQ(s.view.connectedCalls(), 1);
  // Keep-alives start only after the pause, so once four have arrived the snapshot taken next
  // holds the handshake and the pause in their final order.
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return only(all, "GET_PARAMETER", 0x13).size() >= 4; }, 4s));
  const auto all = recorder.requests();
  ASSERT_EQ(recorder.connectionCount(), 4);

  const std::string agent = "User-Agent: QEV client for Mac by network team\r\n";
  for (int conn = 0; conn < 4; ++conn) {
    std::vector<ReceivedRequest> mine;
    // Entries with the method $ are left out: in RTSP a dollar sign opens interleaved binary data,
    // which would disturb the positions checked below.
    for (const auto &r : all)
      if (r.connection == conn && r.method != "$")
        mine.push_back(r);
    // The five handshake requests and at least one that follows them.
    ASSERT_GE(mine.size(), 6u) << conn;
    const char *order[] = {"OPTIONS", "DESCRIBE", "SETUP", "GET_PARAMETER", "PLAY"};
    for (size_t i = 0; i < std::size(order); ++i)
      EXPECT_EQ(mine[i].method, order[i]) << conn;
    const std::string channel = std::to_string(conn);
    // The expected text borrows the CSeq of the request itself, so every other byte is fixed while
    // the numbering stays free.
    EXPECT_EQ(mine[1].head, "DESCRIBE rtsp://127.0.0.1/Playback/Channel=" + channel +
                                " RTSP/1.0\r\nCSeq: " + std::to_string(cseqOf(mine[1])) +
                                "\r\nAccept: application/sdp\r\n" + agent + "\r\n");
    EXPECT_EQ(mine[3].command(), 0x10);
    EXPECT_NE(mine[3].head.find("/Playback/Channel=" + channel + " RTSP/1.0"), std::string::npos);
    EXPECT_EQ(mine[4].head, "PLAY rtsp://127.0.0.1/Playback/Channel=" + channel +
                                " RTSP/1.0\r\nCSeq: " + std::to_string(cseqOf(mine[4])) +
                                "\r\nSession: 12345678;timeout=60\r\n"
                                "Range: clock=20000105T001500Z-20000123T181343Z\r\n" +
                                agent + "\r\n");
  }
  EXPECT_TRUE(only(all, "GET_PARAMETER", 0x16).empty()) << "a playback channel has no live stream";

  // One Paused command on channel 0, after the last PLAY and before the first keep-alive.
  const auto transfers = only(all, "GET_PARAMETER", 0x19);
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].connection, 0);
  // Command 16 is the pause. It carries begin time 0 and an empty channel mask even with four
  // channels connected, unlike the playing commands, which name their channels.
  EXPECT_EQ(bodyOf(transfers[0]), searchTransferBody(8, 0, 16, 0));
  EXPECT_EQ(transfers[0].head, "GET_PARAMETER rtsp://127.0.0.1/Playback/Channel=0 RTSP/1.0\r\n"
                               "CSeq: " +
                                   std::to_string(cseqOf(transfers[0])) +
                                   "\r\nContent-Type: text/parameters\r\n"
                                   "Session: 12345678;timeout=60\r\nContent-Length: 36\r\n\r\n");
  // The pause follows the reply that completes the logins (so every login request came first),
  // channel 0's own PLAY, and comes before any keep-alive (which starts a second after it).
  const size_t pause = indexOf(all, transfers[0]);
  for (const auto &login : only(all, "GET_PARAMETER", 0x10))
    EXPECT_LT(indexOf(all, login), pause);
  for (const auto &play : only(all, "PLAY")) {
    // Connections run side by side, so only the PLAY on the pause's own connection has an order to
    // check; the others are left open.
    if (play.connection == 0) {
      EXPECT_LT(indexOf(all, play), pause);
    }
  }
  EXPECT_LT(pause, indexOf(all, only(all, "GET_PARAMETER", 0x13)[0]));
  EXPECT_EQ(s.view.labels(), std::vector<std::string>{"Paused"});
  EXPECT_EQ(s.session.currPlaySpeed(), transport::kPaused);

  // Everything below is read without a wait, so the state, the texts, the sockets and the
  // keep-alive times must be settled by the time this call returns.
  s.session.stopSearchCommThread();
  EXPECT_EQ(s.session.recorder().state(), SessionState::Idle);
  EXPECT_EQ(s.view.lastStatus(), "Disconnected");
  EXPECT_EQ(s.view.label(), "Stopped");
  EXPECT_EQ(s.session.currPlaySpeed(), transport::kStopped);
  EXPECT_EQ(s.session.endReason(), "User Cancel\n");
  EXPECT_TRUE(s.allSocketsClosed());
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_EQ(internals(s.session.recorder()).keepalive(ch).live_time, 0);
  EXPECT_FALSE(s.session.recorder().status().active());
}

// A one-channel recorder answers its only PLAY during the handshake: the session pauses it and
// starts the keep-alive right after, as the last PLAY reply of a bigger recorder would.
TEST(PlaybackSession, OneChannelRecorderIsPausedAndKeptAliveAfterItsPlay) {
  RecorderScript script;
  script.channels = 1;
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying());
  // One wait covers both: the pause goes out before the first keep-alive, so it is in the list
  // once a keep-alive is.
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return !only(all, "GET_PARAMETER", 0x13).empty(); }, 4s));
  const auto all = recorder.requests();
  EXPECT_EQ(recorder.connectionCount(), 1);
  const auto transfers = only(all, "GET_PARAMETER", 0x19);
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(bodyOf(transfers[0]), searchTransferBody(8, 0, 16, 0));
  EXPECT_LT(indexOf(all, only(all, "PLAY")[0]), indexOf(all, transfers[0]));
}

TEST(PlaybackSession, OldRecordersGetTheShortTransferWithoutChannels) {
  RecorderScript script;
  script.channels = 2;
  // The digits at the end give the protocol version, here 4, which selects the 28-byte form with
  // version byte 1.
  script.userAgentLine = "User-Agent: QEVC-004";
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying());
  // The go-to adds the time of day to the day's first second: 1393977600 + 13 * 3600 + 45 * 60 +
  // 30 = 1394027130.
  ASSERT_TRUE(s.session.goTo(1393977600, 13, 45, 30));
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return only(all, "GET_PARAMETER", 0x19).size() == 2; }, 3s));
  const auto transfers = only(recorder.requests(), "GET_PARAMETER", 0x19);
  EXPECT_EQ(bodyOf(transfers[0]), searchTransferBody(4, 0, 16, 0));
  EXPECT_EQ(bodyOf(transfers[1]), searchTransferBody(4, 1394027130, 1, 0));
}

// The commands the controls send, byte for byte, with the label and buttons each leaves.
TEST(PlaybackSession, TransportCommandsOnTheWire) {
  RecorderScript script;
  script.channels = 4;
  script.dayMask = 0x40000011;
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying());

  struct Step {
    const char *what;
    std::function<void()> act;
    std::vector<std::string> bodies; // the commands it sends
    const char *label;
    // The button groups the view must have enabled after the step. In each row exactly one is
    // true: frame steps while paused, rewind and fast forward while moving.
    bool rewindAndFastForward, frameSteps;
  };
  const uint32_t kFour = 0x0000000F; // 16-tile layout, a 4-channel recorder
  // The steps share one session, and each starts from the state the one before left, so their
  // order is part of the expectation. The first go-to finds the session paused and is sent as
  // command 1; the second finds it playing and is sent as command 0. The layout change during FF
  // X2 sends a pause and then command 11 again with the new mask. Inserting or moving a step
  // changes the bodies expected after it.
  const std::vector<Step> steps = {
      {"go-to 2014-03-05 13:45:30",
       [&] { s.session.goTo(1393977600, 13, 45, 30); },
       {searchTransferBody(8, 1394027130, 1, kFour)},
       "Play (X1)",
       true,
       false},
      {"go-to during Play (X1)",
       [&] { s.session.goTo(1393977600, 13, 50, 0); },
       {searchTransferBody(8, 1394027400, 0, kFour)},
       "Play (X1)",
       true,
       false},
      {"fast forward",
       [&] { s.session.press(TransportButton::FastForward); },
       {searchTransferBody(8, 0, 3, kFour)},
       "FF X1",
       true,
       false},
      {"fast forward",
       [&] { s.session.press(TransportButton::FastForward); },
       {searchTransferBody(8, 0, 11, kFour)},
       "FF X2",
       true,
       false},
      {"9-tile layout, second group",
       [&] { s.session.changeLayout(9, 1); },
       {searchTransferBody(8, 0, 16, 0), searchTransferBody(8, 0, 11, 0x00000003)},
       "FF X2",
       true,
       false},
      {"play pauses",
       [&] { s.session.press(TransportButton::Play); },
       {searchTransferBody(8, 0, 16, 0)},
       "Paused",
       false,
       true},
      {"rewind while paused sends nothing",
       [&] { s.session.press(TransportButton::Rewind); },
       {},
       "Paused",
       false,
       true},
      {"fast forward while paused sends nothing",
       [&] { s.session.press(TransportButton::FastForward); },
       {},
       "Paused",
       false,
       true},
      {"frame forward",
       [&] { s.session.press(TransportButton::FrameForward); },
       {searchTransferBody(8, 0, 4, 0x00000003)},
       "Paused",
       false,
       true},
      {"layout change after a frame step resumes paused",
       [&] { s.session.changeLayout(16, 0); },
       {searchTransferBody(8, 0, 16, 0), searchTransferBody(8, 0, 16, 0)},
       "Paused",
       false,
       true},
      {"frame back",
       [&] { s.session.press(TransportButton::FrameBack); },
       {searchTransferBody(8, 0, 5, kFour)},
       "Paused",
       false,
       true},
      {"play",
       [&] { s.session.press(TransportButton::Play); },
       {searchTransferBody(8, 0, 1, kFour)},
       "Play (X1)",
       true,
       false},
      {"rewind",
       [&] { s.session.press(TransportButton::Rewind); },
       {searchTransferBody(8, 0, 2, kFour)},
       "REW X1",
       true,
       false},
  };
  // The pause that follows the last PLAY reply comes first.
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return only(all, "GET_PARAMETER", 0x19).size() == 1; }, 3s));
  size_t sent = 1;
  for (const Step &step : steps) {
    step.act();
    // A running total: with one pause sent before, the first go-to makes it 2. For a step that
    // sends nothing it equals sent, so the wait below passes at once and only the short sleep
    // after it can reveal a stray command.
    const size_t expected = sent + step.bodies.size();
    ASSERT_TRUE(recorder.waitFor(
        [&](const auto &all) { return only(all, "GET_PARAMETER", 0x19).size() >= expected; }, 3s))
        << step.what;
    std::this_thread::sleep_for(50ms); // nothing more may follow
    const auto transfers = only(recorder.requests(), "GET_PARAMETER", 0x19);
    ASSERT_EQ(transfers.size(), expected) << step.what;
    for (size_t i = 0; i < step.bodies.size(); ++i) {
      EXPECT_EQ(bodyOf(transfers[sent + i]), step.bodies[i]) << step.what << " command " << i;
      EXPECT_EQ(transfers[sent + i].connection, 0) << step.what;
    }
    sent = expected;
    EXPECT_EQ(s.view.label(), step.label) << step.what;
    EXPECT_EQ(s.view.rewindAndFastForward(), step.rewindAndFastForward) << step.what;
    EXPECT_EQ(s.view.frameSteps(), step.frameSteps) << step.what;
  }

  // The calendar's recorded-days query and its answer.
  EXPECT_TRUE(s.session.logDate(1393632000)); // 2014-03-01
  ASSERT_TRUE(recorder.waitFor(
      [](const auto &all) { return only(all, "GET_PARAMETER", 0x21).size() == 1; }, 3s));
  const auto query = only(recorder.requests(), "GET_PARAMETER", 0x21)[0];
  EXPECT_EQ(query.connection, 0);
  // The month follows sixteen bytes of header. The substring runs to the end of the body, so any
  // extra byte after the four of the time would fail the comparison.
  EXPECT_EQ(bodyOf(query).substr(16), le32(1393632000));
  // The answer arrives on the session's side after the query was seen by the recorder, so the view
  // has to be waited for separately.
  ASSERT_TRUE(waitUntil([&] { return !s.view.dayMasks().empty(); }, 3s));
  EXPECT_EQ(s.view.dayMasks(), std::vector<int32_t>{0x40000011});
  EXPECT_EQ(s.session.dayMask(), 0x40000011);
}

// Commands from several threads never mix their values: each one on the wire is exactly what
// one caller asked for.
TEST(PlaybackSession, ConcurrentTransfersEachCarryTheirOwnValues) {
  RecorderScript script;
  script.channels = 2;
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying());
  constexpr int kEach = 60;
  // The commands the session took; one that finds too many waiting is refused as a whole.
  std::atomic<int> taken{0};
  std::thread goTo([&] {
    for (int i = 0; i < kEach; ++i)
      taken += s.session.goTo(1393977600, 1, 0, 0) ? 1 : 0;
  });
  std::thread pause([&] {
    for (int i = 0; i < kEach; ++i)
      taken += s.session.searchTransfer(transport::kPaused, 0) ? 1 : 0;
  });
  std::thread ff([&] {
    for (int i = 0; i < kEach; ++i)
      taken += s.session.searchTransfer(transport::kFfX16, 0) ? 1 : 0;
  });
  goTo.join();
  pause.join();
  ff.join();
  // The queue filled at least once: all its places taken, but for the session's start notes
  // (one per channel and one for all playing) that a busy machine may not have handled yet.
  ASSERT_GE(taken.load(), static_cast<int>(SessionRequests::kMaxPending) - script.channels - 1);
  // The one is the session's own pause: with 40 commands taken, 41 transfers must arrive. A
  // refused command must leave no trace on the wire, and a taken one must not get lost.
  ASSERT_TRUE(recorder.waitFor(
      [&](const auto &all) {
        return only(all, "GET_PARAMETER", 0x19).size() == 1 + static_cast<size_t>(taken.load());
      },
      10s));
  // 1393981200 is the day's first second plus one hour. A go-to may carry command 1 or 0,
  // depending on the state it finds; 16 is the pause without channels and 15 is fast forward X16
  // with the mask of both channels. Any other mix of time, command and mask would come from two
  // callers.
  const std::set<std::string> allowed = {
      searchTransferBody(8, 1393981200, 1, 0x3), searchTransferBody(8, 1393981200, 0, 0x3),
      searchTransferBody(8, 0, 16, 0), searchTransferBody(8, 0, 15, 0x3)};
  const auto transfers = only(recorder.requests(), "GET_PARAMETER", 0x19);
  uint8_t previous = 0;
  for (const auto &r : transfers) {
    const std::string body = bodyOf(r);
    EXPECT_TRUE(allowed.count(body)) << "a command mixing two callers' values";
    // The command byte comes after six 4-byte fields: mark, length, type and version, session
    // number, begin time and a zero word.
    const uint8_t cmd = static_cast<uint8_t>(body[24]);
    // A go-to goes out as command 0 exactly when the one before it on the wire was a go-to.
    if (cmd == 0 || cmd == 1) {
      // Choosing the code and queueing the command have to be one step. A pause followed by two
      // go-tos must read 16, 1, 0; if another thread's command slipped in between the choice and
      // the sending, the code would not fit its predecessor.
      EXPECT_EQ(cmd == 0, previous == 0 || previous == 1) << "a go-to decided on a stale state";
    }
    previous = cmd;
  }
  const uint8_t last = previous;
  // Command 0 is a go-to during play and leaves the session at Play X1, so it maps to speed 1. The
  // other codes are the speed itself.
  EXPECT_EQ(s.session.currPlaySpeed(), last == 0 ? 1 : last) << "the state is the last command";
}

// A request from another thread on a channel whose last request was PLAY: its reply must be read
// as the reply to this request even when it comes back before the sending thread runs again.
TEST(PlaybackSession, ARequestsReplyIsNeverTakenForTheRequestBefore) {
  RecorderScript script;
  script.channels = 1;
  ScriptedRecorder recorder(script);
  PlaybackUnderTest s;
  s.connect(recorder.port());
  ASSERT_TRUE(s.allChannelsPlaying());
  constexpr int kQueries = 300;
  // Whether a reply overtakes the sending thread is a matter of timing, so the exchange is
  // repeated many times.
  for (int i = 0; i < kQueries; ++i) {
    internals(s.session.recorder()).lastCommand(0).store(CMD_PLAY); // as right after the handshake
    ASSERT_TRUE(s.session.logDate(1393632000));
    // Waiting for each answer keeps a single query outstanding, so the number of masks tells
    // exactly which reply went missing.
    ASSERT_TRUE(waitUntil([&] { return s.view.dayMasks().size() == size_t(i + 1); }, 3s))
        << "the reply to query " << i + 1 << " was lost";
  }
}

// Sender reports move the playback time only while the transport moves.
TEST(PlaybackSession, SenderReportsBecomeThePlaybackTimeWhileTheTransportMoves) {
  RecordingPlaybackView view;
  PlaybackSession session(view);
  // No login takes place in this test, so the channel count it would have supplied is set by hand.
  internals(session.recorder()).loginParam(0).max_channel = 4;
  WorkerThread notStarted;
  // The loop's thread is never started. The test passes bytes to acceptBytes itself, so the effect
  // of a report can be checked as soon as the call returns.
  ReceiveLoop loop(session.recorder(), notStarted);
  // Builds the 28 bytes of an RTCP sender report without report blocks: 0x80 for version 2, the
  // packet type, and the NTP seconds at offset 8 in network order. The result is wrapped as
  // interleaved data, as it would arrive on the RTSP connection.
  auto report = [&](int ch, uint32_t ntp, uint8_t type = 200) {
    std::string rtcp(28, '\0');
    rtcp[0] = static_cast<char>(0x80);
    rtcp[1] = static_cast<char>(type);
    for (int i = 0; i < 4; ++i)
      rtcp[8 + i] = static_cast<char>(ntp >> (24 - 8 * i));
    const std::string bytes = interleaved(1, rtcp);
    return loop.acceptBytes(ch, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  };

  ASSERT_TRUE(report(2, 3600000000u));
  EXPECT_EQ(session.playbackTime(2), 0) << "stopped";
  session.searchTransfer(transport::kPaused, 0); // no connection: the state moves all the same
  ASSERT_TRUE(report(2, 3600000000u));
  EXPECT_EQ(session.playbackTime(2), 0) << "paused";

  // The begin time differs from the reported one on purpose: the time read below must come from
  // the report, not from the command.
  session.searchTransfer(transport::kPlayX1, 1391011000);
  ASSERT_TRUE(report(2, 3600000000u));
  // NTP seconds count from 1900, which is 2208988800 seconds before 1970: 3600000000 - 2208988800
  // = 1391011200.
  EXPECT_EQ(session.playbackTime(2), 1391011200); // 2014-01-29 16:00:00
  EXPECT_EQ(session.playbackClockTime(), 1391011200);
  // Type 201 is a receiver report. It is accepted as input, yet channel 1 still has no time.
  ASSERT_TRUE(report(1, 3600000000u + 5, 201));
  EXPECT_EQ(session.playbackTime(1), 0) << "only sender reports carry the time";
  ASSERT_TRUE(report(1, 3600000000u + 5));
  EXPECT_EQ(session.playbackClockTime(), 1391011205) << "forward: the furthest time";
  session.searchTransfer(transport::kRewX2, 0);
  EXPECT_EQ(session.playbackClockTime(), 0) << "unknown until the next report";
  ASSERT_TRUE(report(1, 3600000000u + 5));
  ASSERT_TRUE(report(3, 3600000000u - 7));
  // Channel 1 stands at 1391011205 and channel 3 at 1391011193, so the earlier one wins. Channel 0
  // has had no report and must not count as time 0, or it would always be the earliest.
  EXPECT_EQ(session.playbackClockTime(), 1391011193) << "reverse: the earliest time";

  // Picking a day pauses and shows the day at 00:00:00.
  session.resetSearchControls(true, 1393977600);
  EXPECT_EQ(session.currPlaySpeed(), transport::kPaused);
  EXPECT_EQ(session.playbackClockTime(), 1393977600);
  ASSERT_TRUE(report(0, 3600000000u));
  EXPECT_EQ(session.playbackClockTime(), 1393977600) << "a paused clock stands still";
  // With false the day passed is not shown: the clock goes back to 0, meaning unknown.
  session.resetSearchControls(false, 1393977600);
  EXPECT_EQ(session.playbackClockTime(), 0);
}

TEST(PlaybackSession, GoToBeyondTheRecordersTimeFieldSendsNothing) {
  RecordingPlaybackView view;
  PlaybackSession session(view);
  // 48 hours add 172800 seconds, giving 2147572800, above the signed 32-bit limit of 2147483647.
  // The go-to is refused before the state or the label changes.
  EXPECT_FALSE(session.goTo(2147400000, 48, 0, 0));
  EXPECT_EQ(session.currPlaySpeed(), transport::kStopped);
  EXPECT_TRUE(view.labels().empty());
  // Before 1970 still fits: without a session nothing goes out, but the state moves.
  EXPECT_FALSE(session.goTo(0, -2, 0, 0));
  EXPECT_EQ(session.currPlaySpeed(), transport::kPlayX1);
}

// Every way a playback connection can fail, with the status text it ends with and the reason
// it logs.
TEST(PlaybackSession, EveryFailureEndsWithItsTextAndReason) {
  struct Case {
    const char *what;
    std::function<void(RecorderScript &)> script;
    bool portClosed;
    const char *status;
    const char *reason;
  };
  // The closeAtRequest numbers follow the handshake: 1 OPTIONS, 2 DESCRIBE, 3 SETUP, 4 login, 5
  // PLAY. The three login failures share one logged reason and differ only in the status shown.
  const Case cases[] = {
      {"no recorder", {}, true, "Connection Failed", "Connection Failed At CH-0\n"},
      {"OPTIONS unanswered", [](RecorderScript &r) { r.closeAtRequest = 1; }, false,
       "Connection Failed", "RTSP Option Recv Failed\n"},
      {"DESCRIBE unanswered", [](RecorderScript &r) { r.closeAtRequest = 2; }, false,
       "Connection Failed", "rtsp describe recv failed\n"},
      {"DESCRIBE without a description", [](RecorderScript &r) { r.describeBody = false; }, false,
       "Connection Failed", "rtsp describe recv failed\n"},
      {"SETUP unanswered", [](RecorderScript &r) { r.closeAtRequest = 3; }, false,
       "Connection Failed", "Set Up Recv Failed\n"},
      {"login unanswered", [](RecorderScript &r) { r.closeAtRequest = 4; }, false, "Disconnected",
       "RTSP Reply-Login Recv Failed\n"},
      {"login refused", [](RecorderScript &r) { r.loginError[0] = -3; }, false, "Invalid Password",
       "RTSP Reply-Login Recv Failed\n"},
      {"another make", [](RecorderScript &r) { r.oem = 99; }, false, "Unknown Device",
       "RTSP Reply-Login Recv Failed\n"},
      {"PLAY unanswered", [](RecorderScript &r) { r.closeAtRequest = 5; }, false,
       "Connection Failed", "Rtsp Play Recv Failed."},
      {"further channel refused", [](RecorderScript &r) { r.acceptOnlyOne = true; }, false,
       "Connection Failed", "Connection Failed At A Further Channel\n"},
  };
  for (const Case &c : cases) {
    RecorderScript script;
    // The row with a refused further channel needs a second channel to connect.
    script.channels = 2;
    // The first row has an empty function, and calling that would throw.
    if (c.script)
      c.script(script);
    int port = 0;
    std::unique_ptr<ScriptedRecorder> recorder;
    if (c.portClosed) {
      // Lives only for this block: it obtains a port and gives it up again on destruction, so the
      // session then connects to a port where nobody listens.
      ScriptedRecorder gone;
      port = gone.port();
    } else {
      recorder = std::make_unique<ScriptedRecorder>(script);
      port = recorder->port();
    }
    PlaybackUnderTest s;
    s.connect(port);
    // The texts and sockets are checked right after this wait, so they must be final before the
    // state turns Idle.
    ASSERT_EQ(s.session.recorder().waitForState({SessionState::Idle}, 10s), SessionState::Idle)
        << c.what;
    EXPECT_EQ(s.view.lastStatus(), c.status) << c.what;
    EXPECT_EQ(s.session.endReason(), c.reason) << c.what;
    EXPECT_EQ(s.view.label(), "Stopped") << c.what;
    EXPECT_TRUE(s.allSocketsClosed()) << c.what;
    EXPECT_FALSE(s.session.recorder().status().active()) << c.what;
    // Called after the checks, so what they read was left by the failure itself and not by a
    // user's cancel.
    s.session.stopSearchCommThread();
  }
}

// Closing the window while the first connection is still being opened does not wait out the
// 3-second connect time-out.
TEST(PlaybackSession, CancellingDuringTheConnectEndsAtOnce) {
  UnansweringListener listener;
  PlaybackUnderTest s;
  s.connect(listener.port());
  // Gives the session's thread time to enter the connect, so that the stop interrupts a wait
  // already under way.
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  s.session.stopSearchCommThread();
  // The bound lies below the 3-second time-out, so waiting that out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the connect wait is cut short";
  // A cancel at this stage reads as a failed connection; only a session already playing ends as
  // Disconnected with User Cancel.
  EXPECT_EQ(s.view.lastStatus(), "Connection Failed");
  EXPECT_EQ(s.session.endReason(), "Connection Failed At CH-0\n");
  EXPECT_TRUE(s.allSocketsClosed());
}

// The rows no real socket can produce on demand (a request that cannot be sent), checked in the
// table itself.
TEST(PlaybackSession, FailureTableForRequestsThatCannotBeSent) {
  struct Row {
    ConnectStage stage;
    StepOutcome outcome;
    const char *line;
    const char *endText;
  };
  // The lines are compared exactly as the table holds them, so the %s stays unfilled and the PLAY
  // line ends in a full stop without a line break.
  const Row rows[] = {
      {ConnectStage::DynamicDns, StepOutcome::DnsWrong, "Wrong DDNS : %s\n", "Wrong DDNS"},
      {ConnectStage::DynamicDns, StepOutcome::DnsFailed, "DDNS Request Failed\n",
       "DDNS Request Failed"},
      {ConnectStage::Options, StepOutcome::SendFailed, "RTSP Option Send Failed\n",
       "Connection Failed"},
      {ConnectStage::Describe, StepOutcome::SendFailed, "RTSP Descrip Send Failed\n",
       "Connection Failed"},
      {ConnectStage::Setup, StepOutcome::SendFailed, "Set Up Send Failed\n", "Connection Failed"},
      {ConnectStage::Login, StepOutcome::SendFailed, "RTSP Ask-Login Send Failed\n",
       "Connection Failed"},
      {ConnectStage::Play, StepOutcome::SendFailed, "Rtsp Play Send Failed.", "Connection Failed"},
      {ConnectStage::FurtherChannels, StepOutcome::SendFailed, "Rtsp Option Failed\n",
       "Connection Failed"},
  };
  for (const Row &r : rows) {
    const StepFailure f = playbackStepFailure(r.stage, r.outcome);
    EXPECT_STREQ(f.line, r.line);
    EXPECT_STREQ(f.endText, r.endText);
  }
}

} // namespace
} // namespace dvr::test
