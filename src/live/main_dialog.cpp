#include "live/main_dialog.h"

#include "live/live_keys.h"
#include "live/recorder_clock.h"
#include "live/session_status_relay.h"
#include "live/video_ci_view.h"
#include "live/window_title.h"
#include "media/live_session_owner.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "protocol/settings.h"
#include "ui_Window.h"

#include <QScreen>

#include <cstring>

// The logo is compiled into this library; a static library's resources must be registered by
// hand, and only outside any namespace.
static void initLogoResource() { Q_INIT_RESOURCE(dvr_client); }

namespace dvr {

namespace {

// The live dialog's session: a live session with its picture path.
class LiveDialogSession final : public Main_Dialog::DialogSession {
public:
  explicit LiveDialogSession(SessionView &view) : m_owner(view) {}
  RecorderSession &session() override { return m_owner.session().recorder(); }
  int32_t recorderTime() const override { return m_owner.session().recorderTime(); }
  bool streamsLive() const override { return true; }
  StreamStats &streamStats() override { return m_owner.pipeline().streamStats(); }
  int pictureChannelCount() const override { return m_owner.pipeline().channelCount(); }

private:
  LiveSessionOwner m_owner;
};

} // namespace

Main_Dialog::Main_Dialog(QWidget *parent)
    : Main_Dialog(
          [](Main_Dialog &dlg) -> std::unique_ptr<DialogSession> {
            return std::make_unique<LiveDialogSession>(static_cast<SessionView &>(dlg));
          },
          parent) {
  // Live video only: the keyboard that pages and steers cameras, and the group tour. A dialog
  // with another kind of session has keys of its own.
  m_keys = std::make_unique<LiveKeys>(*this);
  ui->m_tourButton->setVisible(true);
  ui->m_tourInterval->setVisible(true);
}

Main_Dialog::Main_Dialog(const MakeSession &make, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::Window>()) {
  dvr_log("initWithFrame");
  initLogoResource();
  ui->setupUi(this);
  m_live = make(*this);
  m_relay = std::make_unique<SessionStatusRelay>(session());
  connect(m_relay.get(), &SessionStatusRelay::statusChanged, this,
          &Main_Dialog::applySessionStatus);
  awakeFromNib();
  ui->m_tourButton->setVisible(false);
  ui->m_tourInterval->setVisible(false);
}

Main_Dialog::~Main_Dialog() {
  dvr_log("dialog dealloc");
  // The session's threads call into this dialog and its picture path: they end first.
  reset();
  m_relay.reset();
  m_live.reset();
}

RecorderSession &Main_Dialog::session() { return m_live->session(); }
StreamStats &Main_Dialog::streamStats() { return m_live->streamStats(); }
int Main_Dialog::pictureChannelCount() const { return m_live->pictureChannelCount(); }

void Main_Dialog::awakeFromNib() {
  dvr_log("awakeFromNib");
  for (int i = 0; i < split::kTiles; ++i)
    m_displayChannelMask.setBit(true, i);
  m_selCh.store(0);
  m_prevSelCh = 0;
  m_split = split::State{};
  ui->m_textField_Time->setText("Not Connected");
  m_connectionState = "Not Connected";

  m_ptz = {ui->m_ptzLeft,    ui->m_ptzUp,       ui->m_ptzRight,    ui->m_ptzDown,
           ui->m_ptzLeftUp,  ui->m_ptzRightUp,  ui->m_ptzLeftDown, ui->m_ptzRightDown,
           ui->m_ptzFocusIn, ui->m_ptzFocusOut, ui->m_ptzZoomIn,   ui->m_ptzZoomOut};
  const Settings &s = settings();
  for (int i = 0; i < kPtzButtonCount; ++i) {
    PTZButton *b = m_ptz[static_cast<size_t>(i)];
    b->setParentDialog(this);
    b->setTag(s.ptzCodes[static_cast<size_t>(i)]);
    b->setToolTip(b->toolTip() + QString(" (code %1)").arg(s.ptzCodes[static_cast<size_t>(i)]));
  }

  _logo = QImage(":/orvana.bmp", "BMP");
  m_tiles = {ui->m_imageView1,  ui->m_imageView2,  ui->m_imageView3,  ui->m_imageView4,
             ui->m_imageView5,  ui->m_imageView6,  ui->m_imageView7,  ui->m_imageView8,
             ui->m_imageView9,  ui->m_imageView10, ui->m_imageView11, ui->m_imageView12,
             ui->m_imageView13, ui->m_imageView14, ui->m_imageView15, ui->m_imageView16};
  for (int i = 0; i < split::kTiles; ++i) {
    VideoCIView *t = m_tiles[static_cast<size_t>(i)];
    t->setParentDialog(this);
    t->init(i, _logo);
    t->setStats(&streamStats());
    m_slotOf[static_cast<size_t>(i)] = i; // the 16-tile layout
    connect(t, &VideoCIView::statisticsOnAllTiles, this, [this](bool on) {
      for (VideoCIView *each : m_tiles)
        each->setStatisticsShown(on);
    });
  }

  // Direction buttons point left and are turned into place (degrees, counter-clockwise).
  const std::pair<PTZButton *, double> turns[] = {{ui->m_ptzLeft, 0},    {ui->m_ptzLeftUp, -45},
                                                  {ui->m_ptzUp, -90},    {ui->m_ptzRightUp, -135},
                                                  {ui->m_ptzRight, 180}, {ui->m_ptzRightDown, -225},
                                                  {ui->m_ptzDown, -270}, {ui->m_ptzLeftDown, -315}};
  for (const auto &[button, degrees] : turns) {
    button->setArrow(true);
    button->setRotation(degrees);
  }

  // The fields start with the default recorder; a Connect copies whatever they hold then.
  ui->m_textField_IPDNS->setText(QString::fromStdString(s.defaultAddress));
  ui->m_textField_Port->setText(QString::number(s.defaultPort));
  ui->m_textField_ID->setText(QString::fromStdString(s.defaultId));
  ui->m_textField_Pwd->setText(QString::fromStdString(s.defaultPassword));
  session().setInputs(s.defaultAddress, s.defaultPort, s.defaultId, s.defaultPassword);
  ui->m_connPI->setVisible(false);

  wireControls();
  wireTour();
  startTimer();
  layoutTiles();
}

void Main_Dialog::wireControls() {
  connect(ui->m_connectButton, &QPushButton::clicked, this, &Main_Dialog::connectButtonPressed);
  connect(ui->m_textField_Pwd, &QLineEdit::returnPressed, this, [this] {
    // Enter in the password field connects, as long as Connect could be pressed.
    if (ui->m_connectButton->isEnabled() && !session().status().active())
      connectButtonPressed();
  });
  connect(ui->m_searchButton, &QPushButton::clicked, this, &Main_Dialog::searchButtonPressed);
  connect(ui->m_entryAndSetupButton, &QPushButton::clicked, this, &Main_Dialog::entryButtonPressed);
  connect(ui->m_split_1, &QPushButton::clicked, this, &Main_Dialog::split1ButtonPressed);
  connect(ui->m_split_4, &QPushButton::clicked, this, &Main_Dialog::split4ButtonPressed);
  connect(ui->m_split_9, &QPushButton::clicked, this, &Main_Dialog::split9ButtonPressed);
  connect(ui->m_split_10, &QPushButton::clicked, this, &Main_Dialog::split10ButtonPressed);
  connect(ui->m_split_16, &QPushButton::clicked, this, &Main_Dialog::split16ButtonPressed);
  connect(ui->m_fullScreenButton, &QPushButton::clicked, this,
          [this] { setVideoFullScreen(!m_videoFullScreen); });
  connect(ui->m_viewBox, &VideoBox::resized, this, &Main_Dialog::layoutTiles);
  // A click on the video (a tile passes it up) takes the keyboard from the entry fields, so that
  // the keys work there. The box, not a tile, holds it: a layout change hides tiles, and focus
  // leaving a hidden tile would land in a text field.
  ui->m_viewBox->setFocusPolicy(Qt::ClickFocus);
}

void Main_Dialog::startTimer() {
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, &Main_Dialog::timerProc, Qt::UniqueConnection);
  m_timer.start();
}

