/*
 * Turns SIGTERM and SIGINT into a normal close of the windows. The handler sends the signal number
 * through a socket pair, and a notifier on the other end calls received() from the event loop,
 * where Qt calls are allowed.
 */
#include "app/quit_on_signal.h"

#include "protocol/dvr_log.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace dvr {
namespace {

int g_pipe[2] = {-1, -1}; // the handler's end is [0]; one program, one pair

void onSignal(int signal) {
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
    dvr_log("no socket pair for signals; SIGTERM ends the program at once");
    return;
  }
  // The reading end is watched before the handlers are installed, so the first signal already has
  // a reader.
  m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::received);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal() {
  // Default handling returns before the descriptors close; otherwise a late signal would write to
  // a closed or reused descriptor.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  for (int &fd : g_pipe) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
}

void QuitOnSignal::received() {
  char byte = 0;
  if (::read(g_pipe[1], &byte, 1) != 1)
    return;
  dvr_log("signal %d: closing every window", static_cast<int>(byte));
  QApplication::closeAllWindows();
  QApplication::quit(); // when no window was open
}

} // namespace dvr
