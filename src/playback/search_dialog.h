#pragma once

#include "live/video_dialog.h"
#include "playback/calendar_parent.h"
#include "playback_core/transport.h"

#include <QIcon>

#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace Ui {
class SearchWindow;
}

namespace dvr {

class CalendaCtrl;
class PlaybackKeys;
class PlaybackSession;

// The content of a playback window: the common tiles, layouts and connection form, a playback
// connection of its own from the hub, and the playback controls in the control column: the month
// calendar, the go-to time (hour, minute, second) and button, the transport label and the five
// transport buttons. A 0.5-s clock shows the played time (UTC) in the status field and keeps the
// calendar on the played day.
//
// Everything here runs on the UI thread; the session's calls (its view port) hop there first.
class SearchDialog final : public VideoDialog, public CalendarParent {
  Q_OBJECT

public:
  explicit SearchDialog(QWidget *parent = nullptr);
  ~SearchDialog() override;

  // Transport buttons and go-to.
  void playButtonPressed();
  void rewButtonPressed();
  void ffButtonPressed();
  void reverseFrameButtonPressed();
  void fowardFrameButtonPressed();
  void goBackButtonPressed();
  // Finds the newest recorded day through the calendar and plays from it (a minute before the
  // recorder's clock when that day is today, else from its start). `now` is the recorder's
  // present (Unix seconds, UTC); the computer's clock stands in for it by default.
  void latestButtonPressed(std::optional<int64_t> now = std::nullopt);
  // A go-to `seconds` after (or, negative, before) the time the playback clock shows: plays from
  // there as go-to does. False, with nothing sent, while no session is connected, before the
  // clock has shown a time, or when the time would leave the recorder's range.
  bool jumpBy(int seconds);
  // The time the playback clock showed last (Unix seconds, UTC); 0 = none yet.
  int32_t shownTime() const { return m_shownTime; }
  // Plays from `t` (recorder seconds) at X1: now when connected, else as soon as the session
  // connects (a wall's "Play Back From 30 s Ago").
  void playFrom(int32_t t);

  // The playback clock, every 0.5 s.
  void timerProc() override;

  // CalendarParent: the calendar's calls.
  void logDate(int32_t month) override;
  void resetSearchControls(bool dayPicked) override;
  void setGoBackEnabled(bool enabled) override;
  void goToSelectedDay() override;
  void latestDayFound(std::optional<int64_t> dayStart) override;

  PlaybackSession &playbackSession();
  CalendaCtrl *calendar() const;
  const Ui::SearchWindow &searchForm() const { return *m_searchUi; }
  // The name of the image the play button shows: "play" or "pause".
  QString playButtonImage() const;

protected:
  // The recorder is asked for the channels now on screen without changing what it plays: pause
  // with no channels, resume with the new group.
  void layoutChanged() override;
  void aboutToConnect() override;
  void aboutToDisconnect() override;

private:
  class ViewPort;
  class Connection;

  void awakeFromNib();
  void wirePlaybackControls();
  void showPlayFace();
  // The play button shows its other image (if the one named "play" is up, the two are exchanged).
  void playButtonShowsOtherImage();
  void press(transport::TransportButton button);
  // The session's calls, on the UI thread.
  void applySpeedLabel(const QString &label);
  void applyTransportButtons(bool rewindAndFastForward, bool frameSteps);
  void applySessionConnected();
  void sessionBecameConnected() override { applySessionConnected(); }
  // After a lost connection came back: plays from `t`, the time on screen when it was lost, and
  // pauses at the first picture.
  void resumeAt(int32_t t);
  // Goes to `t` (recorder seconds) and plays at X1.
  void startPlayingAt(int32_t t);
  // The clock's step of resumeAt: pauses once a picture from there is on screen.
  void pauseWhenResumed(int32_t clock);
  void disableWhileNotConnected();
  QList<QLineEdit *> timeFields() const;
  // Runs `apply` now when on the UI thread, else queues it there: calls made on the UI thread
  // take effect in the order the design gives them.
  template <typename F> void onUiThreadNow(F &&apply);

  std::unique_ptr<Ui::SearchWindow> m_searchUi;
  transport::PlayButtonFace m_playFace;
  QIcon m_playImage;
  QIcon m_pauseImage;
  int32_t m_shownTime = 0;
  int32_t m_playFromOnConnect = 0; // playFrom's time, until the session is connected
  bool m_pauseWhenShown = false;   // a resumed connection plays until its first picture
  int64_t m_latestNow = 0;         // the present the running "Latest" search measures against
  std::unique_ptr<PlaybackKeys> m_keys;
  std::unique_ptr<Connection> m_connection; // the session; ended by reset() before it goes
};

} // namespace dvr
