/*
 * Resolves host names to IPv4 addresses with a small DNS client over UDP. resolveIpv4 accepts
 * dotted text directly and passes other names to ngethostbyname, which sends one query and reads
 * datagrams until one matches or three seconds have passed. The matching datagram is decoded by
 * readDnsReply, printed as a summary and reduced to the last address among its answers. Addresses
 * stay in network byte order up to the return value, where -1 means failure. The stream for the
 * summary is kept between calls.
 */
#include "protocol/dns_util.h"

#include "protocol/dvr_log.h"
#include "protocol/settings.h"
#include "protocol/socket_util.h"
#include "protocol/wire_bytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>

namespace dvr {

// Turns dotted text into length-prefixed labels: "ab.com" becomes 2 a b 3 c o m 0, and the result
// is 8 because the final zero counts. Empty labels are refused, so an empty name, "a..b" and a
// trailing dot all give -1. After a failure the buffer may hold the labels written so far.
int ChangetoDnsNameFormat(uint8_t *out, size_t capacity, const char *host) {
  if (out == nullptr || host == nullptr)
    return -1;
  size_t written = 0;
  const char *label = host;
  while (true) {
    const char *dot = std::strchr(label, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - label) : std::strlen(label);
    // A length above 63 would reach into the two top bits, which mark a compression pointer on the
    // wire.
    if (length == 0 || length > 63)
      return -1;
    // This label, and at least the final zero byte after it.
    if (written + 1 + length + 1 > capacity)
      return -1;
    out[written++] = static_cast<uint8_t>(length);
    std::memcpy(out + written, label, length);
    written += length;
    if (dot == nullptr)
      break;
    label = dot + 1;
  }
  out[written++] = 0;
  return static_cast<int>(written);
}

// Reads a possibly compressed name as dotted text. consumed counts only the bytes at the starting
// position, up to the first pointer: the label "www" followed by a pointer gives 1 + 3 + 2 = 6,
// however long the target is. It is set only on success.
std::optional<std::string> ReadName(const uint8_t *message, size_t messageLength, size_t position,
                                    size_t &consumed) {
  // Every pointer of a sound name leads to at least one more label, so a name within the length
  // limit never needs more hops than it has characters; more means the pointers loop.
  constexpr int kMaxPointerHops = static_cast<int>(kDnsMaxNameText) + 1;
  std::string name;
  size_t p = position;
  size_t count = 0;
  bool jumped = false;
  int hops = 0;
  while (true) {
    // Checked on each pass, because a pointer can lead to an offset beyond the end of the message.
    if (p >= messageLength)
      return std::nullopt;
    const uint8_t length = message[p];
    if (length == 0) {
      if (!jumped)
        count = p - position + 1;
      break;
    }
    if ((length & 0xC0) == 0xC0) {
      if (p + 1 >= messageLength)
        return std::nullopt;
      if (!jumped)
        count = p - position + 2;
      jumped = true;
      if (++hops > kMaxPointerHops)
        return std::nullopt;
      // The low six bits and the next byte form a 14-bit offset from the message start: C0 0C
      // means 12, the first byte after the header.
      p = (static_cast<size_t>(length & 0x3F) << 8) | message[p + 1];
      continue;
    }
    if ((length & 0xC0) != 0)
      return std::nullopt; // label types 01 and 10 are not defined
    if (p + 1 + length > messageLength)
      return std::nullopt;
    // The count includes the joining dot. A pointer loop that passes through labels ends here as
    // the name grows, while one made of pointers alone ends at the hop limit.
    const size_t grown = name.size() + (name.empty() ? 0 : 1) + length;
    if (grown > kDnsMaxNameText)
      return std::nullopt;
    if (!name.empty())
      name += '.';
    name.append(reinterpret_cast<const char *>(message + p + 1), length);
    p += 1 + length;
  }
  consumed = count;
  return name;
}

int buildDnsQuery(uint8_t *out, size_t capacity, uint16_t id, const char *host) {
  // Room for the header, a one-byte name and the four bytes of type and class; it also keeps the
  // subtraction below from wrapping.
  if (out == nullptr || capacity < kDnsHeaderSize + 1 + 4)
    return -1;
  const size_t nameRoom = std::min(capacity - kDnsHeaderSize - 4, kDnsMaxLabelForm);
  const int nameLength = ChangetoDnsNameFormat(out + kDnsHeaderSize, nameRoom, host);
  if (nameLength < 0)
    return -1;
  wire::putBe16(out + 0, id);
  wire::putBe16(out + 2, 0x0100); // recursion desired
  wire::putBe16(out + 4, 1);
  wire::putBe16(out + 6, 0);
  wire::putBe16(out + 8, 0);
  wire::putBe16(out + 10, 0);
  uint8_t *question = out + kDnsHeaderSize + nameLength;
  wire::putBe16(question, kDnsTypeA);
  wire::putBe16(question + 2, 1); // IN
  // For "ab.com" this is 12 + 8 + 4 = 24 bytes.
  return static_cast<int>(kDnsHeaderSize) + nameLength + 4;
}

const char *dnsReplyMatchText(DnsReplyMatch match) {
  switch (match) {
  case DnsReplyMatch::Accepted:
    return "accepted";
  case DnsReplyMatch::WrongSource:
    return "not from the server asked";
  case DnsReplyMatch::TooShort:
    return "too short";
  case DnsReplyMatch::NotAResponse:
    return "not a response";
  case DnsReplyMatch::WrongId:
    return "wrong ID";
  case DnsReplyMatch::WrongQuestion:
    return "wrong question";
  }
  return "?";
}

// Decides whether a datagram answers this query. The order matters: the length test must come
// before any byte is read, as it bounds the later reads of both buffers.
DnsReplyMatch matchDnsReply(const uint8_t *reply, size_t replyLength, const uint8_t *query,
                            size_t queryLength, uint32_t fromAddr, uint16_t fromPort,
                            uint32_t serverAddr, uint16_t serverPort) {
  if (fromAddr != serverAddr || fromPort != serverPort)
    return DnsReplyMatch::WrongSource;
  // A reply repeats the question, so it cannot be shorter than the query.
  if (queryLength < kDnsHeaderSize || replyLength < queryLength)
    return DnsReplyMatch::TooShort;
  if ((reply[2] & 0x80) == 0)
    return DnsReplyMatch::NotAResponse;
  if (reply[0] != query[0] || reply[1] != query[1])
    return DnsReplyMatch::WrongId;
  // With exactly one question, equal to the one asked, the answers start at queryLength, which
  // ngethostbyname relies on when it calls readDnsReply.
  if (wire::getBe16(reply + 4) != 1)
    return DnsReplyMatch::WrongQuestion;
  // Length bytes are below 64 and type and class bytes are 0 or 1, so folding every byte only
  // folds the name's letters.
  for (size_t i = kDnsHeaderSize; i < queryLength; ++i) {
    if (std::tolower(reply[i]) != std::tolower(query[i]))
      return DnsReplyMatch::WrongQuestion;
  }
  return DnsReplyMatch::Accepted;
}

namespace {

// Decodes the record at pos and moves pos to the next one. After a failure pos may be left inside
// the record, so the caller has to stop.
bool readRecord(const uint8_t *message, size_t length, size_t &pos, DnsRecord &record,
                std::string &error) {
  size_t consumed = 0;
  auto name = ReadName(message, length, pos, consumed);
  if (!name) {
    error = "bad owner name at offset " + std::to_string(pos);
    return false;
  }
  record.name = std::move(*name);
  pos += consumed;
  // Type, class, TTL and data length take 2 + 2 + 4 + 2 bytes. ReadName counts only bytes inside
  // the message, so pos cannot exceed length and the subtraction cannot wrap.
  if (length - pos < 10) {
    error = "record cut short at offset " + std::to_string(pos);
    return false;
  }
  record.type = wire::getBe16(message + pos);
  record.rclass = wire::getBe16(message + pos + 2);
  record.ttl = wire::getBe32(message + pos + 4);
  const uint16_t rdlength = wire::getBe16(message + pos + 8);
  pos += 10;
  if (length - pos < rdlength) {
    error = "record data cut short at offset " + std::to_string(pos);
    return false;
  }
  if (record.type == kDnsTypeA) {
    if (rdlength != 4) {
      error = "A record with " + std::to_string(rdlength) + " data bytes";
      return false;
    }
    std::memcpy(&record.address, message + pos, 4); // already in network order
  } else if (record.type == kDnsTypeCname || record.type == kDnsTypeNs) {
    // The name must lie within the record's own data.
    auto target = ReadName(message, pos + rdlength, pos, consumed);
    if (!target) {
      error = "bad name in record data at offset " + std::to_string(pos);
      return false;
    }
    record.target = std::move(*target);
  }
  // Other types (AAAA, SOA, ...) carry no name we use; their data is skipped whole.
  pos += rdlength;
  return true;
}

} // namespace

// Decodes the header and the three record sections. The question is not parsed: questionEnd must
// already point past it. On failure, out may be partly filled and error says why.
bool readDnsReply(const uint8_t *message, size_t messageLength, size_t questionEnd, DnsReply &out,
                  std::string &error) {
  out = DnsReply{};
  if (messageLength < kDnsHeaderSize || questionEnd < kDnsHeaderSize ||
      questionEnd > messageLength) {
    error = "message cut short";
    return false;
  }
  out.id = wire::getBe16(message);
  out.flags = wire::getBe16(message + 2);
  out.questions = wire::getBe16(message + 4);
  const uint16_t counts[3] = {wire::getBe16(message + 6), wire::getBe16(message + 8),
                              wire::getBe16(message + 10)};
  std::vector<DnsRecord> *sections[3] = {&out.answers, &out.authorities, &out.additional};
  // All counts are checked before any resize, so a count from the wire, up to 65535, cannot size a
  // vector beyond the limit.
  for (int s = 0; s < 3; ++s) {
    if (counts[s] > kDnsMaxRecords) {
      error = "section with " + std::to_string(counts[s]) + " records";
      return false;
    }
  }
  size_t pos = questionEnd;
  // Sections follow one another without stored offsets, so they must be read in this order and
  // none can be skipped.
  for (int s = 0; s < 3; ++s) {
    sections[s]->resize(counts[s]);
    for (DnsRecord &record : *sections[s]) {
      if (!readRecord(message, messageLength, pos, record, error))
        return false;
    }
  }
  return true;
}

// The last A record wins: with two of them the second is returned. CNAME records are passed over,
// and an answer section without an A record gives no value.
std::optional<uint32_t> lastAnswerAddress(const DnsReply &reply) {
  std::optional<uint32_t> address;
  for (const DnsRecord &record : reply.answers) {
    if (record.type == kDnsTypeA)
      address = record.address;
  }
  return address;
}

// snprintf cuts a line that would exceed the buffer instead of overrunning it. Records other than
// A, CNAME and NS show only their name.
std::string formatDnsSummary(const DnsReply &reply) {
  char line[600];
  std::string text;
  std::snprintf(line, sizeof line, "\n %d Questions.", reply.questions);
  text += line;
  std::snprintf(line, sizeof line, "\n %d Answers.", static_cast<int>(reply.answers.size()));
  text += line;
  std::snprintf(line, sizeof line, "\n %d Authoritative Servers.",
                static_cast<int>(reply.authorities.size()));
  text += line;
  std::snprintf(line, sizeof line, "\n %d Additional records.\n\n",
                static_cast<int>(reply.additional.size()));
  text += line;
  for (const auto *section : {&reply.answers, &reply.authorities, &reply.additional}) {
    for (const DnsRecord &record : *section) {
      std::snprintf(line, sizeof line, "Name  :  %s ", record.name.c_str());
      text += line;
      if (record.type == kDnsTypeA) {
        char dotted[INET_ADDRSTRLEN] = {};
        in_addr addr{};
        addr.s_addr = record.address;
        inet_ntop(AF_INET, &addr, dotted, sizeof dotted);
        std::snprintf(line, sizeof line, "has IPv4 address :  %s", dotted);
        text += line;
      } else if (record.type == kDnsTypeCname) {
        std::snprintf(line, sizeof line, "has alias name : %s", record.target.c_str());
        text += line;
      } else if (record.type == kDnsTypeNs) {
        std::snprintf(line, sizeof line, "has authoritative nameserver : %s",
                      record.target.c_str());
        text += line;
      }
      text += '\n';
    }
  }
  return text;
}

namespace {

// The server for `host`: the maker's for names under the dynamic-DNS suffix, else the public one.
const HostPort &dnsServerFor(const char *host) {
  // Only the first 80 characters are compared. The host is lower-cased but the suffix is not, so
  // the configured suffix must be in lower case to match.
  std::string lower(host, strnlen(host, 80));
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Settings &s = settings();
  return lower.find(s.ddnsSuffix) != std::string::npos ? s.ddnsDnsServer : s.publicDnsServer;
}

// The low 16 bits become the query's ID, which matchDnsReply compares with the one in the reply.
uint16_t randomQueryId() {
  std::random_device source;
  return static_cast<uint16_t>(source());
}

// The static inside the function is set up on first use, so it is ready even for a call made
// during static initialisation.
std::atomic<FILE *> &summaryStream() {
  static std::atomic<FILE *> stream{stdout};
  return stream;
}

} // namespace

// The stream is not owned here. It must not be null, and it must stay open while a lookup may
// still write to it.
void setDnsSummaryStream(FILE *stream) { summaryStream().store(stream); }

// Blocks the calling thread for up to about three seconds. The host must be a name, because dotted
// text would be sent as a query; resolveIpv4 filters that out first.
int32_t ngethostbyname(const char *host) {
  if (host == nullptr || *host == '\0')
    return -1;
  const HostPort server = dnsServerFor(host);
  uint32_t serverAddr = 0;
  if (!parseDottedIpv4(server.host.c_str(), serverAddr)) {
    dvr_log("DNS server is not an IPv4 address: %s", server.host.c_str());
    return -1;
  }
  uint8_t query[kDnsMaxQuery];
  const int queryLength = buildDnsQuery(query, sizeof query, randomQueryId(), host);
  if (queryLength < 0) {
    dvr_log("DNS name cannot be asked: %.300s", host);
    return -1;
  }

  UniqueFd sock(::socket(AF_INET, SOCK_DGRAM, 0));
  if (!sock.valid()) {
    dvr_log("DNS socket() failed: %d", errno);
    return -1;
  }
  const int flags = fcntl(sock.get(), F_GETFL, 0);
  // poll can report a datagram that the system then drops, for example over a bad checksum.
  // Non-blocking mode keeps recvfrom from hanging past the deadline in that case.
  if (flags < 0 || fcntl(sock.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    dvr_log("DNS socket not non-blocking: %d", errno);
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.port);
  to.sin_addr.s_addr = serverAddr;
  if (::sendto(sock.get(), query, static_cast<size_t>(queryLength), 0,
               reinterpret_cast<const sockaddr *>(&to), sizeof to) != queryLength) {
    // Reported, and the wait below still runs: it ends the lookup the same way.
    FILE *out = summaryStream().load();
    std::fprintf(out, "\nsendto failed : %d\n", errno);
    std::fflush(out);
  }

  std::vector<uint8_t> buffer(kDnsReceiveBuffer);
  // One deadline covers the whole wait, so ignored datagrams do not extend it. The steady clock is
  // not affected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond rounds down to 0 and ends the wait. The check also keeps a negative
    // timeout, which means no limit, away from poll.
    if (left.count() <= 0) {
      dvr_log("DNS: no answer for %.300s within 3 s", host);
      closeAbortive(sock.release());
      return -1;
    }
    pollfd pfd{sock.get(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      dvr_log("DNS poll error: %d", errno);
      closeAbortive(sock.release());
      return -1;
    }
    // A time-out or an interrupted call goes back to the top, where the deadline decides.
    if (ready <= 0)
      continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(sock.get(), buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        continue;
      dvr_log("DNS recvfrom error: %d", errno);
      closeAbortive(sock.release());
      return -1;
    }
    const size_t length = static_cast<size_t>(n);
    // Both addresses are in network order, but server.port is in host order, so the sender's port
    // is converted first.
    const DnsReplyMatch match =
        matchDnsReply(buffer.data(), length, query, static_cast<size_t>(queryLength),
                      from.sin_addr.s_addr, ntohs(from.sin_port), serverAddr, server.port);
    if (match != DnsReplyMatch::Accepted) {
      char fromText[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &from.sin_addr, fromText, sizeof fromText);
      dvr_log("DNS datagram from %s:%u ignored: %s", fromText, ntohs(from.sin_port),
              dnsReplyMatchText(match));
      // A datagram that does not match does not end the lookup, so the real answer can still
      // arrive in the time left.
      continue;
    }
    closeAbortive(sock.release());

    DnsReply reply;
    std::string error;
    // The accepted reply repeats the question at the same length, so the query's length marks
    // where its records begin.
    if (!readDnsReply(buffer.data(), length, static_cast<size_t>(queryLength), reply, error)) {
      dvr_log("DNS answer for %.300s refused: %s", host, error.c_str());
      return -1;
    }
    FILE *out = summaryStream().load();
    std::fputs(formatDnsSummary(reply).c_str(), out);
    std::fflush(out);
    const auto address = lastAnswerAddress(reply);
    // A well-formed reply without an A record, such as one holding only an alias, also gives -1.
    return address ? static_cast<int32_t>(*address) : -1;
  }
}

// Dotted text is converted without any network traffic, so it works even when no DNS server can be
// reached.
int32_t resolveIpv4(const char *host) {
  uint32_t address = 0;
  if (parseDottedIpv4(host, address))
    return static_cast<int32_t>(address);
  return ngethostbyname(host);
}

} // namespace dvr
