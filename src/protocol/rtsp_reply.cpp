/*
 * Picks framing, header values and track names out of reply text by plain, case-sensitive
 * searches. findHeaderEnd gives the offset where a body begins, and contentLength tells how long
 * that body is. sessionValue returns a view into the caller's text, so it lives only as long as
 * that text, while readDescribedTracks copies names into the caller's fixed fields through
 * copyField.
 */
#include "protocol/rtsp_reply.h"

#include <algorithm>
#include <cstring>

namespace dvr {

size_t findHeaderEnd(const uint8_t *data, size_t size) {
  static constexpr uint8_t kEnd[4] = {'\r', '\n', '\r', '\n'};
  const uint8_t *hit = std::search(data, data + size, kEnd, kEnd + 4);
  // The 4 takes the terminator into the header: for "A", CR LF CR LF, "B" the hit is at 1 and the
  // result is 5.
  return hit == data + size ? npos : static_cast<size_t>(hit - data) + 4;
}

size_t contentLength(std::string_view header) {
  constexpr std::string_view kToken = "Content-Length: ";
  const auto at = header.find(kToken);
  if (at == std::string_view::npos)
    return 0;
  size_t value = 0;
  for (size_t i = at + kToken.size(); i < header.size(); ++i) {
    const char c = header[i];
    if (c < '0' || c > '9')
      break;
    value = value * 10 + static_cast<size_t>(c - '0');
    // Stopping here keeps a long run of digits from wrapping size_t; the value returned may still
    // be above 1 << 30, so callers must clamp it.
    if (value > (1u << 30))
      break; // far beyond any buffer; the reader bounds it anyway
  }
  return value;
}

int32_t getProtVersion(std::string_view text) {
  std::string_view digits;
  for (std::string_view token :
       {std::string_view("User-Agent: QEVC-"), std::string_view("User-Agent: VARODA-")}) {
    const auto at = text.find(token);
    if (at != std::string_view::npos) {
      // At most three characters are read: "1234" gives 123, and "12" followed by CR gives 12.
      digits = text.substr(at + token.size(), 3);
      break;
    }
  }
  // Null data means no token matched. A token with no digit after it gets past this test and
  // yields 0, not 1.
  if (digits.data() == nullptr) {
    return 1;
  }
  int32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string_view sessionValue(std::string_view header) {
  constexpr std::string_view kToken = "Session: ";
  const auto at = header.find(kToken);
  if (at == std::string_view::npos)
    return {};
  const auto start = at + kToken.size();
  const auto end = header.find_first_of("\r\n", start);
  return header.substr(start, end == std::string_view::npos ? header.size() - start : end - start);
}

void copyField(char *field, size_t capacity, std::string_view text) {
  const size_t n = std::min(text.size(), capacity - 1);
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) {
    std::memcpy(field, text.data(), n);
  }
  // Since n is at most capacity - 1, this writes at least one terminator and also clears what an
  // earlier, longer value left behind.
  std::memset(field + n, 0, capacity - n);
}

void readDescribedTracks(std::string_view description, TrackNames names,
                         SESSION_DESCRIPTION_PROTOCOL &sdp) {
  sdp.cur_field = 0;
  sdp.field_count = 0;
  if (names == TrackNames::ControlLines) {
    constexpr std::string_view kToken = "control:";
    size_t from = 0;
    while (sdp.field_count < kMaxTracks) {
      const auto at = description.find(kToken, from);
      if (at == std::string_view::npos)
        break;
      const auto start = at + kToken.size();
      auto end = description.find_first_of("\r\n", start);
      if (end == std::string_view::npos)
        end = description.size();
      copyField(sdp.control[sdp.field_count], kControlLength,
                description.substr(start, end - start));
      ++sdp.field_count;
      // The search resumes at the line's end, so a second "control:" within the same value is not
      // taken as another track.
      from = end;
    }
    return;
  }
  if (description.find("m=video") != std::string_view::npos) {
    copyField(sdp.control[0], kControlLength, "video");
    ++sdp.field_count;
  }
  if (description.find("m=audio") != std::string_view::npos) {
    copyField(sdp.control[1], kControlLength, "audio");
    ++sdp.field_count;
  }
}

} // namespace dvr
