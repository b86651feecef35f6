#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "annexb.h"
#include "rtp_packetizer.h"
#include "unique_fd.h"

// A channel source fed by RTP H.264 datagrams from any encoder or camera: the packets are
// depacketised (single NAL units, STAP-A, FU-A), grouped into pictures by the marker bit or a new
// timestamp, brought into the recorder's form (or kept as the sender packetised them) and offered
// to every connection of the channel.
namespace emu {

// Pictures of one live source, numbered; readers keep their own cursor.
class FrameBus {
public:
  static constexpr size_t kKept = 90;
  void publish(std::shared_ptr<const PacketizedFrame> f);
  // Pictures after `cursor` (which is advanced). `lost` is set when some were already dropped.
  std::vector<std::shared_ptr<const PacketizedFrame>> since(uint64_t &cursor, bool &lost) const;
  uint64_t newest() const;

private:
  mutable std::mutex mutex_; // guards frames_ and next_
  std::deque<std::shared_ptr<const PacketizedFrame>> frames_;
  uint64_t next_ = 1; // number of the next picture published
};

// Reassembles one RTP H.264 stream into access units (pure; no socket).
class RtpDepacketizer {
public:
  // Returns true and fills `out` when the packet completes a picture; `asSent`, when given, then
  // holds the picture's RTP payloads and marker bits as they arrived.
  bool push(const uint8_t *packet, size_t size, AccessUnit &out, PacketizedFrame *asSent = nullptr);

private:
  void finishNal();
  void keepPayload(const uint8_t *payload, size_t size, bool marker);
  AccessUnit current_;
  PacketizedFrame currentPayloads_;
  Nal fragment_;
  bool inFragment_ = false;
  bool haveSeq_ = false;
  uint16_t lastSeq_ = 0;
  bool haveTs_ = false;
  uint32_t lastTs_ = 0;
  bool broken_ = false; // a loss inside the current picture
};

// Puts the latest SPS and PPS seen in front of an IDR picture that arrives without them, as the
// recorder's form has them; a picture kept as sent otherwise stays untouched.
class ParameterSetKeeper {
public:
  // False when the picture is an IDR picture and no parameter sets are known yet.
  bool complete(const AccessUnit &au, PacketizedFrame &sent);

private:
  Nal sps_, pps_;
};

class UdpRelay {
public:
  // With asSent the pictures keep the sender's payloads; otherwise they are packetised anew.
  static std::unique_ptr<UdpRelay> open(const std::string &address, int port,
                                        const PacketizeOptions &packetizing, bool asSent,
                                        std::string &error);
  ~UdpRelay();
  UdpRelay(const UdpRelay &) = delete;
  UdpRelay &operator=(const UdpRelay &) = delete;
  const FrameBus &bus() const { return bus_; }
  int port() const { return port_; }

private:
  UdpRelay() = default;
  void run();

  UniqueFd fd_;
  int port_ = 0;
  PacketizeOptions packetizing_;
  bool asSent_ = false;
  std::atomic<bool> stop_{false};
  FrameBus bus_;
  std::thread thread_;
};

} // namespace emu
