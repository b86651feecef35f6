#pragma once

#include "media/rgb_picture.h"

#include <array>
#include <mutex>

namespace dvr {

// Hands a channel's pictures from its decoder thread to the render thread. Three pictures: the
// decoder writes the back one, the render thread reads the front one, and publishing or taking
// swaps the middle one in under a short lock. Neither thread ever waits for the other's work, and
// a picture is never read while it is written.
class PictureExchange {
public:
  enum class Taken { Nothing, Picture, Cleared };

  // Decoder thread: the picture to write next.
  RgbPicture &back() { return m_pictures[m_back]; }
  // Decoder thread: the back picture is complete; it replaces any picture not yet taken.
  void publish();
  // Decoder thread: the channel has no picture any more (the no-video rule).
  void clear();

  // Render thread: moves a newly published picture to the front, or reports a clear.
  Taken take();
  // Render thread: the picture taken last.
  RgbPicture &front() { return m_pictures[m_front]; }

  // Only while neither thread runs.
  void reset();

private:
  std::mutex m_lock; // guards m_middle and m_pending; m_back and m_front belong to one thread each
  std::array<RgbPicture, 3> m_pictures;
  int m_back = 0;
  int m_middle = 1;
  int m_front = 2;
  Taken m_pending = Taken::Nothing;
};

} // namespace dvr
