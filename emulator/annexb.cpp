/*
 * Turns a raw H.264 byte stream into pictures ready to send. splitAnnexB copies out the units
 * between start codes, groupAccessUnits gathers them into pictures, and AccessUnitNormalizer
 * rewrites each picture in place. The normalizer carries parameter sets from one picture to the
 * next, so pictures must pass through it in stream order.
 */
#include "annexb.h"

#include <cstdint>

namespace emu {

std::vector<Nal> splitAnnexB(const uint8_t *data, size_t size) {
  std::vector<Nal> out;
  size_t i = 0;
  size_t start = SIZE_MAX;
  while (i + 3 <= size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != SIZE_MAX) {
        size_t end = i;
        // A 4-byte start code 00 00 00 01 is matched at its second zero, so its first zero still
        // sits at the end of the unit before it.
        while (end > start && data[end - 1] == 0) {
          --end; // trailing zero of a 4-byte start code
        }
        if (end > start) {
          out.emplace_back(data + start, data + end);
        }
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < size) {
    out.emplace_back(data + start, data + size);
  }
  return out;
}

std::vector<AccessUnit> groupAccessUnits(const std::vector<Nal> &nals) {
  std::vector<AccessUnit> out;
  bool sliceSeen = false;
  for (const Nal &n : nals) {
    const int t = nalType(n);
    bool startsNew = false;
    // Types 9, 7, 8 and 6 are delimiter, SPS, PPS and SEI. Several in a row share one picture,
    // because the first clears sliceSeen.
    if (t == 9 || t == 7 || t == 8 || t == 6) {
      startsNew = sliceSeen;
    } else if (t == 1 || t == 5) {
      // first_mb_in_slice is ue(v): it is 0 exactly when the first bit after the header is 1.
      startsNew = sliceSeen && n.size() > 1 && (n[1] & 0x80);
    }
    if (out.empty() || startsNew) {
      out.emplace_back();
      sliceSeen = false;
    }
    out.back().nals.push_back(n);
    if (t == 1 || t == 5) {
      sliceSeen = true;
    }
    if (t == 5) {
      out.back().idr = true;
    }
  }
  return out;
}

bool AccessUnitNormalizer::normalize(AccessUnit &au) {
  std::vector<Nal> kept;
  for (Nal &n : au.nals) {
    const int t = nalType(n);
    if (t == 7) {
      sps_ = n;
    } else if (t == 8) {
      pps_ = n;
    } else if (t == 5) {
      au.idr = true;
    }
  }
  // An IDR picture gets exactly one SPS and one PPS in front: the loop below copies slices alone,
  // so its own sets are not sent twice.
  if (au.idr) {
    if (sps_.empty() || pps_.empty()) {
      return false;
    }
    kept.push_back(sps_);
    kept.push_back(pps_);
  }
  for (Nal &n : au.nals) {
    const int t = nalType(n);
    if (t == 1 || t == 5) {
      kept.push_back(std::move(n));
    }
  }
  au.nals = std::move(kept);
  // A unit without slices also gives false, but its parameter sets have been remembered by then.
  return !au.nals.empty();
}

} // namespace emu
