#pragma once

#include "live/bitmask.h"
#include "live/group_tour.h"
#include "live/live_view_state.h"
#include "live/split_controller.h"
#include "live/split_layout.h"
#include "protocol/session_state.h"
#include "protocol/session_view.h"

#include <QByteArray>
#include <QImage>
#include <QMargins>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class Window;
}

namespace dvr {

class AutoReconnect;
class SessionStatusRelay;
class RecorderSession;
class StreamStats;
class VideoCIView;

// What the live and the playback window are both made of: sixteen tiles in the split layouts
// with their groups, selection and tour, the connection form (the entry fields, the Connect
// button with its spinner, the site-list / remote-setup button) and the status field, which one
// function fills from the session's status. Each window brings its session (a connection of its
// own from the hub) and its control panel; the dialog is the session's view: every call from the
// session hops to the UI thread.
class VideoDialog : public QWidget, public SessionView, public SplitController {
  Q_OBJECT

public:
  // A window's session with its picture path, as the common parts see it.
  class DialogSession {
  public:
    virtual ~DialogSession() = default;
    virtual RecorderSession &session() = 0;
    // The picture path's figures, and how many channels it draws.
    virtual StreamStats &streamStats() = 0;
    virtual int pictureChannelCount() const = 0;
  };

  ~VideoDialog() override;

  // Ends the session and stops the clock; the window is going away.
  virtual void reset();

  // Connect / Disconnect (the connect button, or Enter in the password field): the same flow in
  // every window.
  void connectButtonPressed();
  void disconnectButtonPressed();

  // Trying a lost connection again by itself (on by default): the status field and the tiles
  // count down to the next try. Turning it off ends a countdown that runs.
  void setAutoReconnect(bool on);
  bool autoReconnect() const;
  // A lost connection waits for its next try.
  bool isWaitingToReconnect() const;
  void searchButtonPressed();
  // The status field's clock, at the window's interval.
  virtual void timerProc() {}

  // The entry fields, for the start-up options and the site list; a value not given is left.
  void setEntryFields(const std::optional<std::string> &address, std::optional<int> port,
                      const std::optional<std::string> &id,
                      const std::optional<std::string> &password);

  // The site list's choice (setConnInfo::::): fills the four entry fields as given, unless a
  // session is running or being set up, or a lost one waits to be tried again.
  void setConnInfo(const QString &ipDns, const QString &port, const QString &id,
                   const QString &pwd);
  // The site-list / remote-setup button: tells the application shell which of the two it is.
  void entryButtonPressed() { emit entryAndSetupRequested(m_entryShowsSetup); }
  bool entryButtonShowsRemoteSetup() const { return m_entryShowsSetup; }

  // The recorder of the last Connect ("ID@ADDRESS:PORT", empty before any) and the state of its
  // connection ("Not Connected", "Connecting...", "Connected", the end and failure texts), for
  // the window's title.
  const QString &recorderName() const { return m_recorderName; }
  const QString &connectionState() const { return m_connectionState; }

  // What the window remembers across runs, and the way back to it. Applying a state changes the
  // layout, group, selection, entry fields (not the password) and tour; connecting and the
  // window's geometry are its caller's.
  LiveViewState viewState() const;
  void applyViewState(const LiveViewState &state);

  // The video area alone on the whole screen, or back.
  void setVideoFullScreen(bool on);
  bool isVideoFullScreen() const { return m_videoFullScreen; }

  // Layout buttons.
  void split1ButtonPressed() { setSplitMode(1, 0, 0); }
  void split4ButtonPressed() { setSplitMode(4, 0, 0); }
  void split9ButtonPressed() { setSplitMode(9, 0, 0); }
  void split10ButtonPressed() { setSplitMode(10, 0, 0); }
  void split16ButtonPressed() { setSplitMode(16, 0, 0); }

  // Pages the shown layout to `group` of its groups, group 0 included (Page Up / Page Down); a
  // group the layout does not have changes nothing.
  void showGroup(int group);

  // The group tour: every `seconds` the shown layout pages to its next group that holds one of
  // the recorder's channels, as a press of the layout's button would; 0 stops it. Any layout
  // change by the user (button, key, double click) stops it as well.
  void setTour(int seconds);
  bool isTourRunning() const { return m_tour.running(); }
  int tourSeconds() const { return static_cast<int>(m_tour.interval().count()); }
  // The tour's clock, and the step its timer runs; tests turn a clock of their own.
  void setTourClock(std::function<GroupTour::Clock::time_point()> clock);
  void tourTick();
  // The recorder's channel count once a session has reported it, else 16.
  int channelCount() const { return m_channelCount; }

  // SplitController
  void setSelectChannel(int channel) override;
  int getSplitMode() const override { return m_split.splitMode; }
  int getPrevSplitMode() const override { return m_split.prevSplitMode; }
  int getGroupCount() const override { return m_split.groupCount; }
  int getPrevGroupCount() const override { return m_split.prevGroupCount; }
  void setPrevGroupCount(int group) override { m_split.prevGroupCount = group; }
  bool setSplitMode(int mode, int channel, int group) override;

  // SessionView, from any thread.
  TileSink *getView(int channel) override;
  int selectedChannel() const override { return m_selCh.load(); }

