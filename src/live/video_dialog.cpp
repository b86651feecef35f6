#include "live/video_dialog.h"

#include "live/auto_reconnect.h"
#include "live/recorder_clock.h"
#include "live/session_status_relay.h"
#include "live/video_ci_view.h"
#include "live/window_title.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_address.h"
#include "protocol/recorder_session.h"
#include "protocol/settings.h"
#include "ui_Window.h"

#include <QLineEdit>
#include <QScreen>
#include <QValidator>

#include <algorithm>
#include <cstring>

// The logo is compiled into this library; a static library's resources must be registered by
// hand, and only outside any namespace.
static void initLogoResource() { Q_INIT_RESOURCE(dvr_client); }

namespace dvr {
namespace {

// Digits of a port, 1 to 65535: a keystroke that would leave anything else is refused (Qt's
// integer validator lets 99999 stand as "intermediate"); empty and 0 may stand while typing.
class PortValidator final : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString &input, int &) const override {
    if (input.isEmpty())
      return Intermediate;
    if (input.size() > 5 ||
        !std::all_of(input.begin(), input.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
      return Invalid;
    const int port = input.toInt();
    if (port > 65535)
      return Invalid;
    return port == 0 ? Intermediate : Acceptable;
  }
};

} // namespace

VideoDialog::VideoDialog(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::Window>()) {
  dvr_log("initWithFrame");
  initLogoResource();
  ui->setupUi(this);
  awakeFromNib();
  // The tour pages a wall of live video; a window that shows it says so.
  ui->m_tourButton->setVisible(false);
  ui->m_tourInterval->setVisible(false);
}

VideoDialog::~VideoDialog() { dvr_log("dialog dealloc"); }

void VideoDialog::attachSession(DialogSession &session) {
  m_live = &session;
  m_relay = std::make_unique<SessionStatusRelay>(session.session());
  connect(m_relay.get(), &SessionStatusRelay::statusChanged, this,
          &VideoDialog::applySessionStatus);
  for (VideoCIView *t : m_tiles)
    t->setStats(&session.streamStats());
  const Settings &s = settings();
  session.session().setInputs(s.defaultAddress, s.defaultPort, s.defaultId, s.defaultPassword);
}

void VideoDialog::detachSession() {
  // The session's threads have ended (reset): nothing calls this dialog from them any more.
  m_relay.reset();
  for (VideoCIView *t : m_tiles)
    t->setStats(nullptr);
  m_live = nullptr;
}

RecorderSession &VideoDialog::session() { return m_live->session(); }
StreamStats &VideoDialog::streamStats() { return m_live->streamStats(); }
int VideoDialog::pictureChannelCount() const { return m_live->pictureChannelCount(); }

void VideoDialog::awakeFromNib() {
  dvr_log("awakeFromNib");
  for (int i = 0; i < split::kTiles; ++i)
    m_displayChannelMask.setBit(true, i);
  m_selCh.store(0);
  m_prevSelCh = 0;
  m_split = split::State{};
  ui->m_textField_Time->setText("Not Connected");
  m_connectionState = "Not Connected";
  const Settings &s = settings();

  _logo = QImage(":/orvana.bmp", "BMP");
  m_tiles = {ui->m_imageView1,  ui->m_imageView2,  ui->m_imageView3,  ui->m_imageView4,
             ui->m_imageView5,  ui->m_imageView6,  ui->m_imageView7,  ui->m_imageView8,
             ui->m_imageView9,  ui->m_imageView10, ui->m_imageView11, ui->m_imageView12,
             ui->m_imageView13, ui->m_imageView14, ui->m_imageView15, ui->m_imageView16};
  for (int i = 0; i < split::kTiles; ++i) {
    VideoCIView *t = m_tiles[static_cast<size_t>(i)];
    t->setParentDialog(this);
    t->init(i, _logo);
    m_slotOf[static_cast<size_t>(i)] = i; // the 16-tile layout
    connect(t, &VideoCIView::statisticsOnAllTiles, this, [this](bool on) {
      for (VideoCIView *each : m_tiles)
        each->setStatisticsShown(on);
    });
  }

  // The fields start with the default recorder; a Connect copies whatever they hold then.
  ui->m_textField_IPDNS->setText(QString::fromStdString(s.defaultAddress));
  ui->m_textField_Port->setText(QString::number(s.defaultPort));
  // Ports are 1 to 65535; the field takes nothing else.
  ui->m_textField_Port->setValidator(new PortValidator(ui->m_textField_Port)); // owned
  ui->m_textField_ID->setText(QString::fromStdString(s.defaultId));
  ui->m_textField_Pwd->setText(QString::fromStdString(s.defaultPassword));
  ui->m_connPI->setVisible(false);

  m_reconnect = std::make_unique<AutoReconnect>([this] { retryConnection(); });
  connect(m_reconnect.get(), &AutoReconnect::countdownChanged, this, &VideoDialog::showCountdown);

  wireControls();
  wireTour();
  startTimer();
  layoutTiles();
}

void VideoDialog::wireControls() {
  connect(ui->m_connectButton, &QPushButton::clicked, this, &VideoDialog::connectButtonPressed);
  connect(ui->m_textField_Pwd, &QLineEdit::returnPressed, this, [this] {
    // Enter in the password field connects, as long as Connect could be pressed.
    if (ui->m_connectButton->isEnabled() && !session().status().active())
      connectButtonPressed();
  });
  connect(ui->m_searchButton, &QPushButton::clicked, this, &VideoDialog::searchButtonPressed);
  connect(ui->m_entryAndSetupButton, &QPushButton::clicked, this, &VideoDialog::entryButtonPressed);
  connect(ui->m_split_1, &QPushButton::clicked, this, &VideoDialog::split1ButtonPressed);
  connect(ui->m_split_4, &QPushButton::clicked, this, &VideoDialog::split4ButtonPressed);
  connect(ui->m_split_9, &QPushButton::clicked, this, &VideoDialog::split9ButtonPressed);
  connect(ui->m_split_10, &QPushButton::clicked, this, &VideoDialog::split10ButtonPressed);
  connect(ui->m_split_16, &QPushButton::clicked, this, &VideoDialog::split16ButtonPressed);
  connect(ui->m_fullScreenButton, &QPushButton::clicked, this,
          [this] { setVideoFullScreen(!m_videoFullScreen); });
  connect(ui->m_viewBox, &VideoBox::resized, this, &VideoDialog::layoutTiles);
  // A click on the video (a tile passes it up) takes the keyboard from the entry fields, so that
  // the keys work there. The box, not a tile, holds it: a layout change hides tiles, and focus
  // leaving a hidden tile would land in a text field.
  ui->m_viewBox->setFocusPolicy(Qt::ClickFocus);
}

void VideoDialog::startTimer() {
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, &VideoDialog::timerProc, Qt::UniqueConnection);
  m_timer.start();
}

