// --down-after / --down-for: the recorder goes away (its connections reset, connects refused)
// and comes back on the same port, cycle after cycle, serving as before each time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "emulator_fixture.h"

using namespace emutest;

namespace {

// The errno of a connect to the port on loopback, 0 when it was accepted.
int connectError(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  const int error = rc == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// How the peer ended a connection, waiting up to `seconds` while reading what it sends: the
// errno of the failed read (ECONNRESET for a reset), 0 for an orderly end, -1 for no end.
int endOf(int fd, double seconds) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  uint8_t buf[65536];
  while (SteadyClock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return 0;
    if (n < 0) return errno;
  }
  return -1;
}

class DownAndUp : public EmulatorTest {};

} // namespace

TEST_F(DownAndUp, ConnectionsResetAndRefusedWhileDownThenServedAgain) {
  auto o = smallOptions();
  o.downAfterSeconds = 1.5;
  o.downForSeconds = 2.5;
  startEmulator(o);
  const int port = server->port();
  for (int cycle = 0; cycle < 2; ++cycle) {
    // Up: a client gets in and through its handshake, its video flowing.
    std::unique_ptr<ScriptedClient> c;
    const auto upBy = SteadyClock::now() + std::chrono::seconds(20);
    while (SteadyClock::now() < upBy) {
      c = client(0);
      if (c->connected() && c->handshake()) break;
      c.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(c) << "cycle " << cycle << ": not accepted again";
    ASSERT_TRUE(c->liveTransfer(true).ok);
    ASSERT_EQ(server->port(), port);
    // Down: the connection is reset, not ended in order, and a new connect is refused.
    EXPECT_EQ(endOf(c->fd(), 20), ECONNRESET) << "cycle " << cycle;
    EXPECT_EQ(connectError(port), ECONNREFUSED) << "cycle " << cycle;
  }
}
