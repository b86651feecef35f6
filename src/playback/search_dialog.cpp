#include "playback/search_dialog.h"

#include "calendar/latest_recording.h"
#include "connections/playback_connection.h"
#include "live/recorder_clock.h"
#include "live/video_ci_view.h"
#include "playback/calenda_ctrl.h"
#include "playback/playback_keys.h"
#include "playback_core/playback_time.h"
#include "protocol/dvr_log.h"
#include "ui_SearchWindow.h"
#include "ui_Window.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QThread>

#include <limits>
#include <utility>

namespace dvr {

using transport::TransportButton;

// The playback session's view: the dialog's tiles, its transport label and buttons and the
// calendar.
class SearchDialog::ViewPort final : public PlaybackView {
public:
  explicit ViewPort(SearchDialog &dlg) : m_dlg(dlg) {}

  TileSink *getView(int channel) override { return live().getView(channel); }
  int selectedChannel() const override { return m_dlg.selectedChannel(); }

  // The transport state may move again before the UI thread gets to a change (the session
  // pauses the recorder on its own thread as it comes up, while the window may already have
  // gone to a time): the widgets show the state as it is when they are updated, so that an
  // older change arriving late cannot leave "Paused" over a playing picture.
  void setSpeedLabel(const std::string &label) override {
    m_dlg.onUiThreadNow([d = &m_dlg, l = QString::fromStdString(label)] {
      const auto now = transport::controlsFor(d->playbackSession().currPlaySpeed()).label;
      d->applySpeedLabel(now ? QString::fromUtf8(now->data(), static_cast<qsizetype>(now->size()))
                             : l);
    });
  }
  void setTransportButtons(bool rewindAndFastForward, bool frameSteps) override {
    m_dlg.onUiThreadNow([d = &m_dlg, rewindAndFastForward, frameSteps] {
      const int32_t code = d->playbackSession().currPlaySpeed();
      if (transport::controlsFor(code).label) {
        const transport::TransportControls now = transport::controlsFor(code);
        d->applyTransportButtons(now.rewindAndFastForward, now.frameSteps);
      } else {
        d->applyTransportButtons(rewindAndFastForward, frameSteps);
      }
    });
  }
  void onLogDate(int32_t dayMask) override {
    m_dlg.calendar()->onLogDate(static_cast<uint32_t>(dayMask)); // hops by itself
  }

private:
  VideoDialog &live() { return m_dlg; }
  SearchDialog &m_dlg;
};

// The window's playback connection, opened from the hub, with the view port it talks to; the
// port is made first and goes last.
class SearchDialog::Connection final : public VideoDialog::DialogSession {
public:
  explicit Connection(SearchDialog &dlg)
      : m_port(dlg),
        m_handle(ConnectionHub::process().open<PlaybackSession, PlaybackMediaPipeline>(m_port)) {}
  RecorderSession &session() override { return m_handle.recorder(); }
  StreamStats &streamStats() override { return m_handle.pipeline().streamStats(); }
  // The login's channel count: the one render thread serves that many.
  int pictureChannelCount() const override { return m_handle.session().recorder().channelCount(); }
  PlaybackSession &playback() { return m_handle.session(); }

private:
  ViewPort m_port;
  PlaybackConnection m_handle;
};

SearchDialog::SearchDialog(QWidget *parent)
    : VideoDialog(parent), m_searchUi(std::make_unique<Ui::SearchWindow>()),
      m_connection(std::make_unique<Connection>(*this)) {
  attachSession(*m_connection);
  awakeFromNib();
  m_keys = std::make_unique<PlaybackKeys>(*this, *m_searchUi, [this](int s) { jumpBy(s); });
}

SearchDialog::~SearchDialog() {
  reset(); // the session's threads call into this dialog: they end while it is whole
  detachSession();
  dvr_log("search Dialog - dealloc");
}

template <typename F> void SearchDialog::onUiThreadNow(F &&apply) {
  if (QThread::currentThread() == thread())
    apply();
  else
    QMetaObject::invokeMethod(this, std::forward<F>(apply), Qt::QueuedConnection);
}

PlaybackSession &SearchDialog::playbackSession() { return m_connection->playback(); }

CalendaCtrl *SearchDialog::calendar() const { return m_searchUi->m_calenda; }

void SearchDialog::awakeFromNib() {
  dvr_log("search Dialog : awakeFromNib");
  // The playback controls take the camera buttons' place in the control column.
  auto *panel = new QWidget(this); // owned by the dialog
  m_searchUi->setupUi(panel);
  const Ui::Window &f = form();
  f.panelLayout->insertWidget(f.panelLayout->indexOf(f.ptzLabel), panel);
  f.ptzLabel->hide();
  for (QWidget *ptz : {f.m_ptzLeft, f.m_ptzUp, f.m_ptzRight, f.m_ptzDown, f.m_ptzLeftUp,
                       f.m_ptzRightUp, f.m_ptzLeftDown, f.m_ptzRightDown, f.m_ptzFocusIn,
                       f.m_ptzFocusOut, f.m_ptzZoomIn, f.m_ptzZoomOut})
    ptz->hide();
  f.m_searchButton->hide(); // this window is the playback

  // Hour, minute and second take integers only; values are used as typed (25 hours is the next
  // day's 01:00), within what the field can hold.
  for (QLineEdit *field : timeFields()) {
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,5}"), field)); // owned
    field->setText("0");
  }

