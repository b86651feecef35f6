// The playback mode of a session: its connection stages and failure table, the pause once every
// channel plays, and the teardown's end of the transport.
#include "playback_core/playback_session.h"

#include "playback_core/playback_steps.h"
#include "protocol/dvr_log.h"

#include <cstdio>

namespace dvr {

using namespace transport;

PlaybackSession::PlaybackSession(PlaybackView &view, MediaPort *media)
    : m_playbackView(view), m_recorder(*this, media) {
  for (auto &t : m_frameTime)
    t.store(0);
  for (auto &t : m_playbackTime)
    t.store(0);
  for (auto &s : m_picturesAside)
    s.store(0);
}

PlaybackSession::~PlaybackSession() {
  // The connection thread calls this mode until it has torn everything down.
  m_recorder.stopTcpCommThread();
}

const SessionModeTraits &PlaybackSession::traits() const {
  static const SessionModeTraits kPlayback = [] {
    SessionModeTraits t;
    t.channelMode = 0;
    t.decoderThreads = false;
    t.raisedReceiveThread = true;
    t.renderStopsFirst = true;
    t.pauseAfterSession = std::chrono::seconds(1);
    t.connectThread = "dvr-pb-connect";
    t.receiveThread = "dvr-pb-receive";
    t.connectedStatus = "Connected";
    t.connectStarted = "#### startSearchThread";
    t.receiveStarting = "start SearchRecvThread";
    t.receiveBegins = "searchRecvProc";
    t.receiveStopping = "###stop SearchRecvThread";
    t.receiveEnds = "End searchRecvThread!\n";
    t.renderStarting = "start SearchRenderThread";
    t.renderStopping = "###stop SearchRenderThread";
    t.describeNotSent = "searchRecvProc - Failed tcpSend - DESCRIBE\n";
    return t;
  }();
  return kPlayback;
}

std::string PlaybackSession::endReason() const {
  std::lock_guard guard(m_reasonLock);
  return m_reason;
}

void PlaybackSession::setReason(const std::string &reason) {
  std::lock_guard guard(m_reasonLock);
  m_reason = reason;
}

void PlaybackSession::sessionStarting() {
  setReason("Success\n");
  for (auto &t : m_frameTime)
    t.store(0);
  for (auto &t : m_playbackTime)
    t.store(0);
  for (auto &s : m_picturesAside)
    s.store(0);
  m_dayMask.store(0);
}

StepFailure PlaybackSession::stepFailure(ConnectStage stage, StepOutcome outcome) const {
  return playbackStepFailure(stage, outcome);
}

void PlaybackSession::noteStepFailure(const char *line, const std::string &address) {
  if (line == nullptr)
    return;
  char reason[512];
  std::snprintf(reason, sizeof reason, line, address.c_str());
  setReason(reason);
}

void PlaybackSession::connectedWaitEnded() { setReason("User Cancel\n"); }

void PlaybackSession::teardownStarting() {
  dvr_log("End of searchCommThread : Error = %s\n", endReason().c_str());
}

void PlaybackSession::teardownDone() {
  {
    std::lock_guard transfer(m_transferLock);
    m_currPlaySpeed.store(kStopped);
  }
  MediaPort *media = m_recorder.mediaPort();
  if (media)
    media->transportChanged(kStopped);
  m_playbackView.setSpeedLabel("Stopped");
  // The frame buffers' memory lives only as long as a playback session.
  if (media)
    media->resetSession();
}

void PlaybackSession::allChannelsPlaying() {
  // The recorder plays nothing until the user asks: pause it.
  searchTransfer(kPaused, 0);
}

} // namespace dvr
