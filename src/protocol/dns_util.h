#pragma once

// The client's own DNS lookup: type A queries over UDP, asked of the maker's DNS server for names
// under the dynamic-DNS suffix and of a public resolver for every other name. Building and reading
// messages are pure functions so that they are tested and fuzzed without sockets.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dvr {

inline constexpr size_t kDnsHeaderSize = 12;
// Longest name in label form, final zero included (RFC 1035, 2.3.4).
inline constexpr size_t kDnsMaxLabelForm = 255;
// Longest dotted name ReadName hands back; its callers keep names in 256-byte blocks.
inline constexpr size_t kDnsMaxNameText = 255;
inline constexpr size_t kDnsMaxQuery = kDnsHeaderSize + kDnsMaxLabelForm + 4;
// Records held per section; a reply announcing more is refused.
inline constexpr uint16_t kDnsMaxRecords = 20;
inline constexpr size_t kDnsReceiveBuffer = 65536;

inline constexpr uint16_t kDnsTypeA = 1;
inline constexpr uint16_t kDnsTypeNs = 2;
inline constexpr uint16_t kDnsTypeCname = 5;

// Writes `host` in label form (length byte, characters, ..., zero byte), exactly as passed (no
// lower-casing). Returns the bytes written, or -1 when the result would not fit `capacity` or a
// label is empty or longer than 63 characters.
int ChangetoDnsNameFormat(uint8_t *out, size_t capacity, const char *host);

// Reads the name at `position` of a message of `messageLength` bytes, following compression
// pointers. Gives the labels joined with "." and, in `consumed`, the bytes the name occupies at
// `position` (up to and including the first pointer, else up to and including the zero byte).
// Fails on reads past the end, pointer loops, undefined label types and names over
// kDnsMaxNameText characters.
std::optional<std::string> ReadName(const uint8_t *message, size_t messageLength, size_t position,
                                    size_t &consumed);

// Builds a recursive type A, class IN query for `host` with the given ID. Returns its length, or
// -1 when the name cannot be put in label form (see ChangetoDnsNameFormat; at most 255 bytes).
int buildDnsQuery(uint8_t *out, size_t capacity, uint16_t id, const char *host);

// Why a received datagram is or is not the answer to our query.
enum class DnsReplyMatch {
  Accepted,
  WrongSource,   // not from the address and port the query went to
  TooShort,      // shorter than the header and the question sent
  NotAResponse,  // QR bit clear
  WrongId,       // ID differs from the query's
  WrongQuestion, // not exactly one question, or not the question sent (names compare case-blind)
};
const char *dnsReplyMatchText(DnsReplyMatch match);

// Decides whether `reply`, received from fromAddr:fromPort (network order address, host order
// port), answers `query`, which was sent to serverAddr:serverPort.
DnsReplyMatch matchDnsReply(const uint8_t *reply, size_t replyLength, const uint8_t *query,
                            size_t queryLength, uint32_t fromAddr, uint16_t fromPort,
                            uint32_t serverAddr, uint16_t serverPort);

struct DnsRecord {
  std::string name;
  uint16_t type = 0;
  uint16_t rclass = 0;
  uint32_t ttl = 0;
  uint32_t address = 0; // type A: the IPv4 address in network order
  std::string target;   // NS and CNAME: the name the record points to
};

struct DnsReply {
  uint16_t id = 0;
  uint16_t flags = 0;
  uint16_t questions = 0;
  std::vector<DnsRecord> answers;
  std::vector<DnsRecord> authorities;
  std::vector<DnsRecord> additional;
};

// Reads the records of a reply whose question section ends at `questionEnd` (the length of the
// query it answers, once matchDnsReply accepted it). False with a reason in `error` when the
// message is cut short, holds a bad name, an A record whose data is not 4 bytes, or announces
// more than kDnsMaxRecords records in a section.
bool readDnsReply(const uint8_t *message, size_t messageLength, size_t questionEnd, DnsReply &out,
                  std::string &error);

// The address of the last A record of the answer section (network order), if any.
std::optional<uint32_t> lastAnswerAddress(const DnsReply &reply);

// The summary ngethostbyname prints: the section counts, then one line per record.
std::string formatDnsSummary(const DnsReply &reply);

// Where ngethostbyname prints its summary and a failed send: standard output unless the program
// chooses another stream (dvr-cli keeps its standard output for its results). Any thread.
void setDnsSummaryStream(FILE *stream);

// Resolves `host` with a type A query over UDP. Names whose lower-cased first 80 characters
// contain the dynamic-DNS suffix go to the maker's DNS server, all others to the public resolver.
// Waits about 3 seconds in all for a matching answer; other datagrams are ignored. Prints a
// summary of the answer on the summary stream (above). Returns the last A record's address of the
// answer section in network order (as a signed 32-bit value), or -1.
int32_t ngethostbyname(const char *host);

// A dotted IPv4 address as it stands (no query), any other name through ngethostbyname. Returns
// the address in network order or -1.
int32_t resolveIpv4(const char *host);

} // namespace dvr