  m_playImage =
      QIcon::fromTheme("media-playback-start", style()->standardIcon(QStyle::SP_MediaPlay));
  m_pauseImage =
      QIcon::fromTheme("media-playback-pause", style()->standardIcon(QStyle::SP_MediaPause));
  const Ui::SearchWindow &s = *m_searchUi;
  s.m_rewButton->setIcon(
      QIcon::fromTheme("media-seek-backward", style()->standardIcon(QStyle::SP_MediaSeekBackward)));
  s.m_ffButton->setIcon(
      QIcon::fromTheme("media-seek-forward", style()->standardIcon(QStyle::SP_MediaSeekForward)));
  s.m_reverseFrameButton->setIcon(
      QIcon::fromTheme("media-skip-backward", style()->standardIcon(QStyle::SP_MediaSkipBackward)));
  s.m_fowardFrameButton->setIcon(
      QIcon::fromTheme("media-skip-forward", style()->standardIcon(QStyle::SP_MediaSkipForward)));
  showPlayFace();

  calendar()->setParent(static_cast<CalendarParent *>(this));
  calendar()->setEnabled(false);
  setGoBackEnabled(false);
  s.m_textField_currPlaySpeed->setText("Stopped");
  for (QPushButton *b : {s.m_playButton, s.m_rewButton, s.m_ffButton, s.m_fowardFrameButton,
                         s.m_reverseFrameButton, s.m_latestButton}) {
    b->setEnabled(false);
  }
  wirePlaybackControls();
  clockTimer().setInterval(500); // the playback clock in place of the live one
}

void SearchDialog::wirePlaybackControls() {
  const Ui::SearchWindow &s = *m_searchUi;
  connect(s.m_playButton, &QPushButton::clicked, this, &SearchDialog::playButtonPressed);
  connect(s.m_rewButton, &QPushButton::clicked, this, &SearchDialog::rewButtonPressed);
  connect(s.m_ffButton, &QPushButton::clicked, this, &SearchDialog::ffButtonPressed);
  connect(s.m_reverseFrameButton, &QPushButton::clicked, this,
          &SearchDialog::reverseFrameButtonPressed);
  connect(s.m_fowardFrameButton, &QPushButton::clicked, this,
          &SearchDialog::fowardFrameButtonPressed);
  connect(s.m_goBackButton, &QPushButton::clicked, this, &SearchDialog::goBackButtonPressed);
  connect(s.m_latestButton, &QPushButton::clicked, this, [this] { latestButtonPressed(); });
  // Enter in a time field is the go-to button, while it can be pressed.
  for (QLineEdit *field : timeFields()) {
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (m_searchUi->m_goBackButton->isEnabled())
        goBackButtonPressed();
    });
  }
}

QList<QLineEdit *> SearchDialog::timeFields() const {
  return {m_searchUi->m_textField_Hour, m_searchUi->m_textField_Minute,
          m_searchUi->m_textField_Second};
}

// ---- The play button's two images ----

void SearchDialog::showPlayFace() {
  QPushButton *b = m_searchUi->m_playButton;
  const bool play = m_playFace.showsPlayImage();
  b->setIcon(play ? m_playImage : m_pauseImage);
  b->setProperty("imageName", play ? "play" : "pause");
  b->setAccessibleName(play ? "Play" : "Pause");
}

void SearchDialog::playButtonShowsOtherImage() {
  m_playFace.showOtherImage();
  showPlayFace();
}

QString SearchDialog::playButtonImage() const {
  return m_searchUi->m_playButton->property("imageName").toString();
}

// ---- Connect / Disconnect ----

void SearchDialog::aboutToConnect() {
  m_shownTime = 0; // a time of the last session is no place to jump from
  m_pauseWhenShown = false;
}

