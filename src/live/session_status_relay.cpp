#include "live/session_status_relay.h"

#include "protocol/recorder_session.h"

namespace dvr {

SessionStatusRelay::SessionStatusRelay(RecorderSession &session, QObject *parent)
    : QObject(parent), m_session(session) {
  m_session.addStatusObserver(this);
}

SessionStatusRelay::~SessionStatusRelay() {
  // Queued changes not yet delivered go with this object.
  m_session.removeStatusObserver(this);
}

void SessionStatusRelay::sessionStatusChanged(const SessionStatus &status) {
  QMetaObject::invokeMethod(
      this, [this, status] { emit statusChanged(status); }, Qt::QueuedConnection);
}

} // namespace dvr
