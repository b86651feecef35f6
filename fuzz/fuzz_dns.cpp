// Feeds arbitrary bytes to the DNS readers: the reply check, the record reader and ReadName.

#include "protocol/dns_util.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace dvr;
  // The question of a fixed query, so that inputs that start with it reach the record reader the
  // way a received answer does.
  uint8_t query[kDnsMaxQuery];
  const int queryLength = buildDnsQuery(query, sizeof query, 0x4D2A, "dvr.example.test");
  (void)matchDnsReply(data, size, query, static_cast<size_t>(queryLength), 1, 53, 1, 53);

  DnsReply reply;
  std::string error;
  const size_t questionEnd = size < static_cast<size_t>(queryLength) ? size : queryLength;
  if (readDnsReply(data, size, questionEnd, reply, error)) {
    (void)lastAnswerAddress(reply);
    (void)formatDnsSummary(reply);
  }
  // Names at the first few positions, pointers and all.
  for (size_t position = 0; position < size && position < 16; ++position) {
    size_t consumed = 0;
    if (auto name = ReadName(data, size, position, consumed)) {
      if (consumed == 0 || position + consumed > size || name->size() > kDnsMaxNameText) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
