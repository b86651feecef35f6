#pragma once

namespace dvr {

class TileSink;

// How a session's picture path reaches the tiles of its window. The Qt window implements it;
// dvr-cli and the tests implement it without any window. Every call may come from any thread.
// (The connection's state reaches the window through the session's status notification.)
class SessionView {
public:
  virtual ~SessionView() = default;

  // The tile of a channel (getView:), or nullptr when the window shows none for it.
  virtual TileSink *getView(int channel) = 0;
  // The channel selected in the window (0 to 15).
  virtual int selectedChannel() const = 0;
};

} // namespace dvr
