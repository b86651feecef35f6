/*
 * Plays the sound of the selected channel or camera and keeps it in step by polling. Each update()
 * fetches the current target, asks playable() whether it can be heard, and goes through stop() and
 * start() when it differs from m_playing, the target attached now. The button and the slider store
 * their settings at once. A map shared by all windows records which SoundControls holds a sound
 * path, so that one window at a time plays it.
 */
#include "live/sound_controls.h"

#include "camera/camera_sound.h"
#include "media/audio/live_audio.h"
#include "media/audio/qt/qt_audio_sink.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>

#include <map>

namespace dvr {

namespace {

// Which speaker plays each sound path: two walls share a recorder's connection, whose sound path
// listens to one channel at a time.
std::map<const void *, SoundControls *> &players() {
  // Keyed by SoundTarget::path(). An entry must go before its player does, because a takeover in
  // update() writes through the stored pointer; stop() removes it.
  static std::map<const void *, SoundControls *> playing;
  return playing;
}

} // namespace

// The target reads the selected channel anew at each look. The session and the sound path are
// captured by reference and `hold` stays empty, so both must outlive this object.
SoundControls::SoundControls(RecorderSession &session, audio::LiveAudio &audio,
                             SelectedChannel selected, QWidget *parent)
    : SoundControls(
          [&session, &audio, selected = std::move(selected)] {
            SoundTarget target;
            target.session = &session;
            target.audio = &audio;
            target.channel = selected ? selected() : -1;
            return target;
          },
          "sound", parent) {}

SoundControls::SoundControls(Target target, const QString &settingsGroup, QWidget *parent)
    : QObject(parent), m_target(std::move(target)), m_onKey(settingsGroup + "/on"),
      m_volumeKey(settingsGroup + "/volume"), m_row(new QWidget(parent)),
      m_button(new QPushButton(tr("Sound"), m_row)), m_volume(new QSlider(Qt::Horizontal, m_row)) {
  m_button->setObjectName("soundButton");
  m_button->setCheckable(true);
  m_volume->setObjectName("soundVolume");
  m_volume->setRange(0, 100);
  m_volume->setToolTip(tr("Volume"));
  auto *layout = new QHBoxLayout(m_row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
  layout->addWidget(m_volume, 1);

  // Off until the user turns it on; both remembered.
  QSettings settings;
  m_volume->setValue(std::clamp(settings.value(m_volumeKey, 80).toInt(), 0, 100));
  // Restored before the signals are connected, so that loading the settings does not run setOn()
  // and setVolume() and write them back.
  m_button->setChecked(settings.value(m_onKey, false).toBool());
  m_button->setIcon(m_row->style()->standardIcon(
      m_button->isChecked() ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
  connect(m_button, &QPushButton::toggled, this, &SoundControls::setOn);
  connect(m_volume, &QSlider::valueChanged, this, &SoundControls::setVolume);

  m_timer.setInterval(250);
  connect(&m_timer, &QTimer::timeout, this, &SoundControls::update);
  m_timer.start();
  // The first look happens here, so the target function must already be callable while the window
  // is being built.
  update();
}

SoundControls::~SoundControls() {
  // The recorder is told, and the receive thread hands sound to the speaker until it is detached.
  stop();
}

uint64_t SoundControls::underruns() const { return m_sink ? m_sink->underruns() : 0; }

void SoundControls::setOn(bool on) {
  QSettings().setValue(m_onKey, on);
  m_button->setIcon(
      m_row->style()->standardIcon(on ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
  update();
}

void SoundControls::setVolume(int percent) {
  QSettings().setValue(m_volumeKey, percent);
  // With nothing attached the value is only stored; start() reads the slider when the sound
  // begins.
  if (m_playing.camera != nullptr)
    m_playing.camera->setVolume(percent / 100.0);
  else if (m_playing.audio != nullptr)
    m_playing.audio->setVolume(percent / 100.0);
}

bool SoundControls::playable(const SoundTarget &target, QString &tip) const {
  if (target.camera != nullptr) {
    const std::optional<AudioTrack> track = target.camera->track();
    if (!track) {
      tip = tr("The camera sends no sound");
      return false;
    }
    if (!track->playable()) {
      tip = tr("The camera's sound is in a form this client cannot play");
      return false;
    }
    tip = tr("Sound of the selected camera");
    return true;
  }
  const int ch = target.channel;
  RecorderSession *session = target.session;
  const bool connected = session != nullptr && session->status().connected();
  const std::optional<AudioTrack> track =
      connected && ch >= 0 ? session->audioTrack(ch) : std::nullopt;
  const bool canPlay = track.has_value() && track->playable();
  // The reasons run from the widest to the narrowest: no session, not connected, no track, a track
  // that cannot be played. The target's own text counts only without a session.
  if (session == nullptr && !target.none.isEmpty()) {
    tip = target.none;
  } else if (!connected) {
    tip = tr("Connect to hear the selected channel");
  } else if (!track.has_value()) {
    tip = tr("The recorder sends no sound on CH %1").arg(ch + 1);
  } else if (!canPlay) {
    tip = tr("The recorder's sound on CH %1 is in a form this client cannot play").arg(ch + 1);
  } else {
    tip = tr("Sound of the selected channel (CH %1)").arg(ch + 1);
  }
  return canPlay;
}

void SoundControls::update() {
  SoundTarget target = m_target();
  QString tip;
  const bool canPlay = playable(target, tip);
  m_button->setEnabled(canPlay);
  m_button->setToolTip(tip);

  const bool wanted = m_button->isChecked() && canPlay;
  const bool same = m_playing.sameAs(target);
  // Detaches before the early returns below, so the old channel falls silent even when the new one
  // cannot start yet.
  if (!wanted || !same)
    stop();
  if (!wanted)
    return;
  if (same) {
    // A camera's sound stays attached; a recorder's sound path listens to nothing after a
    // reconnection and is asked anew.
    if (target.camera != nullptr || target.audio->channel() == target.channel)
      return;
  }
  // This is not recorded as a refusal, so the next look, 250 ms later, tries again.
  if (target.session != nullptr && !target.session->channelReady(target.channel))
    return;
  // A channel whose sound could not be set up is not tried again four times a second: only
  // after another selection or a change of the session's status.
  const uint64_t sequence = target.session != nullptr ? target.session->status().sequence : 0;
  if (m_refused && m_refused->first == target.channel && m_refused->second == sequence)
    return;
  m_refused.reset();
  // Another window plays this sound path: the window in front takes it over, the others wait.
  SoundControls *&player = players()[target.path()];
  if (player != nullptr && player != this) {
    if (!m_row->window()->isActiveWindow()) {
      m_button->setToolTip(tr("Another window plays this sound"));
      return;
    }
    // The former player only forgets its target. Its next look then finds nothing to stop, so it
    // cannot take the sink attached below off the path again.
    player->m_playing = SoundTarget{};
  }
  player = this;
  if (!m_sink) {
    m_sink = std::make_unique<audio::QtAudioSink>();
    if (!m_sink->hasDevice())
      dvr_log("sound : no audio output device; the sound is received but not played");
  }
  if (!start(target)) {
    m_refused = std::make_pair(target.channel, sequence);
    // Gives up the claim made above, so that a window in the background may try this path too.
    players().erase(target.path());
    return;
  }
  // Recorded only after a successful start. The move also keeps the target's `hold`, which keeps a
  // shared connection or camera alive while it plays.
  m_playing = std::move(target);
}

bool SoundControls::start(const SoundTarget &target) {
  const double volume = m_volume->value() / 100.0;
  if (target.camera != nullptr) {
    target.camera->setSink(m_sink.get());
    target.camera->setVolume(volume);
    return true;
  }
  // The sink and the volume are in place before listen() asks for the channel; when that fails the
  // sink is taken off again.
  target.audio->setSink(m_sink.get());
  target.audio->setVolume(volume);
  m_lastAudio = target.audio;
  if (!target.audio->listen(*target.session, target.channel)) {
    dvr_log("sound : CH %d cannot be listened to now", target.channel + 1);
    target.audio->setSink(nullptr);
    return false;
  }
  return true;
}

// Safe to call twice: the second call finds no path and returns. m_playing is cleared last,
// because its `hold` may be what keeps the session and the sound path alive during these calls.
// The button keeps its state, so a later update() may start the sound again.
void SoundControls::stop() {
  if (m_playing.path() == nullptr)
    return;
  if (m_playing.camera != nullptr) {
    m_playing.camera->setSink(nullptr);
  } else {
    // A sound path that listens to nothing, as after a reconnection, needs no stop request.
    if (m_playing.audio->channel() >= 0)
      m_playing.audio->stop(*m_playing.session);
    m_playing.audio->setSink(nullptr);
  }
  players().erase(m_playing.path());
  m_playing = SoundTarget{};
}

// A camera goes before a recorder's sound path, and null means there is nothing to attach to. The
// address serves as identity only.
const void *SoundTarget::path() const {
  return camera != nullptr ? static_cast<const void *>(camera) : static_cast<const void *>(audio);
}

// A recorder's channels share one path, so the channel is compared as well: going from CH 1 to CH
// 2 is a change. `hold` and `none` do not affect what is heard.
bool SoundTarget::sameAs(const SoundTarget &other) const {
  return path() == other.path() && session == other.session && channel == other.channel;
}

} // namespace dvr
