/*
 * Cuts a growing byte buffer into whole items and parses the text header of those that are
 * requests. Bytes enter through feed(), and next() looks at the first buffered byte to choose
 * between a "$" item, a request and a framing error. An item leaves the buffer only when it is
 * complete, so a partial one stays in place and is tried again after more bytes arrive. One feed
 * can hold several items, so a caller repeats next() until it gives nothing. A framing error is
 * final: the buffer is emptied and later input is ignored.
 */
#include "request_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "byte_order.h"

namespace emu {
namespace {

// The size test must come first, because std::equal reads as many characters of b as a has. The
// casts keep bytes above 0x7f from reaching std::tolower as negative values, for which it is not
// defined.
bool equalsNoCase(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(const std::string &s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) {
    ++b;
  }
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) {
    --e;
  }
  return s.substr(b, e - b);
}

// Position just past the blank line that ends a header, and whether it used bare LFs. The scan
// starts at `from`: bytes before it are known to hold no end.
std::optional<std::pair<size_t, bool>> findHeaderEnd(const std::vector<uint8_t> &buf, size_t from) {
  // The search stops four bytes past kMaxHeader however much body data is buffered, so its cost
  // stays bounded.
  const size_t limit = std::min(buf.size(), RequestReader::kMaxHeader + 4);
  for (size_t i = from; i + 1 < limit; ++i) {
    if (buf[i] != '\n') {
      continue;
    }
    if (buf[i + 1] == '\n') {
      return std::make_pair(i + 2, true);
    }
    // In "A" CR LF CR LF the first LF is at i = 2, so the end is 5, just past the blank line, and
    // the CR at index 1 makes the second value false.
    if (i + 2 < limit && buf[i + 1] == '\r' && buf[i + 2] == '\n') {
      return std::make_pair(i + 3, i == 0 || buf[i - 1] != '\r');
    }
  }
  return std::nullopt;
}

} // namespace

const std::string *Request::header(const std::string &name) const {
  for (const auto &[key, value] : headers) {
    if (equalsNoCase(key, name)) {
      return &value;
    }
  }
  return nullptr;
}

// Appends to `out` without clearing it, so it needs a fresh Request. Empty lines after the first
// are skipped, which lets nextRequest() pass the text with its closing blank line.
bool parseRequestHeader(const std::string &text, Request &out, std::string &why) {
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) {
      eol = text.size();
    }
    std::string line = text.substr(pos, eol - pos);
    // A last line that simply runs out of text has no LF at all and does not count as a bare line
    // feed.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    } else if (eol < text.size()) {
      out.bareLineFeeds = true;
    }
    pos = eol + 1;
    if (first) {
      first = false;
      const size_t s1 = line.find(' ');
      const size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
      // A third space anywhere fails the line, so a URI cannot contain one.
      if (s1 == std::string::npos || s2 == std::string::npos ||
          line.find(' ', s2 + 1) != std::string::npos) {
        why = "request line is not \"METHOD URI PROTOCOL\": \"" + line + "\"";
        return false;
      }
      out.method = line.substr(0, s1);
      out.uri = line.substr(s1 + 1, s2 - s1 - 1);
      out.protocol = line.substr(s2 + 1);
      continue;
    }
    if (line.empty()) {
      continue;
    }
    const size_t colon = line.find(':');
    // A line without a colon is kept as a name with an empty value; it does not fail the request.
    if (colon == std::string::npos) {
      out.headers.emplace_back(trim(line), std::string());
    } else {
      out.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  }
  if (first) {
    why = "empty request";
    return false;
  }
  return true;
}

void RequestReader::feed(const uint8_t *data, size_t size) {
  if (!failed_) {
    buffer_.insert(buffer_.end(), data, data + size);
  }
}

FramedItem RequestReader::fail(std::string why) {
  failed_ = true;
  buffer_.clear();
  headerScanned_ = 0;
  FramedItem item;
  item.kind = FramedItem::Kind::Error;
  item.error = std::move(why);
  return item;
}

