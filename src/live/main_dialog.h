#pragma once

#include "live/ptz_button.h"
#include "live/video_dialog.h"
#include "protocol/settings.h"

#include <array>
#include <bitset>
#include <map>
#include <memory>

class QAction;

namespace dvr {

class LiveKeys;
class SoundControls;

// The content of a live window: the common tiles, layouts and connection form, a live connection
// of its own from the hub, the PTZ buttons that steer the selected camera, the keyboard and the
// group tour, and the recorder's clock in the status field once connected.
class Main_Dialog final : public VideoDialog, public PtzTarget {
  Q_OBJECT

public:
  explicit Main_Dialog(QWidget *parent = nullptr);
  ~Main_Dialog() override;

  // Stops a camera that keys still move, then ends the session.
  void reset() override;
  // The recorder's clock, once a second.
  void timerProc() override;

  // PtzTarget
  int getSelectChannel() const override { return selectedChannel(); }
  int ptzControl(int channel, int cmd, int preset) override;
  PTZButton *ptzButton(int index) const { return m_ptz[static_cast<size_t>(index)]; }

  // The tile menu's "Alarm Output" (for the ID "admin" only): switches the recorder's alarm
  // output of the tile's channel and shows the state last sent to this recorder. False when the
  // session could not take it.
  bool switchAlarmOutput(int channel, bool on);
  bool alarmOutputSent(int channel) const;
  // The speaker button and volume slider of the selected channel's sound.
  SoundControls &sound() const { return *m_sound; }
  QAction *alarmOutputAction(int channel) const {
    return m_alarmActions[static_cast<size_t>(channel)];
  }

protected:
  // The channels now on screen stream live.
  void layoutChanged() override;

private:
  class Connection;

  void setUpPtzButtons();
  void setUpAlarmOutputs();
  void updateAlarmOutputAction(int channel);

  std::array<PTZButton *, kPtzButtonCount> m_ptz{};
  std::array<QAction *, 16> m_alarmActions{};
  // The alarm-output states sent from this window, per recorder ("ID@ADDRESS:PORT").
  std::map<QString, std::bitset<16>> m_alarmSent;
  std::unique_ptr<Connection> m_connection; // the session; ended by reset() before it goes
  std::unique_ptr<LiveKeys> m_keys;
  SoundControls *m_sound = nullptr; // deleted before the connection, whose sound it plays
};

} // namespace dvr
