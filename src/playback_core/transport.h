#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The transport state machine of playback: the state codes (`currPlaySpeed`, which is also the
// `cmd` byte of a search transfer), their labels, the buttons each state enables, what each of
// the five transport buttons asks for from each state, and the direction the playback clock
// follows. Pure: no sockets, no threads, no widgets. The session, the playback window and dvr-cli
// all decide through these functions.
namespace dvr::transport {

enum PlaySpeed : int32_t {
  kStopped = 0,
  kPlayX1 = 1,
  kRewX1 = 2,
  kFfX1 = 3,
  kFrameForward = 4,
  kFrameBack = 5,
  kRewX2 = 8,
  kRewX4 = 9,
  kRewX8 = 10,
  kFfX2 = 11,
  kFfX4 = 12,
  kFfX8 = 13,
  kRewX16 = 14,
  kFfX16 = 15,
  kPaused = 16,
  kRewX32 = 17, // has a label, but no control asks for it
};

enum class TransportButton { Play, Rewind, FastForward, FrameBack, FrameForward };

// How the playback clock reads the channels' times in a state: the furthest time in the
// direction of play, or the first channel's time while nothing moves.
enum class ClockDirection { Still, Forward, Reverse };

// What a state shows: its label (none for the frame steps, which leave the label as it was) and
// the buttons a command of that state enables.
struct TransportControls {
  std::optional<std::string_view> label;
  bool rewindAndFastForward = false;
  bool frameSteps = false;
  bool operator==(const TransportControls &) const = default;
};

// Whether `code` is one of the sixteen states above.
bool isKnownCode(int32_t code);
// Label and button enabling of a state. Unknown codes keep the label and disable everything.
TransportControls controlsFor(int32_t code);
ClockDirection clockDirection(int32_t code);
// How fast the recorder plays in a state: recorder seconds per second, negative backwards (a
// frame step counts as one); 0 while stopped, paused, and for unknown codes.
int playRate(int32_t code);
// Whether pictures are shown in this state (everything but Stopped and Paused; frame steps show
// the frame the recorder sends for them).
bool transportMoves(int32_t code);

// The state a button press asks for from state `from`; nullopt when the press sends nothing.
std::optional<int32_t> codeAfterPress(TransportButton button, int32_t from);

// The command byte sent for `code` while the transport is in `current`: a go-to (code 1) during
// normal playback is sent as 0, so the recorder jumps without restarting its playback.
uint8_t commandByte(int32_t code, int32_t current);

// The presses of play, rewind and fast forward that take the transport from `from` to `target`,
// fewest first; empty when it is already there, nullopt when no presses reach it (Stopped, the
// frame steps and X32 are no press targets).
std::optional<std::vector<TransportButton>> pressesToReach(int32_t target, int32_t from);

// The play button's two images. One of them is named "play". Pressing play always exchanges
// them; "showing the other image" exchanges them only while the play image is up.
class PlayButtonFace {
public:
  bool showsPlayImage() const { return m_showsPlay; }
  void exchange() { m_showsPlay = !m_showsPlay; }
  void showOtherImage() {
    if (m_showsPlay)
      m_showsPlay = false;
  }

private:
  bool m_showsPlay = true;
};

} // namespace dvr::transport
