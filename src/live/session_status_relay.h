#pragma once

#include "protocol/session_state.h"

#include <QObject>

namespace dvr {

class RecorderSession;

// Hands a session's status changes to the UI thread as a signal, in the order they were made. A
// window connects its one function that maps the status onto its widgets; the status's sequence
// number tells a change that arrives after the window has already read a newer one.
class SessionStatusRelay : public QObject, private SessionObserver {
  Q_OBJECT

public:
  explicit SessionStatusRelay(RecorderSession &session, QObject *parent = nullptr);
  ~SessionStatusRelay() override;
  SessionStatusRelay(const SessionStatusRelay &) = delete;
  SessionStatusRelay &operator=(const SessionStatusRelay &) = delete;

signals:
  // On the UI thread.
  void statusChanged(const dvr::SessionStatus &status);

private:
  // Any thread: queued to the UI thread.
  void sessionStatusChanged(const SessionStatus &status) override;

  RecorderSession &m_session;
};

} // namespace dvr