std::optional<FramedItem> RequestReader::next() {
  if (failed_ || buffer_.empty()) {
    return std::nullopt;
  }
  if (buffer_[0] == '$') {
    return nextInterleaved();
  }
  if (!std::isupper(buffer_[0])) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", buffer_[0]);
    return fail(std::string("bytes that start neither a request nor a \"$\" item (first byte ") +
                hex + ")");
  }
  return nextRequest();
}

std::optional<FramedItem> RequestReader::nextInterleaved() {
  if (buffer_.size() < 4) {
    return std::nullopt;
  }
  const uint8_t channel = buffer_[1];
  const uint16_t length = be16(&buffer_[2]);
  FramedItem item;
  item.kind = FramedItem::Kind::Interleaved;
  item.interleaved.channel = channel;
  // The keep-alive probe announces four bytes and sends none; a real RTCP packet would follow
  // with version 2 in its first byte, a next request with a capital letter.
  const bool rtcpFollows = buffer_.size() > 4 && (buffer_[4] & 0xC0) == 0x80;
  // With "$", 1, 0, 4 and then "G" (0x47), 0x47 & 0xC0 is 0x40, so this is a probe and only four
  // bytes are removed; the request behind it stays at the front. With 0x81 next, the result is
  // 0x80 and the item waits for its payload.
  if (channel == 1 && length == 4 && !rtcpFollows) {
    item.interleaved.bareProbe = true;
    consume(4);
    return item;
  }
  if (buffer_.size() < 4u + length) {
    return std::nullopt;
  }
  item.interleaved.payload.assign(buffer_.begin() + 4, buffer_.begin() + 4 + length);
  consume(4u + length);
  return item;
}

std::optional<FramedItem> RequestReader::nextRequest() {
  // A header arriving in many small pieces is scanned once, not once per piece: the last two
  // bytes already seen are looked at again, as an end may start in them.
  const auto end = findHeaderEnd(buffer_, headerScanned_ > 2 ? headerScanned_ - 2 : 0);
  if (!end) {
    headerScanned_ = std::min(buffer_.size(), kMaxHeader + 4);
    if (buffer_.size() > kMaxHeader) {
      return fail("request header longer than " + std::to_string(kMaxHeader) + " bytes");
    }
    return std::nullopt;
  }
  FramedItem item;
  item.kind = FramedItem::Kind::Request;
  Request &r = item.request;
  const std::string text(buffer_.begin(), buffer_.begin() + static_cast<long>(end->first));
  std::string why;
  if (!parseRequestHeader(text, r, why)) {
    return fail(why);
  }
  r.bareLineFeeds = r.bareLineFeeds || end->second;
  size_t bodyLength = 0;
  if (const std::string *cl = r.header("Content-Length")) {
    // Nine digits at most keep std::stoul in range. A bad value leaves bodyLength at 0, so the
    // request is still delivered, with an empty body and the flag set.
    if (cl->empty() || cl->size() > 9 ||
        !std::all_of(cl->begin(), cl->end(), [](char c) { return c >= '0' && c <= '9'; })) {
      r.contentLengthBad = true;
    } else {
      bodyLength = std::stoul(*cl);
    }
  }
  if (bodyLength > kMaxBody) {
    return fail("Content-Length " + std::to_string(bodyLength) + " over the " +
                std::to_string(kMaxBody) + "-byte limit");
  }
  // Nothing has been consumed yet. The parsed header is dropped here, and the next call finds and
  // parses it again.
  if (buffer_.size() < end->first + bodyLength) {
    return std::nullopt;
  }
  r.body.assign(buffer_.begin() + static_cast<long>(end->first),
                buffer_.begin() + static_cast<long>(end->first + bodyLength));
  consume(end->first + bodyLength);
  return item;
}

// headerScanned_ counts from the front of the buffer, so it must restart when the front moves; an
// old count would make the next search skip a header end near the start.
void RequestReader::consume(size_t bytes) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(bytes));
  headerScanned_ = 0;
}

} // namespace emu
