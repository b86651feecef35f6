#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// H.264 Annex B byte streams: splitting into NAL units, grouping into access units, and the form
// the recorder sends (SPS and PPS leading every IDR picture, no SEI, no delimiters).
namespace emu {

using Nal = std::vector<uint8_t>; // one NAL unit, header byte first, no start code

struct AccessUnit {
  std::vector<Nal> nals;
  bool idr = false;
};

inline int nalType(const Nal &n) { return n.empty() ? -1 : (n[0] & 0x1f); }

// NAL units of an Annex B buffer (3- or 4-byte start codes); empty units are skipped.
std::vector<Nal> splitAnnexB(const uint8_t *data, size_t size);

// Groups a stream's NAL units into pictures: a new picture starts at an AUD, SPS, PPS or SEI that
// follows a slice, and at a slice whose first_mb_in_slice is 0.
std::vector<AccessUnit> groupAccessUnits(const std::vector<Nal> &nals);

// Keeps the NAL units the client rebuilds: SPS, PPS and slices. The latest SPS and PPS seen are
// put in front of every IDR picture that lacks them. Returns false while no SPS/PPS is known for
// an IDR picture (the picture is then unusable and should be skipped).
class AccessUnitNormalizer {
public:
  bool normalize(AccessUnit &au);

private:
  Nal sps_, pps_;
};

} // namespace emu
