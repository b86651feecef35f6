#pragma once

#include <string>

namespace dvr {

class TileSink;

// How a session reaches its window. The Qt dialog implements it with hops to the UI thread;
// dvr-cli and the tests implement it without any window. Every call may come from any thread.
class SessionView {
public:
  virtual ~SessionView() = default;

  virtual void setStatusText(const std::string &text) = 0;
  // The connect button: its title ("Connect"/"Disconnect"), whether it is enabled and highlighted.
  virtual void setConnectButton(const std::string &title, bool enabled, bool highlighted) = 0;
  virtual void setSpinnerRunning(bool running) = 0;
  virtual void setEntryFieldsEnabled(bool enabled) = 0;
  // The site-entry / remote-setup button follows the connected state.
  virtual void alterEntrySetupButton(bool connected) = 0;
  // The tile of a channel (getView:), or nullptr when the window shows none for it.
  virtual TileSink *getView(int channel) = 0;
  // The channel selected in the window (0 to 15).
  virtual int selectedChannel() const = 0;
};

} // namespace dvr