void Main_Dialog::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!m_minimumSizeSet && window() != nullptr) {
    // The window cannot be made smaller than it opens: the layouts are designed for that size.
    m_minimumSizeSet = true;
    window()->setMinimumSize(window()->size());
  }
}

void Main_Dialog::setVideoFullScreen(bool on) {
  if (on && !m_videoFullScreen)
    m_windowMargins = ui->windowLayout->contentsMargins();
  m_videoFullScreen = on;
  ui->m_controlPanel->setVisible(!on);
  // The video alone, edge to edge.
  ui->windowLayout->setContentsMargins(on ? QMargins() : m_windowMargins);
  QWidget *w = window();
  if (on) {
    w->showFullScreen();
    // Without a window manager (a bare X server, a kiosk) nobody resizes the window for us.
    if (const QScreen *screen = w->screen())
      w->setGeometry(screen->geometry());
  } else {
    w->showNormal();
  }
  emit videoFullScreenChanged(on);
}

void Main_Dialog::setEntryFields(const std::optional<std::string> &address, std::optional<int> port,
                                 const std::optional<std::string> &id,
                                 const std::optional<std::string> &password) {
  if (address)
    ui->m_textField_IPDNS->setText(QString::fromStdString(*address));
  if (port)
    ui->m_textField_Port->setText(QString::number(*port));
  if (id)
    ui->m_textField_ID->setText(QString::fromStdString(*id));
  if (password)
    ui->m_textField_Pwd->setText(QString::fromStdString(*password));
}

void Main_Dialog::setConnInfo(const QString &ipDns, const QString &port, const QString &id,
                              const QString &pwd) {
  if (session().status().active())
    return;
  ui->m_textField_IPDNS->setText(ipDns);
  ui->m_textField_Port->setText(port);
  ui->m_textField_ID->setText(id);
  ui->m_textField_Pwd->setText(pwd);
  update();
}

