/*
 * Receives RTP datagrams on a UDP socket, rebuilds H.264 pictures from them and publishes each one
 * to a numbered ring that many readers can follow. One thread per relay runs the whole path:
 * RtpDepacketizer turns packets into a picture, then either ParameterSetKeeper completes the
 * payloads as sent or the normalizer and packetize build new ones. That thread alone uses the
 * parsing state, so only FrameBus needs a lock. Published pictures are const and shared, so
 * dropping one from the ring does not disturb a reader still holding it.
 */
#include "udp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "byte_order.h"
#include "emu_log.h"

namespace emu {

// The ring holds the pictures numbered next_ - frames_.size() to next_ - 1; since() relies on
// this, so next_ and frames_ must change under the same lock.
void FrameBus::publish(std::shared_ptr<const PacketizedFrame> f) {
  std::lock_guard lock(mutex_);
  frames_.push_back(std::move(f));
  ++next_;
  if (frames_.size() > kKept) {
    frames_.pop_front();
  }
}

uint64_t FrameBus::newest() const {
  std::lock_guard lock(mutex_);
  // Gives 0 before the first picture, since numbering starts at 1.
  return next_ - 1;
}

std::vector<std::shared_ptr<const PacketizedFrame>> FrameBus::since(uint64_t &cursor,
                                                                   bool &lost) const {
  std::lock_guard lock(mutex_);
  lost = false;
  std::vector<std::shared_ptr<const PacketizedFrame>> out;
  const uint64_t oldest = next_ - frames_.size();
  // With next_ at 101 and 90 pictures kept, oldest is 11. A cursor of 5 has missed 6 to 10, so it
  // moves to 10 and the reader gets 11 to 100; a cursor of 10 has lost nothing.
  if (cursor + 1 < oldest) {
    lost = true;
    cursor = oldest - 1;
  }
  for (uint64_t n = cursor + 1; n < next_; ++n) {
    out.push_back(frames_[n - oldest]);
  }
  cursor = next_ - 1;
  return out;
}

void RtpDepacketizer::finishNal() {
  if (inFragment_ && !fragment_.empty()) {
    current_.nals.push_back(std::move(fragment_));
  }
  // The vector may just have been moved from; clearing it gives the next fragment a known empty
  // start.
  fragment_.clear();
  inFragment_ = false;
}

void RtpDepacketizer::keepPayload(const uint8_t *payload, size_t size, bool marker) {
  // The offset is the data size before the append, so this entry must be recorded first.
  currentPayloads_.packets.push_back({static_cast<uint32_t>(currentPayloads_.data.size()),
                                      static_cast<uint32_t>(size), marker});
  currentPayloads_.data.insert(currentPayloads_.data.end(), payload, payload + size);
}

bool RtpDepacketizer::push(const uint8_t *p, size_t size, AccessUnit &out, PacketizedFrame *asSent) {
  if (size < 12 || (p[0] >> 6) != 2) {
    return false;
  }
  // The low four bits count 4-byte CSRC entries: two of them make the header 20 bytes. An
  // extension adds its own 4 bytes plus the number of 32-bit words it announces.
  size_t header = 12 + 4u * (p[0] & 0x0f);
  if ((p[0] & 0x10) && size >= header + 4) {
    header += 4 + 4u * be16(p + header + 2);
  }
  size_t end = size;
  if ((p[0] & 0x20) && size > 0) {
    // The last byte counts the padding, itself included; a count larger than the packet makes end
    // 0, and the packet is refused below.
    const size_t pad = p[size - 1];
    end = pad <= size ? size - pad : 0;
  }
  if (header >= end) {
    return false;
  }
  const bool marker = p[1] & 0x80;
  const uint16_t seq = be16(p + 2);
  const uint32_t ts = be32(p + 4);
  bool done = false;
  if (haveTs_ && ts != lastTs_ && !current_.nals.empty()) {
    // A new timestamp without a marker before it: the last picture ended unmarked.
    finishNal();
    if (!broken_) {
      out = std::move(current_);
      if (asSent != nullptr) {
        *asSent = std::move(currentPayloads_);
      }
      done = true;
    }
    current_ = AccessUnit{};
    currentPayloads_ = PacketizedFrame{};
    broken_ = false;
  } else if (haveTs_ && ts != lastTs_) {
    currentPayloads_ = PacketizedFrame{}; // payloads that made no NAL unit of the last picture
  }
  // The 16-bit cast makes the step from 65535 to 0 count as 1. A gap, a repeat or a late packet
  // gives another value and spoils the picture being collected.
  if (haveSeq_ && static_cast<uint16_t>(seq - lastSeq_) != 1) {
    broken_ = true;
    fragment_.clear();
    inFragment_ = false;
  }
  haveSeq_ = true;
  lastSeq_ = seq;
  haveTs_ = true;
  lastTs_ = ts;

  const uint8_t *pl = p + header;
  const size_t n = end - header;
  keepPayload(pl, n, marker);
  // Reading the first byte is valid because header < end leaves at least one payload byte.
  const int type = pl[0] & 0x1f;
  if (type >= 1 && type <= 23) {
    finishNal();
    current_.nals.emplace_back(pl, pl + n);
  } else if (type == 24) {
    finishNal();
    // After the type byte, each NAL unit follows a 16-bit length; a zero length or one past the
    // end spoils the picture.
    size_t pos = 1;
    while (pos + 2 <= n) {
      const size_t len = be16(pl + pos);
      pos += 2;
      if (len == 0 || pos + len > n) {
        broken_ = true;
        break;
      }
      current_.nals.emplace_back(pl + pos, pl + pos + len);
      pos += len;
    }
  } else if (type == 28 && n >= 2) {
    const uint8_t fu = pl[1];
    if (fu & 0x80) {
      finishNal();
      inFragment_ = true;
      // The NAL header was split in two: bytes 0x7C 0x85 give 0x60 | 0x05 = 0x65, an IDR slice.
      fragment_.push_back(static_cast<uint8_t>((pl[0] & 0xE0) | (fu & 0x1F)));
    }
    // Pieces that arrive without their start are ignored, as their NAL header is unknown.
    if (inFragment_) {
      fragment_.insert(fragment_.end(), pl + 2, pl + n);
      if (fu & 0x40) {
        finishNal();
      }
    }
  }
  if (marker) {
    finishNal();
    if (!broken_ && !current_.nals.empty() && !done) {
      out = std::move(current_);
      if (asSent != nullptr) {
        *asSent = std::move(currentPayloads_);
      }
      done = true;
    }
    current_ = AccessUnit{};
    currentPayloads_ = PacketizedFrame{};
    // The marker ends the damaged picture too, so the next one starts afresh.
    broken_ = false;
  }
  if (done) {
    for (const Nal &nal : out.nals) {
      if (nalType(nal) == 5) {
        out.idr = true;
      }
    }
    if (asSent != nullptr) {
      asSent->idr = out.idr;
    }
  }
  return done;
}

// Expects au.idr to be set already, which push() does. Parameter sets are remembered from non-IDR
// pictures as well, so they may arrive ahead of the picture that needs them.
bool ParameterSetKeeper::complete(const AccessUnit &au, PacketizedFrame &sent) {
  bool hasSps = false;
  for (const Nal &n : au.nals) {
    if (nalType(n) == 7) {
      sps_ = n;
      hasSps = true;
    } else if (nalType(n) == 8) {
      pps_ = n;
    }
  }
  if (!au.idr || hasSps) {
    return true;
  }
  if (sps_.empty() || pps_.empty()) {
    return false; // no client could start from this picture
  }
  PacketizedFrame f;
  f.idr = true;
  for (const Nal *n : {&sps_, &pps_}) {
    f.packets.push_back({static_cast<uint32_t>(f.data.size()), static_cast<uint32_t>(n->size()), false});
    f.data.insert(f.data.end(), n->begin(), n->end());
  }
  // The sender's offsets must move past the inserted sets: with 20 and 4 bytes, offset 0 becomes
  // 24. The new packets carry no marker, because the picture's own packets keep theirs.
  const auto shift = static_cast<uint32_t>(f.data.size());
  for (RtpPayload p : sent.packets) {
    p.offset += shift;
    f.packets.push_back(p);
  }
  f.data.insert(f.data.end(), sent.data.begin(), sent.data.end());
  sent = std::move(f);
  return true;
}

std::unique_ptr<UdpRelay> UdpRelay::open(const std::string &address, int port,
                                         const PacketizeOptions &packetizing, bool asSent,
                                         std::string &error) {
  std::unique_ptr<UdpRelay> r(new UdpRelay());
  r->fd_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!r->fd_.valid()) {
    error = std::string("UDP socket: ") + std::strerror(errno);
    return nullptr;
  }
  // Asks for 4 MiB so that a burst of datagrams can wait while the thread is busy; the kernel may
  // grant less.
  const int size = 4 << 20;
  ::setsockopt(r->fd_.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    error = "bad relay address " + address;
    return nullptr;
  }
  if (::bind(r->fd_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    error = "cannot bind UDP " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return nullptr;
  }
  socklen_t len = sizeof a;
  ::getsockname(r->fd_.get(), reinterpret_cast<sockaddr *>(&a), &len);
  // For port 0 the kernel picks one, so the real number is read back after the bind.
  r->port_ = ntohs(a.sin_port);
  r->packetizing_ = packetizing;
  r->asSent_ = asSent;
  // Started last, because run() reads the fields set above. The object stays at its address when
  // the unique_ptr moves, so the raw pointer remains valid until the destructor has joined.
  r->thread_ = std::thread([raw = r.get()] { raw->run(); });
  return r;
}

UdpRelay::~UdpRelay() {
  // The thread must end before fd_ and bus_ are destroyed; its poll timeout lets it notice the
  // flag within about 200 ms when idle.
  stop_.store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
}

void UdpRelay::run() {
  // Larger than any UDP payload over IPv4, so a datagram is never cut short.
  std::vector<uint8_t> buf(65536);
  RtpDepacketizer depacketizer;
  AccessUnitNormalizer normalizer;
  ParameterSetKeeper parameterSets;
  uint64_t datagrams = 0;
  while (!stop_.load()) {
    pollfd pfd{fd_.get(), POLLIN, 0};
    if (::poll(&pfd, 1, 200) <= 0) {
      continue;
    }
    const ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), 0);
    if (n <= 0) {
      continue;
    }
    if (datagrams++ == 0) {
      logLine("relay UDP " + std::to_string(port_) + ": first RTP packet arrived");
    }
    AccessUnit au;
    PacketizedFrame sent;
    if (!depacketizer.push(buf.data(), static_cast<size_t>(n), au, asSent_ ? &sent : nullptr)) {
      continue;
    }
    if (asSent_) {
      if (parameterSets.complete(au, sent)) {
        bus_.publish(std::make_shared<const PacketizedFrame>(std::move(sent)));
      }
    } else if (normalizer.normalize(au)) {
      bus_.publish(std::make_shared<const PacketizedFrame>(packetize(au, packetizing_)));
    }
  }
}

} // namespace emu
