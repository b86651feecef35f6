/*
 * Fills a loopback TCP listener's queue with the object's own connections and accepts none, so a
 * client connecting to port() waits for a reply until its own timeout.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dvr::test {

// A listener whose accept queue is full: further connection attempts are never answered.
class UnansweringListener {
public:
  UnansweringListener() {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen, 0);
    // Port 0 let the kernel pick a free port; getsockname writes it into a, which the fillers then
    // connect to.
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, as an unanswered connect would otherwise hang the constructor.
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
      m_fillers.push_back(fd);
    }
  }
  ~UnansweringListener() {
    for (int fd : m_fillers)
      ::close(fd);
    ::close(m_listen);
  }
  int port() const { return m_port; }

private:
  int m_listen = -1;
  int m_port = 0;
  std::vector<int> m_fillers;
};

} // namespace dvr::test