void VideoDialog::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!m_minimumSizeSet && window() != nullptr) {
    // The window cannot be made smaller than it opens: the layouts are designed for that size.
    m_minimumSizeSet = true;
    window()->setMinimumSize(window()->size());
  }
}

void VideoDialog::setVideoFullScreen(bool on) {
  QWidget *w = window();
  if (on && !m_videoFullScreen) {
    m_windowMargins = ui->windowLayout->contentsMargins();
    // Where and how large the window was: the screen-sized geometry below replaces it.
    m_windowGeometry = w->saveGeometry();
  }
  const bool leaving = !on && m_videoFullScreen;
  m_videoFullScreen = on;
  ui->m_controlPanel->setVisible(!on);
  // The video alone, edge to edge.
  ui->windowLayout->setContentsMargins(on ? QMargins() : m_windowMargins);
  if (on) {
    w->showFullScreen();
    // Without a window manager (a bare X server, a kiosk) nobody resizes the window for us.
    if (const QScreen *screen = w->screen())
      w->setGeometry(screen->geometry());
  } else {
    w->showNormal();
    if (leaving && !m_windowGeometry.isEmpty())
      w->restoreGeometry(m_windowGeometry);
  }
  emit videoFullScreenChanged(on);
}

void VideoDialog::setEntryFields(const std::optional<std::string> &address, std::optional<int> port,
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

void VideoDialog::setConnInfo(const QString &ipDns, const QString &port, const QString &id,
                              const QString &pwd) {
  // Not while a session runs or a lost one waits to be tried again (Disconnect first).
  if (session().status().active() || m_reconnect->waiting())
    return;
  ui->m_textField_IPDNS->setText(ipDns);
  ui->m_textField_Port->setText(port);
  ui->m_textField_ID->setText(id);
  ui->m_textField_Pwd->setText(pwd);
  update();
}

void VideoDialog::connectButtonPressed() {
  dvr_log("connectButtonPressed");
  if (session().status().active()) {
    m_reconnect->userStopped();
    aboutToDisconnect();
    // Returns once the session has been torn down; its end is what the window shows then.
    session().stopTcpCommThread();
    applySessionStatus(session().status());
    return;
  }
  if (m_reconnect->waiting()) {
    // Disconnect during the countdown: no more tries.
    dvr_log("reconnect : stopped by the user");
    m_reconnect->userStopped();
    aboutToDisconnect();
    showEnded(m_lastEndText);
    setConnectionState(m_lastEndText);
    return;
  }
  dvr_log("set connect");
  // The fields hold at most 259 characters; the session cuts their UTF-8 bytes to 259 as well.
  m_lastInputs = {ui->m_textField_IPDNS->text().toStdString(),
                  leadingInteger(ui->m_textField_Port->text().toStdString()),
                  ui->m_textField_ID->text().toStdString(),
                  ui->m_textField_Pwd->text().toStdString()};
  m_reconnect->userConnected();
  session().setInputs(m_lastInputs.address, m_lastInputs.port, m_lastInputs.id,
                      m_lastInputs.password);
  // Read before the connection thread starts: a dynamic-DNS lookup rewrites the address.
  m_recorderName =
      QString("%1@%2:%3")
          .arg(QString::fromStdString(session().id()), QString::fromStdString(session().address()))
          .arg(session().port());
  showInputProblems();
  aboutToConnect();
  session().startTcpCommThread();
  applySessionStatus(session().status());
}

void VideoDialog::showInputProblems() {
  // The session refuses such inputs with "Connection Failed"; the field says why.
  const auto show = [](QLineEdit *field, const std::optional<std::string> &problem) {
    field->setToolTip(problem ? QString::fromStdString(*problem) : QString());
    field->setProperty("inputProblem", problem.has_value());
  };
  show(ui->m_textField_IPDNS, checkRecorderHost(ui->m_textField_IPDNS->text().toStdString()));
  show(ui->m_textField_Port,
       checkRecorderPort(leadingInteger(ui->m_textField_Port->text().toStdString())));
}

void VideoDialog::disconnectButtonPressed() {
  dvr_log("disconnectButtonPressed");
  m_reconnect->userStopped();
  session().stopTcpCommThread();
}

void VideoDialog::retryConnection() {
  if (m_reset || session().status().active())
    return;
  session().setInputs(m_lastInputs.address, m_lastInputs.port, m_lastInputs.id,
                      m_lastInputs.password);
  session().startTcpCommThread();
  applySessionStatus(session().status());
}

void VideoDialog::setAutoReconnect(bool on) { m_reconnect->setEnabled(on); }
bool VideoDialog::autoReconnect() const { return m_reconnect->enabled(); }
bool VideoDialog::isWaitingToReconnect() const { return m_reconnect->waiting(); }
bool VideoDialog::connectionIsRetry() const { return m_reconnect->retrying(); }

void VideoDialog::searchButtonPressed() { dvr_log("searchButtonPressed"); }

void VideoDialog::reset() {
  if (m_reset)
    return;
  dvr_log("dialog reset");
  m_reset = true;
  m_reconnect->userStopped();
  emit sessionEnding();
  m_timer.stop();
  m_tourTimer.stop();
  session().stopTcpCommThread();
  for (VideoCIView *t : m_tiles) {
    if (t != nullptr)
      t->hide();
  }
}

// ---- The session's status, on the UI thread ----

void VideoDialog::applySessionStatus(const SessionStatus &status) {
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
    // A try of a lost connection: the tiles that wait for it say so.
    for (VideoCIView *t : m_tiles) {
      if (!t->offlineLine().isEmpty())
        t->setOfflineLine(QString::fromStdString(status.text));
    }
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
    // Tiles of channels that send no picture (none on screen, none on the recorder) are no
    // longer waiting: the logo until their picture comes.
    for (VideoCIView *t : m_tiles)
      t->setOfflineLine(QString());
    m_reconnect->statusChanged(status);
    sessionBecameConnected();
    break;
  case SessionState::TearingDown:
    return; // the window shows the session until it has ended
  case SessionState::Idle:
    if (status.end == SessionEnd::None)
      return; // no session yet: the window shows its start
    m_showsConnected = false;
    m_lastEndText = QString::fromStdString(status.text);
    // May start the countdown, which then takes the status field and the tiles (keeping their
    // last pictures).
    m_reconnect->statusChanged(status);
    if (!m_reconnect->waiting())
      showEnded(m_lastEndText);
    sessionEnded();
    if (m_reconnect->waiting()) {
      setConnectionState(QString::fromStdString(
          wall::reconnectCountdownText(status.text, std::chrono::milliseconds(0))));
      return;
    }
    break;
  }
  setConnectionState(titleStateFor(status));
}

