// The connection thread of a playback session: the live connection stages with the playback
// login and failure table, then the render and receive threads, a wait, and the teardown.
#include "playback_core/playback_session.h"

#include "playback_core/playback_steps.h"
#include "protocol/dvr_log.h"
#include "protocol/receive_loop.h"
#include "protocol/thread_priority.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace dvr {

using namespace transport;

PlaybackSession::PlaybackSession(PlaybackView &view, MediaPort *media)
    : LiveSession(view, media), m_playbackView(view) {
  for (int i = 0; i < kMaxChannels; ++i) {
    m_islive[i] = 0;
    m_frameTime[i].store(0);
  }
}

PlaybackSession::~PlaybackSession() {
  // The connection thread tears everything else down on its way out; it must end while this
  // object's overrides still exist.
  stopSearchCommThread();
}

void PlaybackSession::startSearchCommThread() {
  stopSearchCommThread();
  setState(SessionState::Connecting);
  searchCommThread.start("dvr-pb-connect",
                         [this](const WorkerThread &self) { searchCommProc(self); });
  dvr_log("#### startSearchThread");
}

void PlaybackSession::stopSearchCommThread() { searchCommThread.stop(); }

void PlaybackSession::startSearchRecvThread() {
  dvr_log("start SearchRecvThread");
  stopSearchRecvThread();
  searchRecvThread.start("dvr-pb-receive",
                         [this](const WorkerThread &self) { searchRecvProc(self); });
}

void PlaybackSession::stopSearchRecvThread() {
  dvr_log("###stop SearchRecvThread");
  searchRecvThread.stop();
}

std::string PlaybackSession::endReason() const {
  std::lock_guard guard(m_reasonLock);
  return m_reason;
}

void PlaybackSession::setReason(const std::string &reason) {
  std::lock_guard guard(m_reasonLock);
  m_reason = reason;
}

void PlaybackSession::resetSessionState() {
  LiveSession::resetSessionState();
  for (auto &t : m_frameTime)
    t.store(0);
}

StepOutcome PlaybackSession::stepLogin() {
  // A playback channel has no live stream to switch off: the login alone.
  if (GET_PARAMETER(0, ASK_LOGIN) < 0)
    return StepOutcome::SendFailed;
  const StepOutcome o = recvRTSP(0) < 0 ? StepOutcome::ReplyFailed : StepOutcome::Done;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return o;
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

void PlaybackSession::startWorkers(int count) {
  if (m_media) {
    dvr_log("start SearchRenderThread");
    m_media->startRenderThread(count);
  }
  startSearchRecvThread();
  if (count == 1) {
    // No further channel will answer PLAY in the receive loop: pause the recorder and start the
    // keep-alive now, as the last PLAY reply would.
    m_connect_success.store(0);
    searchTransfer(kPaused, 0);
    startTcpSendThread();
    setState(SessionState::AllChannelsPlaying);
  }
}

void PlaybackSession::announceConnected() {
  m_isConnected.store(true);
  m_view.setConnectButton("Disconnect", true, true);
  m_view.setSpinnerRunning(false);
  m_view.alterEntrySetupButton(true);
  m_view.setStatusText("Connected");
  m_playbackView.searchSessionConnected();
  setState(SessionState::Connected);
}

void PlaybackSession::searchCommProc(const WorkerThread &self) {
  setReason("Success\n");
  setState(SessionState::Connecting);
  resetSessionState();
  if (runConnectionSequence(self)) {
    startWorkers(channelCount());
    announceConnected();
    waitWhileHealthy(self);
    setReason("User Cancel\n");
  }
  teardown();
  // A pause before the next session may start; a Disconnect or a closing window does not wait.
  self.sleepFor(std::chrono::seconds(1));
}

void PlaybackSession::teardown() {
  setState(SessionState::TearingDown);
  dvr_log("End of searchCommThread : Error = %s\n", endReason().c_str());
  if (m_media) {
    dvr_log("###stop SearchRenderThread");
    m_media->stopRenderThread();
  }
  stopTcpSendThread();
  stopSearchRecvThread();
  closeAllSockets();
  {
    std::lock_guard transfer(m_transferLock);
    m_currPlaySpeed.store(kStopped);
  }
  if (m_media) {
    m_media->transportChanged(kStopped);
  }
  m_isConnected.store(false);
  m_view.setConnectButton("Connect", true, false);
  m_view.setSpinnerRunning(false);
  m_view.alterEntrySetupButton(false);
  const std::string end = errorString();
  m_view.setStatusText(end.empty() ? "Disconnected" : end);
  m_view.setEntryFieldsEnabled(true);
  m_playbackView.setSpeedLabel("Stopped");
  for (auto &keepalive : m_keepalive) {
    keepalive = tKEEP_ALIVE{};
  }
  // The frame buffers' memory lives only as long as a playback session.
  if (m_media) {
    m_media->resetSession();
  }
  setState(SessionState::Idle);
}

void PlaybackSession::searchRecvProc(const WorkerThread &self) {
  dvr_log("searchRecvProc");
  applyThreadRole(ThreadRole::Receive);
  {
    ReceiveLoop loop(*this, self);
    loop.run();
  }
  dvr_log("End searchRecvThread!\n");
}

} // namespace dvr
