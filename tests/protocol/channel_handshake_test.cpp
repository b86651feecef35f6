#include "protocol/channel_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr {
namespace {

// Walks the handshake from OPTIONS as a channel that reads every reply would.
std::vector<std::string> walk(int tracks, int32_t live) {
  SESSION_DESCRIPTION_PROTOCOL sdp{};
  std::vector<std::string> sent;
  std::vector<HandshakeRequest> due = {HandshakeRequest::Options};
  while (!due.empty() && sent.size() < 20) {
    std::vector<HandshakeRequest> after;
    for (HandshakeRequest r : due) {
      sent.push_back(handshakeRequestName(r));
      if (r == HandshakeRequest::Describe) {
        sdp.cur_field = 0;
        sdp.field_count = tracks;
      }
      if (r == HandshakeRequest::Setup)
        ++sdp.cur_field; // each SETUP sets up the next track
      const NextRequests next = nextHandshakeRequests(r, sdp, live);
      after.assign(next.request.begin(), next.request.begin() + next.count);
    }
    due = after;
  }
  return sent;
}

TEST(ChannelHandshake, RequestsInTheirOrderForEachModeAndTrackCount) {
  using V = std::vector<std::string>;
  EXPECT_EQ(walk(1, 1),
            (V{"OPTIONS", "DESCRIBE", "SETUP", "login", "live transfer (video off)", "PLAY"}));
  EXPECT_EQ(walk(2, 1), (V{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "login",
                           "live transfer (video off)", "PLAY"}));
  EXPECT_EQ(walk(2, 0), (V{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "login", "PLAY"}));
  // A description without tracks still gets one SETUP, then the login.
  EXPECT_EQ(walk(0, 0), (V{"OPTIONS", "DESCRIBE", "SETUP", "login", "PLAY"}));
}

TEST(ChannelHandshake, StagesOfChannelZero) {
  EXPECT_EQ(stageOf(HandshakeRequest::Options), ConnectStage::Options);
  EXPECT_EQ(stageOf(HandshakeRequest::Setup), ConnectStage::Setup);
  // The video-off that follows the login is part of the login stage.
  EXPECT_EQ(stageOf(HandshakeRequest::LiveOff), ConnectStage::Login);
  EXPECT_EQ(stageOf(HandshakeRequest::Play), ConnectStage::Play);
}

} // namespace
} // namespace dvr
