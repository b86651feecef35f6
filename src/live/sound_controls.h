#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPushButton;
class QSlider;
class QWidget;

namespace dvr {

class RecorderSession;

namespace audio {
class LiveAudio;
class QtAudioSink;
} // namespace audio
namespace camera {
class CameraSound;
}

// What the speaker would play now: a channel of a session and the session's sound path, or a
// camera's sound, with a claim that keeps them alive while the speaker plays them (a wall's shared
// connection or camera); or, with neither, why there is nothing to hear.
struct SoundTarget {
  RecorderSession *session = nullptr;
  audio::LiveAudio *audio = nullptr;
  int channel = -1;
  camera::CameraSound *camera = nullptr;
  std::shared_ptr<void> hold;
  QString none; // the button's tooltip when there is nothing to hear

  // The sound path a speaker attaches to (one speaker at a time).
  const void *path() const;
  bool sameAs(const SoundTarget &other) const;
};

// A window's speaker: a button that turns the selected channel's sound on and off and a volume
// slider, both remembered. The sound follows the selection and comes back after a reconnection;
// the button is greyed out while the recorder sends no sound the client can play for the selected
// channel (or no session runs). It looks at the target four times a second and brings the sound in
// line, rather than chasing every event that could change it.
class SoundControls : public QObject {
  Q_OBJECT

public:
  using SelectedChannel = std::function<int()>;
  using Target = std::function<SoundTarget()>;

  // The live window's: one session, the selected channel of it.
  SoundControls(RecorderSession &session, audio::LiveAudio &audio, SelectedChannel selected,
                QWidget *parent);
  // Any window's: the target looked up at every look. `settingsGroup` keeps the button's state
  // and the volume apart from other kinds of windows ("sound" for the live window).
  SoundControls(Target target, const QString &settingsGroup, QWidget *parent);
  ~SoundControls() override;

  // The button and the slider in a row, for the window's panel (owned by `parent`).
  QWidget *row() const { return m_row; }
  QPushButton &button() const { return *m_button; }
  QSlider &volume() const { return *m_volume; }
  // The sound path the speaker plays, or played last (nullptr before it played).
  const audio::LiveAudio *audio() const { return m_lastAudio; }
  // The speaker's underruns so far (0 without one).
  uint64_t underruns() const;

  // Brings the sound in line with the button, the selection and the session (the timer does it).
  void update();
  // The session is about to end: the recorder's sound is switched off first.
  void stop();

private:
  void setOn(bool on);
  void setVolume(int percent);
  // Whether the target can be heard, with the button's tooltip.
  bool playable(const SoundTarget &target, QString &tip) const;
  // Attaches the speaker and asks for the sound; false when it cannot be had now.
  bool start(const SoundTarget &target);

  Target m_target;
  QString m_onKey;
  QString m_volumeKey;
  QWidget *m_row = nullptr;
  QPushButton *m_button = nullptr;
  QSlider *m_volume = nullptr;
  std::unique_ptr<audio::QtAudioSink> m_sink;        // made when the sound is first turned on
  SoundTarget m_playing;                             // what the speaker is attached to
  const audio::LiveAudio *m_lastAudio = nullptr;     // for audio()
  std::optional<std::pair<int, uint64_t>> m_refused; // channel and session of a failed listen
  QTimer m_timer;
};

} // namespace dvr
