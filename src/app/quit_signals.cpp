#include "app/quit_signals.h"

#include "protocol/dvr_log.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace dvr {

namespace {

// The write end of the pipe that carries a signal from its handler to the UI thread; a handler may
// do no more than write to it.
int g_signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void closeWindowsOnQuitSignals() {
  if (g_signalPipe[0] != -1)
    return;
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    dvr_log("quit signals not handled: no pipe");
    return;
  }
  // Owned by the application: it lives as long as the event loop that reads the pipe.
  auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    unsigned char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1) {
    }
    dvr_log("quit signal: closing every window");
    QApplication::closeAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(s, &action, nullptr);
}

} // namespace dvr
