/*
 * Computes retry times from a count of failures in a row and a small state machine. The owner
 * calls start(), reports each outcome directly or through sessionEnded(), polls due(), and calls
 * retryStarted() before the new attempt. failed() is where m_next is set, and the getters use
 * m_next only in the Waiting state. The clock and the random source are passed in, so the times
 * follow from them alone.
 */
#include "wall/reconnect_schedule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace dvr::wall {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::array<seconds, 5> kFirstDelays{seconds(1), seconds(2), seconds(4), seconds(8),
                                              seconds(16)};
constexpr seconds kSteadyDelay{30};

} // namespace

ReconnectSchedule::Random ReconnectSchedule::defaultRandom() {
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  // The engine is shared because copying a std::function copies its target: copies of the result
  // go on drawing from one sequence instead of each repeating the same numbers.
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

ReconnectSchedule::ReconnectSchedule(Clock now, Random random)
    : m_now(std::move(now)), m_random(std::move(random)) {}

milliseconds ReconnectSchedule::baseDelay(int failures) {
  if (failures < 1)
    return milliseconds(0);
  // One failure uses index 0 (1 s), five use index 4 (16 s), and a sixth falls through to the
  // steady delay.
  if (failures <= static_cast<int>(kFirstDelays.size()))
    return kFirstDelays[static_cast<size_t>(failures - 1)];
  return kSteadyDelay;
}

void ReconnectSchedule::start() {
  m_state = State::Attempting;
  m_failures = 0;
}

void ReconnectSchedule::retryStarted() {
  // Only a waiting schedule moves on, so a late timer cannot revive one that was refused or
  // stopped.
  if (m_state == State::Waiting)
    m_state = State::Attempting;
}

void ReconnectSchedule::connected() {
  m_state = State::Idle;
  m_failures = 0;
}

void ReconnectSchedule::failed() {
  if (m_state != State::Idle && m_state != State::Attempting)
    return;
  // Capped so that a recorder that stays away for years cannot overflow the count.
  m_failures = std::min(m_failures + 1, static_cast<int>(kFirstDelays.size()) + 1);
  // A random source that strays outside [0, 1) must not stretch the delay past its bounds.
  const double draw = std::clamp(m_random(), 0.0, 1.0);
  // Maps the draw linearly onto 0.8 to 1.2: a draw of 0.25 gives 0.9, so a base delay of 4 s
  // becomes 3.6 s.
  const double factor = 1.0 - kJitter + 2.0 * kJitter * draw;
  const auto delay =
      milliseconds(std::llround(static_cast<double>(baseDelay(m_failures).count()) * factor));
  m_next = m_now() + delay;
  m_state = State::Waiting;
}

void ReconnectSchedule::refused() { m_state = State::Refused; }

void ReconnectSchedule::stop() { m_state = State::Stopped; }

void ReconnectSchedule::sessionEnded(SessionEnd end) {
  switch (end) {
  case SessionEnd::Stopped:
    stop();
    break;
  case SessionEnd::Refused:
    refused();
    break;
  case SessionEnd::Failed:
  case SessionEnd::Lost:
    failed();
    break;
  case SessionEnd::None:
    break;
  }
}

bool ReconnectSchedule::due() const { return m_state == State::Waiting && m_now() >= m_next; }

std::optional<ReconnectSchedule::TimePoint> ReconnectSchedule::nextAttempt() const {
  if (m_state != State::Waiting)
    return std::nullopt;
  return m_next;
}

milliseconds ReconnectSchedule::timeLeft() const {
  if (m_state != State::Waiting)
    return milliseconds(0);
  // Rounded up to the millisecond, so that a wait of a few microseconds is not shown as none.
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(m_next - m_now()));
}

int ReconnectSchedule::secondsLeft() const { return secondsRoundedUp(timeLeft()); }

int secondsRoundedUp(milliseconds time) {
  if (time <= milliseconds(0))
    return 0;
  return static_cast<int>(std::chrono::ceil<seconds>(time).count());
}

std::string reconnectCountdownText(std::string_view endText, milliseconds left) {
  std::string text(endText);
  text += " - reconnecting";
  if (const int secs = secondsRoundedUp(left); secs > 0)
    text += " in " + std::to_string(secs) + " s";
  return text;
}

} // namespace dvr::wall
