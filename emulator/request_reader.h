#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Splits the byte stream a client sends on one connection into requests (text header, optional
// binary body) and interleaved "$" items. Everything is bounded: a header over kMaxHeader bytes
// or a body over kMaxBody bytes is a framing error, after which the connection is dropped.
namespace emu {

struct Request {
  std::string method;
  std::string uri;
  std::string protocol;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  bool bareLineFeeds = false;    // header lines ended in LF without CR
  bool contentLengthBad = false; // Content-Length present but not a plain decimal number

  // Value of the first header with this name (case-insensitive), or nullptr.
  const std::string *header(const std::string &name) const;
};

struct InterleavedItem {
  uint8_t channel = 0;
  std::vector<uint8_t> payload;
  bool bareProbe = false; // the 4-byte keep-alive probe: a header announcing 4 bytes, none sent
};

struct FramedItem {
  enum class Kind { Request, Interleaved, Error } kind = Kind::Error;
  Request request;
  InterleavedItem interleaved;
  std::string error;
};

class RequestReader {
public:
  static constexpr size_t kMaxHeader = 4096;
  static constexpr size_t kMaxBody = 65536;

  void feed(const uint8_t *data, size_t size);
  // The next complete item, or nothing while more bytes are needed. After an Error item the
  // reader stays in error.
  std::optional<FramedItem> next();
  size_t buffered() const { return buffer_.size(); }

private:
  std::optional<FramedItem> nextInterleaved();
  std::optional<FramedItem> nextRequest();
  FramedItem fail(std::string why);
  // Drops the first `bytes` of the buffer: an item has been taken out.
  void consume(size_t bytes);

  std::vector<uint8_t> buffer_;
  size_t headerScanned_ = 0; // leading bytes of buffer_ searched for a header end, none found
  bool failed_ = false;
};

// Parses the header block (request line and header lines, without the final empty line).
// Returns false with a reason when the request line is not "METHOD URI PROTOCOL".
bool parseRequestHeader(const std::string &text, Request &out, std::string &why);

} // namespace emu
