/*
 * Puts a shared connection's state into words: a fixed name for each kind, and a status line that
 * carries a countdown only while a retry waits.
 */
#include "connections/shared_state.h"

#include "wall/reconnect_schedule.h"

namespace dvr {

const char *sharedKindName(SharedKind kind) {
  switch (kind) {
  case SharedKind::Idle:
    return "idle";
  case SharedKind::Connecting:
    return "connecting";
  case SharedKind::Connected:
    return "connected";
  case SharedKind::Reconnecting:
    return "reconnecting";
  case SharedKind::Refused:
    return "refused";
  }
  return "idle";
}

// untilRetry counts only while Reconnecting; 3200 ms left gives 4.
int SharedState::secondsToRetry() const {
  return kind == SharedKind::Reconnecting ? wall::secondsRoundedUp(untilRetry) : 0;
}

std::string sharedStateText(const SharedState &state) {
  if (state.kind == SharedKind::Reconnecting)
    return wall::reconnectCountdownText(state.text, state.untilRetry);
  return state.text;
}

} // namespace dvr