  // The tile of a channel as a widget (nullptr outside 0..15).
  VideoCIView *tile(int channel) const;
  RecorderSession &session();
  StreamStats &streamStats();
  int pictureChannelCount() const;
  const Ui::Window &form() const { return *ui; }
  int getPrevSelectChannel() const { return m_prevSelCh; }
  const Bitmask &displayChannelMask() const { return m_displayChannelMask; }

signals:
  // The site-list / remote-setup button was pressed; `connected` says which of the two it is.
  void entryAndSetupRequested(bool connected);
  void videoFullScreenChanged(bool on);
  void connectionStateChanged();
  void tourChanged(bool running);
  // The window is going away: its session is about to be torn down (its figures are still there).
  void sessionEnding();

protected:
  explicit VideoDialog(QWidget *parent);

  // The window's session, which the window makes once this dialog is built (the dialog is its
  // view) and owns: attached before anything else uses it, detached (after reset()) before it
  // goes. Attaching fills the session's inputs with the default recorder.
  void attachSession(DialogSession &session);
  void detachSession();

  // The layout, group or selection shown changed: the window asks its session for the channels
  // now on screen.
  virtual void layoutChanged() {}
  // What a window adds to Connect (before its session starts) and to Disconnect (before its
  // session is torn down).
  virtual void aboutToConnect() {}
  virtual void aboutToDisconnect() {}
  // The session being made or running came from trying a lost connection again, not from the
  // user's Connect.
  bool connectionIsRetry() const;
  // Whether the window shows a connected session (the status field is the window's clock then),
  // and the layout shown.
  bool showsConnected() const { return !m_reset && m_showsConnected; }
  const split::State &currentSplit() const { return m_split; }

  // The one function that shows the session's status in the widgets: the status field, the
  // Connect button and its spinner, the entry fields and the site-list / remote-setup button
  // (UI thread). A status older than one already shown changes nothing.
  void applySessionStatus(const SessionStatus &status);
  // What a dialog with another kind of session adds: the session has just become connected, or
  // has just ended (UI thread).
  virtual void sessionBecameConnected() {}
  virtual void sessionEnded() {}

  // The clock's timer (timerProc); a dialog with another clock sets its own interval.
  QTimer &clockTimer() { return m_timer; }

  void showEvent(QShowEvent *event) override;

private:
  void awakeFromNib();
  void startTimer();
  void wireControls();
  // Frames the visible tiles for the box's current size and moves the red frame along.
  void layoutTiles();
  void drawSelStroke();
  // Hides, places and frames the tiles of a layout change, then asks for the channels shown.
  void applyLayoutChange(const split::Change &change, int mode);
  void logViewBox() const;
  void setConnectionState(const QString &state);
  // The end of a session as the widgets show it: Connect, the entry fields open, `text` in the
  // status field.
  void showEnded(const QString &text);
  // While a lost connection waits for its next try: the countdown in the status field and on the
  // tiles, Disconnect to stop it. An empty text: the retries ended.
  void showCountdown(const QString &text);
  // Starts the next try with the inputs of the last Connect.
  void retryConnection();
  void setEntryFieldsEnabled(bool enabled);
  // An address or port no recorder can have: the reason becomes the field's tooltip.
  void showInputProblems();
  // The site-entry / remote-setup button follows the connected state.
  void alterEntrySetupButton(bool connected);
  void wireTour();
  void armTourTimer();

  std::unique_ptr<Ui::Window> ui;
  DialogSession *m_live = nullptr; // the window's, between attach and detach
  std::unique_ptr<AutoReconnect> m_reconnect;
  // The fields as the last Connect read them: a retry uses them again (a dynamic-DNS name is
  // looked up anew, the recorder may have a new address).
  struct ConnectInputs {
    std::string address;
    int port = 0;
    std::string id;
    std::string password;
  };
  ConnectInputs m_lastInputs;
  QString m_lastEndText;                       // the status text of the session's end
  std::unique_ptr<SessionStatusRelay> m_relay; // the session's status, on the UI thread
  uint64_t m_appliedSequence = 0;              // of the last status shown
  bool m_showsConnected = false;
  std::array<VideoCIView *, split::kTiles> m_tiles{};
  std::array<int, split::kTiles> m_slotOf{}; // slot of each tile in the current layout, -1 hidden
  split::State m_split;
  std::atomic<int> m_selCh{0};
  int m_prevSelCh = 0;
  Bitmask m_displayChannelMask;
  QImage _logo;
  QTimer m_timer;
  GroupTour m_tour;
  QTimer m_tourTimer;
  std::function<GroupTour::Clock::time_point()> m_tourClock = GroupTour::Clock::now;
  bool m_tourPaging = false; // the tour itself is changing the group
  int m_channelCount = split::kTiles;
  QString m_recorderName;
  QString m_connectionState;
  bool m_entryShowsSetup = false;
  bool m_videoFullScreen = false;
  QMargins m_windowMargins;    // of the window's layout, while full screen takes them away
  QByteArray m_windowGeometry; // of the window before full screen, to come back to
  bool m_minimumSizeSet = false;
  bool m_reset = false;
};

} // namespace dvr
