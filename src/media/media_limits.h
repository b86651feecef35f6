#pragma once

#include <cstdint>

// Sizes of the picture path. Every buffer below is bounded: input that would not fit is dropped.
namespace dvr::media {

inline constexpr int kChannels = 16;

// RTP collection and assembly (receive thread).
inline constexpr int kPayloadSlots = 500;         // a frame has at most 499 packets
inline constexpr int kPayloadBlockSize = 65536;   // one stored RTP packet
inline constexpr int kMaxRtpPacketLength = 65535; // the interleave header's 16-bit length
inline constexpr int kRtpHeaderSize = 12;         // the payload is taken to start here
inline constexpr int kAssemblyBufferSize = 786432;

// Frame buffers.
inline constexpr int kStreamStorageSize = 2097152;
inline constexpr int kStreamOverflowMark = 1572864; // a fill above this flushes the queue
inline constexpr int kStreamHeadRoom = kStreamStorageSize - kStreamOverflowMark;

// Decoders.
inline constexpr int kDecoderInputSize = 524288;
inline constexpr int kMaxPictureWidth = 1920;
inline constexpr int kMaxPictureHeight = 1080;
inline constexpr int kNoVideoSeconds = 30; // silence longer than this brings the logo back

} // namespace dvr::media
