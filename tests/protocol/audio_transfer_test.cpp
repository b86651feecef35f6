// The sound on/off command of a live session against a scripted recorder: its bytes on the
// channel's own connection, the reply it counts, and when it is not sent at all.
#include "support/session_fixture.h"

#include <gtest/gtest.h>

namespace dvr::test {
namespace {

constexpr int kAudioTransfer = 0x31;

struct AudioRun {
  RecorderScript script;
  std::unique_ptr<ScriptedRecorder> recorder;
  SessionUnderTest s;
  explicit AudioRun(bool audio, int8_t result = 0) {
    script.channels = 4;
    script.audioTrack = audio;
    script.audioResult = result;
    recorder = std::make_unique<ScriptedRecorder>(script);
    s.connect(recorder->port());
  }
  RecorderSession &session() { return s.session.recorder(); }
  // All channels play, and each has had its PLAY answered (the last replies may still be on
  // their way when the session says all play), so that each takes requests.
  bool playing() {
    if (session().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle}, 20s) !=
        SessionState::AllChannelsPlaying)
      return false;
    return waitUntil(
        [&] {
          for (int ch = 0; ch < session().channelCount(); ++ch) {
            if (!session().channelReady(ch))
              return false;
          }
          return true;
        },
        20s);
  }
  std::vector<ReceivedRequest> transfers() const {
    return only(recorder->requests(), "GET_PARAMETER", kAudioTransfer);
  }
};

TEST(AudioTransfer, OnAndOffGoOnTheChannelsConnectionWithTheAudioByte) {
  AudioRun run(true);
  ASSERT_TRUE(run.playing());
  const auto track = run.session().audioTrack(2);
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->encoding, AudioEncoding::Pcmu);
  EXPECT_EQ(track->clockRate, 8000);

  const uint64_t before = run.session().audioTransferReplies().count();
  ASSERT_TRUE(run.session().queueAudioTransfer(2, true));
  ASSERT_TRUE(run.session().queueAudioTransfer(2, false));
  EXPECT_EQ(run.session().audioTransferReplies().waitAfter(before + 1, 10s), 0);
  ASSERT_TRUE(waitUntil([&] { return run.transfers().size() == 2; }, 10s));
  const auto sent = run.transfers();
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].channel, 2) << "sent on the channel's own connection";
    ASSERT_EQ(sent[i].body.size(), 20u);
    EXPECT_EQ(std::string(sent[i].body.begin(), sent[i].body.begin() + 4), "QEVC");
    EXPECT_EQ(sent[i].body[4], 20); // length, little-endian
    EXPECT_EQ(sent[i].body[8], kAudioTransfer);
    const std::vector<uint8_t> payload(sent[i].body.begin() + 16, sent[i].body.end());
    EXPECT_EQ(payload, (std::vector<uint8_t>{static_cast<uint8_t>(i == 0 ? 1 : 0), 0, 0, 0}));
  }
  // The sound byte does not leak into the video switch (the same record carries both).
  ASSERT_TRUE(run.session().queueAudioTransfer(1, true));
  run.session().queueLiveLayout(ChannelsOnScreen::of({1}));
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto &r : only(run.recorder->requests(), "GET_PARAMETER", 0x16))
          if (r.channel == 1 && r.body.size() == 20 && r.body[16] == 1)
            return true;
        return false;
      },
      10s));
  for (const auto &r : only(run.recorder->requests(), "GET_PARAMETER", 0x16))
    EXPECT_EQ(r.body[17], 0) << "live transfer carries only the video byte";
}

TEST(AudioTransfer, ARefusalIsCountedWithItsResult) {
  AudioRun run(true, -1);
  ASSERT_TRUE(run.playing());
  const uint64_t before = run.session().audioTransferReplies().count();
  ASSERT_TRUE(run.session().queueAudioTransfer(0, true));
  EXPECT_EQ(run.session().audioTransferReplies().waitAfter(before, 10s), -1);
}

TEST(AudioTransfer, WithoutAnAudioTrackNothingIsSent) {
  AudioRun run(false);
  ASSERT_TRUE(run.playing());
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_FALSE(run.session().audioTrack(ch).has_value()) << ch;
  EXPECT_FALSE(run.session().queueAudioTransfer(0, true));
  EXPECT_FALSE(run.session().queueAudioTransfer(9, true)) << "past the recorder's channels";
  EXPECT_FALSE(run.session().queueAudioTransfer(-1, false));
  // Something that is sent, after which the refused ones would have arrived.
  const uint64_t before = run.session().alarmOutReplies().count();
  ASSERT_TRUE(run.session().queueAlarmOut(0, true));
  EXPECT_TRUE(run.session().alarmOutReplies().waitAfter(before, 10s).has_value());
  EXPECT_TRUE(run.transfers().empty());
}

TEST(AudioTransfer, NotSentBeforeTheSessionNorAfterIt) {
  LiveSession idle;
  EXPECT_FALSE(idle.recorder().queueAudioTransfer(0, true));
  EXPECT_FALSE(idle.recorder().audioTrack(0).has_value());

  AudioRun run(true);
  ASSERT_TRUE(run.playing());
  ASSERT_TRUE(run.session().audioTrack(0).has_value());
  run.session().stopTcpCommThread();
  EXPECT_FALSE(run.session().queueAudioTransfer(0, false));
  // The next session starts without the last one's tracks.
  RecorderScript silent;
  ScriptedRecorder other(silent);
  run.session().setInputs("127.0.0.1", other.port(), "admin", "1111");
  run.session().startTcpCommThread();
  ASSERT_EQ(run.session().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle}, 20s),
            SessionState::AllChannelsPlaying);
  EXPECT_FALSE(run.session().audioTrack(0).has_value());
  run.session().stopTcpCommThread();
}

} // namespace
} // namespace dvr::test
