#include "live/main_dialog.h"

#include "connections/connection_hub.h"
#include "live/admin_id.h"
#include "live/live_keys.h"
#include "live/recorder_clock.h"
#include "live/sound_controls.h"
#include "live/video_ci_view.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "protocol/settings.h"
#include "ui_Window.h"

#include <QAction>

#include <utility>

namespace dvr {

// The window's live connection, opened from the hub with this window as its view.
class Main_Dialog::Connection final : public VideoDialog::DialogSession {
public:
  explicit Connection(SessionView &view)
      : m_handle(ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view)) {}
  RecorderSession &session() override { return m_handle.recorder(); }
  StreamStats &streamStats() override { return m_handle.pipeline().streamStats(); }
  int pictureChannelCount() const override { return m_handle.pipeline().channelCount(); }
  int32_t recorderTime() { return m_handle.session().recorderTime(); }
  audio::LiveAudio &audio() { return m_handle.pipeline().audio(); }

private:
  LiveConnection m_handle;
};

Main_Dialog::Main_Dialog(QWidget *parent)
    : VideoDialog(parent), m_connection(std::make_unique<Connection>(*this)) {
  attachSession(*m_connection);
  setUpPtzButtons();
  setUpAlarmOutputs();
  // The selected channel's sound, under the camera's lens buttons.
  m_sound = new SoundControls(
      session(), m_connection->audio(), [this] { return selectedChannel(); }, this);
  const int lens = form().panelLayout->indexOf(form().lensLayout);
  form().panelLayout->insertWidget(lens + 1, m_sound->row());
  // The keyboard that pages and steers cameras, and the group tour.
  m_keys = std::make_unique<LiveKeys>(*this, *this, m_ptz);
  form().m_tourButton->setVisible(true);
  form().m_tourInterval->setVisible(true);
}

Main_Dialog::~Main_Dialog() {
  // The session's threads call into this dialog and its picture path: they end first.
  reset();
  // The speaker is detached while the connection's sound path still exists.
  delete std::exchange(m_sound, nullptr);
  detachSession();
}

void Main_Dialog::setUpPtzButtons() {
  const Ui::Window &f = form();
  m_ptz = {f.m_ptzLeft,    f.m_ptzUp,       f.m_ptzRight,    f.m_ptzDown,
           f.m_ptzLeftUp,  f.m_ptzRightUp,  f.m_ptzLeftDown, f.m_ptzRightDown,
           f.m_ptzFocusIn, f.m_ptzFocusOut, f.m_ptzZoomIn,   f.m_ptzZoomOut};
  const Settings &s = settings();
  for (int i = 0; i < kPtzButtonCount; ++i) {
    PTZButton *b = m_ptz[static_cast<size_t>(i)];
    b->setParentDialog(this);
    b->setTag(s.ptzCodes[static_cast<size_t>(i)]);
    b->setToolTip(b->toolTip() + QString(" (code %1)").arg(s.ptzCodes[static_cast<size_t>(i)]));
  }
  // Direction buttons point left and are turned into place (degrees, counter-clockwise).
  const std::pair<PTZButton *, double> turns[] = {
      {f.m_ptzLeft, 0},    {f.m_ptzLeftUp, -45},     {f.m_ptzUp, -90},    {f.m_ptzRightUp, -135},
      {f.m_ptzRight, 180}, {f.m_ptzRightDown, -225}, {f.m_ptzDown, -270}, {f.m_ptzLeftDown, -315}};
  for (const auto &[button, degrees] : turns) {
    button->setArrow(true);
    button->setRotation(degrees);
  }
}

void Main_Dialog::setUpAlarmOutputs() {
  for (int ch = 0; ch < 16; ++ch) {
    auto *action = new QAction(tr("Alarm Output"), this);
    action->setCheckable(true);
    action->setVisible(false);
    m_alarmActions[static_cast<size_t>(ch)] = action;
    VideoCIView *t = tile(ch);
    t->addMenuAction(action);
    connect(t, &VideoCIView::menuAboutToShow, this, [this, ch] { updateAlarmOutputAction(ch); });
    connect(action, &QAction::triggered, this, [this, ch](bool on) {
      switchAlarmOutput(ch, on);
      updateAlarmOutputAction(ch);
    });
  }
}

void Main_Dialog::updateAlarmOutputAction(int channel) {
  QAction *action = m_alarmActions[static_cast<size_t>(channel)];
  RecorderSession &recorder = session();
  // Shown to an administrator once connected; the state is what this window last sent.
  const bool admin = showsConnected() && isAdminId(QString::fromStdString(recorder.id()));
  action->setVisible(admin);
  action->setEnabled(admin && recorder.channelReady(0));
  action->setChecked(alarmOutputSent(channel));
}

bool Main_Dialog::alarmOutputSent(int channel) const {
  const auto it = m_alarmSent.find(recorderName());
  return channel >= 0 && channel < 16 && it != m_alarmSent.end() &&
         it->second.test(static_cast<size_t>(channel));
}

bool Main_Dialog::switchAlarmOutput(int channel, bool on) {
  if (channel < 0 || channel >= 16)
    return false;
  RecorderSession &recorder = session();
  if (!isAdminId(QString::fromStdString(recorder.id()))) {
    dvr_log("alarm output %d: only the ID admin may switch it", channel);
    return false;
  }
  if (!recorder.queueAlarmOut(channel, on))
    return false;
  dvr_log("alarm output %d %s", channel, on ? "on" : "off");
  m_alarmSent[recorderName()].set(static_cast<size_t>(channel), on);
  return true;
}

void Main_Dialog::reset() {
  if (m_keys)
    m_keys->releaseAll(); // a camera moved by a held key stops before the session ends
  if (m_sound)
    m_sound->stop(); // and the recorder's sound is switched off
  VideoDialog::reset();
}

void Main_Dialog::timerProc() {
  if (!showsConnected())
    return;
  const int32_t t = m_connection->recorderTime();
  if (t <= 0)
    return; // "Receiving DVR Time..." stays until the first sender report
  form().m_textField_Time->setText(QString::fromStdString(formatRecorderClock(t)));
}

int Main_Dialog::ptzControl(int channel, int cmd, int preset) {
  // Queued to the session's sending: a press never waits on the network.
  return session().queuePtzControl(channel, cmd, preset) ? 0 : -1;
}

void Main_Dialog::layoutChanged() {
  // The session sends the transfers from its own thread (video off for every channel, then on
  // for these), so a recorder that stops reading never holds the window; channels still in their
  // handshake get theirs once all are playing.
  const int first = getSplitMode() * getGroupCount();
  dvr_log("live transfer -> start : %d, end : %d", first, first + getSplitMode());
  session().queueLiveLayout(ChannelsOnScreen::of(split::liveTransferChannels(currentSplit())));
}

} // namespace dvr
