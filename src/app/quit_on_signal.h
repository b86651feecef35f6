#pragma once

#include <QObject>

class QSocketNotifier;

namespace dvr {

// SIGTERM and SIGINT (a session's end, systemd, Ctrl-C) close every window as Quit does, so
// that sessions end cleanly and the windows are remembered. The handler only writes a byte to a
// socket pair; the UI thread does the rest.
class QuitOnSignal : public QObject {
  Q_OBJECT

public:
  explicit QuitOnSignal(QObject *parent = nullptr);
  ~QuitOnSignal() override;

private:
  void received();

  QSocketNotifier *m_notifier = nullptr; // a child
};

} // namespace dvr