void VideoDialog::showEnded(const QString &text) {
  QPushButton *button = ui->m_connectButton;
  button->setText("Connect");
  button->setEnabled(true);
  button->setDefault(false);
  ui->m_connPI->setVisible(false);
  ui->m_textField_Time->setText(text);
  alterEntrySetupButton(false);
  setEntryFieldsEnabled(true);
  for (VideoCIView *t : m_tiles)
    t->setOfflineLine(QString());
}

void VideoDialog::showCountdown(const QString &text) {
  if (text.isEmpty()) {
    // The retries ended without a try (the preference was turned off).
    showEnded(m_lastEndText);
    setConnectionState(m_lastEndText);
    return;
  }
  ui->m_textField_Time->setText(text);
  // Disconnect stops the tries; the fields stay as the connection's.
  QPushButton *button = ui->m_connectButton;
  button->setText("Disconnect");
  button->setEnabled(true);
  button->setDefault(true);
  ui->m_connPI->setVisible(false);
  alterEntrySetupButton(false);
  setEntryFieldsEnabled(false);
  for (VideoCIView *t : m_tiles)
    t->setOfflineLine(text);
}

void VideoDialog::setConnectionState(const QString &state) {
  if (state == m_connectionState)
    return;
  m_connectionState = state;
  emit connectionStateChanged();
}

void VideoDialog::setEntryFieldsEnabled(bool enabled) {
  for (QLineEdit *f :
       {ui->m_textField_IPDNS, ui->m_textField_Port, ui->m_textField_ID, ui->m_textField_Pwd}) {
    f->setEnabled(enabled);
  }
}

void VideoDialog::alterEntrySetupButton(bool connected) {
  m_entryShowsSetup = connected;
  ui->m_entryAndSetupButton->setText(connected ? "Remote Setup" : "Site List");
  ui->m_entryAndSetupButton->setToolTip(connected ? "Open the recorder's web setup page"
                                                  : "Pick a recorder from the site list");
}

TileSink *VideoDialog::getView(int channel) { return tile(channel); }

VideoCIView *VideoDialog::tile(int channel) const {
  if (channel < 0 || channel >= split::kTiles)
    return nullptr;
  return m_tiles[static_cast<size_t>(channel)];
}

} // namespace dvr
