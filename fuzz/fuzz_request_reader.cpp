// Feeds arbitrary client bytes to the emulator's request reader, cut into receives of a size the
// first byte picks, and checks what it hands out and what it keeps: a body or an interleaved
// payload within its limits, and never more held back than one unfinished item may need.
#include "request_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  constexpr size_t kMostHeldBack =
      emu::RequestReader::kMaxHeader + 4 + emu::RequestReader::kMaxBody;
  const size_t chunk = 1 + data[0] * 3u;
  emu::RequestReader reader;
  bool failed = false;
  for (size_t at = 1; at < size && !failed; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    reader.feed(data + at, n);
    while (auto item = reader.next()) {
      switch (item->kind) {
      case emu::FramedItem::Kind::Request:
        if (item->request.method.empty() ||
            item->request.body.size() > emu::RequestReader::kMaxBody)
          __builtin_trap();
        (void)item->request.header("Content-Length");
        break;
      case emu::FramedItem::Kind::Interleaved:
        if (item->interleaved.payload.size() > 0xFFFF ||
            (item->interleaved.bareProbe && !item->interleaved.payload.empty()))
          __builtin_trap();
        break;
      case emu::FramedItem::Kind::Error:
        if (item->error.empty() || reader.buffered() != 0)
          __builtin_trap();
        failed = true;
        break;
      }
      if (failed)
        break;
    }
    if (reader.buffered() > kMostHeldBack)
      __builtin_trap();
  }
  return 0;
}