void SearchDialog::aboutToDisconnect() {
  m_pauseWhenShown = false;
  const Ui::SearchWindow &s = *m_searchUi;
  calendar()->setEnabled(false);
  setGoBackEnabled(false);
  s.m_textField_currPlaySpeed->setText("Stopped");
  playButtonShowsOtherImage();
  for (QPushButton *b : {s.m_playButton, s.m_rewButton, s.m_ffButton, s.m_reverseFrameButton,
                         s.m_fowardFrameButton, s.m_latestButton}) {
    b->setEnabled(false);
  }
}

// ---- Transport ----

void SearchDialog::press(TransportButton button) {
  playbackSession().press(button); // logs the button's line; a press may send nothing
  if (button == TransportButton::Play) {
    m_playFace.exchange();
    showPlayFace();
  }
}

void SearchDialog::playButtonPressed() { press(TransportButton::Play); }
void SearchDialog::rewButtonPressed() { press(TransportButton::Rewind); }
void SearchDialog::ffButtonPressed() { press(TransportButton::FastForward); }
void SearchDialog::reverseFrameButtonPressed() { press(TransportButton::FrameBack); }
void SearchDialog::fowardFrameButtonPressed() { press(TransportButton::FrameForward); }

void SearchDialog::goBackButtonPressed() {
  const int64_t day = calendar()->getSelectedDate();
  const int h = leadingInteger(m_searchUi->m_textField_Hour->text().toStdString());
  const int m = leadingInteger(m_searchUi->m_textField_Minute->text().toStdString());
  const int s = leadingInteger(m_searchUi->m_textField_Second->text().toStdString());
  if (!transport::goToTime(day, h, m, s)) {
    // A wrapped time would play some other moment.
    dvr_log("go to : %lld + %d:%d:%d is outside the recorder's time range",
            static_cast<long long>(day), h, m, s);
    return;
  }
  playButtonShowsOtherImage();
  m_searchUi->m_playButton->setEnabled(true);
  playbackSession().goTo(day, h, m, s);
}

bool SearchDialog::jumpBy(int seconds) {
  if (!playbackSession().recorder().status().active() || m_shownTime == 0)
    return false;
  const std::optional<int32_t> to = transport::goToTime(m_shownTime, 0, 0, seconds);
  if (!to) {
    dvr_log("jump : %d + %d s is outside the recorder's time range", m_shownTime, seconds);
    return false;
  }
  playButtonShowsOtherImage();
  m_searchUi->m_playButton->setEnabled(true);
  playbackSession().goTo(*to, 0, 0, 0);
  // Until the recorder reports from the new time, the next jump counts from where this one went.
  m_shownTime = *to;
  return true;
}

void SearchDialog::latestButtonPressed(std::optional<int64_t> now) {
  if (!playbackSession().recorder().status().active())
    return;
  m_latestNow = now.value_or(QDateTime::currentSecsSinceEpoch());
  m_searchUi->m_latestButton->setEnabled(false); // until the search ends
  calendar()->findLatestRecordedDay(m_latestNow);
}

void SearchDialog::latestDayFound(std::optional<int64_t> dayStart) {
  m_searchUi->m_latestButton->setEnabled(playbackSession().recorder().status().active());
  if (!dayStart) {
    dvr_log("latest : nothing to play");
    return;
  }
  // The time fields show where it plays from, as a typed go-to would.
  const int64_t offset = calendar::latestPlayMoment(*dayStart, m_latestNow) - *dayStart;
  const int64_t shown = offset < 0 ? 0 : offset;
  m_searchUi->m_textField_Hour->setText(QString::number(shown / 3600));
  m_searchUi->m_textField_Minute->setText(QString::number(shown / 60 % 60));
  m_searchUi->m_textField_Second->setText(QString::number(offset < 0 ? offset : shown % 60));
  goBackButtonPressed();
}

void SearchDialog::goToSelectedDay() {
  if (m_searchUi->m_goBackButton->isEnabled())
    goBackButtonPressed();
}

// ---- The calendar's calls ----

void SearchDialog::logDate(int32_t month) { playbackSession().logDate(month); }

void SearchDialog::resetSearchControls(bool dayPicked) {
  int64_t day = dayPicked ? calendar()->getSelectedDate() : 0;
  if (day > std::numeric_limits<int32_t>::max()) {
    dvr_log("resetSearchControls : day %lld is outside the recorder's time range",
            static_cast<long long>(day));
    day = 0;
  }
  playbackSession().resetSearchControls(dayPicked, static_cast<int32_t>(day));
  for (QLineEdit *field : timeFields())
    field->setText("0");
  setGoBackEnabled(dayPicked);
  const Ui::SearchWindow &s = *m_searchUi;
  if (s.m_playButton->isEnabled()) {
    playButtonShowsOtherImage();
    s.m_playButton->setEnabled(false);
  }
  for (QPushButton *b :
       {s.m_rewButton, s.m_ffButton, s.m_reverseFrameButton, s.m_fowardFrameButton}) {
    b->setEnabled(false);
  }
}

