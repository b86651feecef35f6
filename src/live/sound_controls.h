#pragma once

#include <QObject>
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

// The live window's speaker: a button that turns the selected channel's sound on and off and a
// volume slider, both remembered. The sound follows the selection and comes back after a
// reconnection; the button is greyed out while the recorder sends no sound the client can play
// for the selected channel (or no session runs). It looks at the session four times a second and
// brings the sound in line, rather than chasing every event that could change it.
class SoundControls : public QObject {
  Q_OBJECT

public:
  using SelectedChannel = std::function<int()>;

  SoundControls(RecorderSession &session, audio::LiveAudio &audio, SelectedChannel selected,
                QWidget *parent);
  ~SoundControls() override;

  // The button and the slider in a row, for the window's panel (owned by `parent`).
  QWidget *row() const { return m_row; }
  QPushButton &button() const { return *m_button; }
  QSlider &volume() const { return *m_volume; }
  const audio::LiveAudio &audio() const { return m_audio; }
  // The speaker's underruns so far (0 without one).
  uint64_t underruns() const;

  // Brings the sound in line with the button, the selection and the session (the timer does it).
  void update();
  // The session is about to end: the recorder's sound is switched off first.
  void stop();

private:
  void setOn(bool on);
  void setVolume(int percent);

  RecorderSession &m_session;
  audio::LiveAudio &m_audio;
  SelectedChannel m_selected;
  QWidget *m_row = nullptr;
  QPushButton *m_button = nullptr;
  QSlider *m_volume = nullptr;
  std::unique_ptr<audio::QtAudioSink> m_sink;        // made when the sound is first turned on
  std::optional<std::pair<int, uint64_t>> m_refused; // channel and session of a failed listen
  QTimer m_timer;
};

} // namespace dvr
