#pragma once

#include <chrono>
#include <string>

namespace dvr {

// Where a recorder's shared connection stands, as a wall's side panel and dvr-cli show it.
enum class SharedKind {
  Idle,         // no shared connection (or one its holder stopped)
  Connecting,   // the first session or a retry is being set up
  Connected,    // the session runs
  Reconnecting, // lost or failed; the next try waits for its time
  Refused,      // the recorder refused the login or is of another make: no more tries
};

// "idle", "connecting", "connected", "reconnecting", "refused".
const char *sharedKindName(SharedKind kind);

struct SharedState {
  SharedKind kind = SharedKind::Idle;
  // The session's status text; while a retry waits, the text of the end being retried
  // ("Disconnected", "Connection Failed"); after a refusal, the refusal's text.
  std::string text = "Not Connected";
  // While reconnecting: the time until the next try.
  std::chrono::milliseconds untilRetry{0};
  // Times the connection came back by itself after it was lost or a try failed.
  int reconnects = 0;
  // Ends in a row since it was last connected (a loss, each failed try; the count stops growing
  // at the steady delay's step).
  int failures = 0;
  // The recorder's channel count, as its last connected session told it (0 before any).
  int channelCount = 0;

  // The countdown in whole seconds, rounded up (0 when no try waits).
  int secondsToRetry() const;
};

// The state as one line of text: "Disconnected - reconnecting in 4 s" while a retry waits, else
// the status text.
std::string sharedStateText(const SharedState &state);

} // namespace dvr