void Main_Dialog::connectButtonPressed() {
  dvr_log("connectButtonPressed");
  if (session().status().active()) {
    // Returns once the session has been torn down; its end is what the window shows then.
    session().stopTcpCommThread();
    applySessionStatus(session().status());
    return;
  }
  dvr_log("set connect");
  // The fields hold at most 259 characters; the session cuts their UTF-8 bytes to 259 as well.
  session().setInputs(ui->m_textField_IPDNS->text().toStdString(),
                      leadingInteger(ui->m_textField_Port->text().toStdString()),
                      ui->m_textField_ID->text().toStdString(),
                      ui->m_textField_Pwd->text().toStdString());
  // Read before the connection thread starts: a dynamic-DNS lookup rewrites the address.
  m_recorderName =
      QString("%1@%2:%3")
          .arg(QString::fromStdString(session().id()), QString::fromStdString(session().address()))
          .arg(session().port());
  session().startTcpCommThread();
  applySessionStatus(session().status());
}

void Main_Dialog::disconnectButtonPressed() {
  dvr_log("disconnectButtonPressed");
  session().stopTcpCommThread();
}

void Main_Dialog::searchButtonPressed() { dvr_log("searchButtonPressed"); }

void Main_Dialog::timerProc() {
  if (m_reset || !m_showsConnected)
    return;
  const int32_t t = m_live->recorderTime();
  if (t <= 0)
    return; // "Receiving DVR Time..." stays until the first sender report
  ui->m_textField_Time->setText(QString::fromStdString(formatRecorderClock(t)));
}

void Main_Dialog::reset() {
  if (m_reset)
    return;
  dvr_log("dialog reset");
  m_reset = true;
  emit sessionEnding();
  m_timer.stop();
  m_tourTimer.stop();
  if (m_keys)
    m_keys->releaseAll(); // a camera moved by a held key stops before the session ends
  session().stopTcpCommThread();
  for (VideoCIView *t : m_tiles) {
    if (t != nullptr)
      t->hide();
  }
}

int Main_Dialog::ptzControl(int channel, int cmd, int preset) {
  // Queued to the session's sending: a press never waits on the network.
  return session().queuePtzControl(channel, cmd, preset) ? 0 : -1;
}

// ---- The session's status, on the UI thread ----

void Main_Dialog::applySessionStatus(const SessionStatus &status) {
  if (status.sequence <= m_appliedSequence)
    return;
  m_appliedSequence = status.sequence;
  QPushButton *button = ui->m_connectButton;
  switch (status.state) {
  case SessionState::Connecting:
    button->setText("Connecting...");
    button->setEnabled(false);
    button->setDefault(false);
    ui->m_connPI->setVisible(true);
    ui->m_textField_Time->setText(QString::fromStdString(status.text));
    setEntryFieldsEnabled(false);
    break;
  case SessionState::Connected:
  case SessionState::AllChannelsPlaying:
    if (m_showsConnected)
      break; // the clock has the status field now
    m_showsConnected = true;
    // The handshake has stored the login reply before the session is connected.
    m_channelCount = session().channelCount();
    button->setText("Disconnect");
    button->setEnabled(true);
    button->setDefault(true);
    ui->m_connPI->setVisible(false);
    ui->m_textField_Time->setText(QString::fromStdString(status.text));
    alterEntrySetupButton(true);
    sessionBecameConnected();
    break;
  case SessionState::TearingDown:
    return; // the window shows the session until it has ended
  case SessionState::Idle:
    if (status.end == SessionEnd::None)
      return; // no session yet: the window shows its start
    m_showsConnected = false;
    button->setText("Connect");
    button->setEnabled(true);
    button->setDefault(false);
    ui->m_connPI->setVisible(false);
    ui->m_textField_Time->setText(QString::fromStdString(status.text));
    alterEntrySetupButton(false);
    setEntryFieldsEnabled(true);
    sessionEnded();
    break;
  }
  setConnectionState(titleStateFor(status));
}

void Main_Dialog::setConnectionState(const QString &state) {
  if (state == m_connectionState)
    return;
  m_connectionState = state;
  emit connectionStateChanged();
}

void Main_Dialog::setEntryFieldsEnabled(bool enabled) {
  for (QLineEdit *f :
       {ui->m_textField_IPDNS, ui->m_textField_Port, ui->m_textField_ID, ui->m_textField_Pwd}) {
    f->setEnabled(enabled);
  }
}

void Main_Dialog::alterEntrySetupButton(bool connected) {
  m_entryShowsSetup = connected;
  ui->m_entryAndSetupButton->setText(connected ? "Remote Setup" : "Site List");
  ui->m_entryAndSetupButton->setToolTip(connected ? "Open the recorder's web setup page"
                                                  : "Pick a recorder from the site list");
}

TileSink *Main_Dialog::getView(int channel) { return tile(channel); }

VideoCIView *Main_Dialog::tile(int channel) const {
  if (channel < 0 || channel >= split::kTiles)
    return nullptr;
  return m_tiles[static_cast<size_t>(channel)];
}

} // namespace dvr