void SearchDialog::setGoBackEnabled(bool enabled) {
  for (QLineEdit *field : timeFields())
    field->setEnabled(enabled);
  m_searchUi->m_goBackButton->setEnabled(enabled);
}

// ---- The session's calls, on the UI thread ----

void SearchDialog::applySpeedLabel(const QString &label) {
  m_searchUi->m_textField_currPlaySpeed->setText(label);
}

void SearchDialog::applyTransportButtons(bool rewindAndFastForward, bool frameSteps) {
  const Ui::SearchWindow &s = *m_searchUi;
  s.m_rewButton->setEnabled(rewindAndFastForward);
  s.m_ffButton->setEnabled(rewindAndFastForward);
  s.m_reverseFrameButton->setEnabled(frameSteps);
  s.m_fowardFrameButton->setEnabled(frameSteps);
}

void SearchDialog::applySessionConnected() {
  setGoBackEnabled(true);
  m_searchUi->m_latestButton->setEnabled(true);
  // The clock greys the label out while no session runs; a new session shows it again.
  m_searchUi->m_textField_currPlaySpeed->setEnabled(true);
  CalendaCtrl *c = calendar();
  c->setEnabled(true);
  c->setParent(static_cast<CalendarParent *>(this));
  c->requestLogDate(); // pauses and disables the go-to controls until a day is picked
  if (m_playFromOnConnect != 0) {
    startPlayingAt(std::exchange(m_playFromOnConnect, 0));
  } else if (connectionIsRetry() && m_shownTime != 0) {
    resumeAt(m_shownTime);
  }
}

void SearchDialog::playFrom(int32_t t) {
  if (playbackSession().recorder().status().connected())
    startPlayingAt(t);
  else
    m_playFromOnConnect = t;
}

void SearchDialog::startPlayingAt(int32_t t) {
  calendar()->followPlayedTime(t);
  playButtonShowsOtherImage();
  m_searchUi->m_playButton->setEnabled(true);
  playbackSession().goTo(t, 0, 0, 0);
}

void SearchDialog::resumeAt(int32_t t) {
  dvr_log("reconnect : resume at %d, paused", t);
  startPlayingAt(t);
  m_pauseWhenShown = true;
}

void SearchDialog::pauseWhenResumed(int32_t clock) {
  if (!m_pauseWhenShown || clock == 0)
    return;
  PlaybackSession &session = playbackSession();
  if (session.currPlaySpeed() != transport::kPlayX1) {
    m_pauseWhenShown = false; // the user moved the transport meanwhile
    return;
  }
  for (int ch = 0; ch < split::kTiles; ++ch) {
    if (((session.displayChannelMask() >> ch) & 1u) != 0 && !tile(ch)->showingLogo()) {
      m_pauseWhenShown = false;
      press(TransportButton::Play);
      return;
    }
  }
}

// ---- Layout ----

void SearchDialog::layoutChanged() {
  playbackSession().changeLayout(getSplitMode(), getGroupCount());
}

// ---- The playback clock ----

void SearchDialog::timerProc() {
  PlaybackSession &session = playbackSession();
  if (!session.recorder().status().active()) {
    disableWhileNotConnected();
    return;
  }
  const int32_t t = session.playbackClockTime();
  if (t == 0)
    return; // the status field keeps its text
  m_shownTime = t;
  pauseWhenResumed(t);
  calendar()->followPlayedTime(t);
  form().m_textField_Time->setText(QString::fromStdString(formatRecorderClock(t)));
}

void SearchDialog::disableWhileNotConnected() {
  const Ui::SearchWindow &s = *m_searchUi;
  for (QWidget *w :
       std::initializer_list<QWidget *>{s.m_textField_Hour, s.m_textField_Minute,
                                        s.m_textField_Second, s.m_goBackButton, s.m_latestButton}) {
    if (w->isEnabled())
      w->setEnabled(false);
  }
  if (calendar()->isEnabled())
    calendar()->setEnabled(false);
  if (s.m_textField_currPlaySpeed->isEnabled())
    s.m_textField_currPlaySpeed->setEnabled(false);
  if (s.m_playButton->isEnabled()) {
    playButtonShowsOtherImage();
    s.m_playButton->setEnabled(false);
  }
  for (QPushButton *b :
       {s.m_rewButton, s.m_ffButton, s.m_reverseFrameButton, s.m_fowardFrameButton}) {
    if (b->isEnabled())
      b->setEnabled(false);
  }
}

} // namespace dvr
