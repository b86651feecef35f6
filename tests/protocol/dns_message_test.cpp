// Building and reading DNS messages, without sockets.

#include "protocol/dns_test_servers.h"
#include "protocol/dns_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace dvr {
namespace {

using test::DnsBytes;
using test::ipv4;

// ---- label form ----

struct LabelCase {
  const char *host;
  // Length of the buffer as told to the function under test; the real buffer is larger.
  size_t capacity;
  std::vector<uint8_t> expected; // empty: refused
};

class LabelFormTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelFormTest, WritesLabelsOrRefuses) {
  const LabelCase &c = GetParam();
  // The 8 extra bytes keep their 0xEE fill unless a write runs over. With capacity 0 they are the
  // whole buffer, so not even a terminating zero may be written.
  std::vector<uint8_t> out(c.capacity + 8, 0xEE);
  const int n = ChangetoDnsNameFormat(out.data(), c.capacity, c.host);
  if (c.expected.empty()) {
    EXPECT_EQ(n, -1);
  } else {
    // Must be an ASSERT: with n at -1 the range built on the next line would be invalid.
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.expected);
  }
  // Nothing is ever written past the capacity.
  for (size_t i = c.capacity; i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xEE) << i;
}

// The expected bytes come from the test's own writer, not from the function under test. That
// writer refuses nothing, so the refused cases give an empty vector instead.
std::vector<uint8_t> labels(const std::string &dotted) { return DnsBytes{}.name(dotted).bytes; }

// "ab.cde" needs 1 + 2 + 1 + 3 + 1 = 8 bytes: two length bytes, five letters and the final zero.
// Capacity 8 is therefore an exact fit and 7 must fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelFormTest,
    ::testing::Values(LabelCase{"ab.cde", 8, {2, 'a', 'b', 3, 'c', 'd', 'e', 0}},
                      LabelCase{"ab.cde", 7, {}},                                // one byte short
                      LabelCase{"Cam.ORVANA.Net", 64, labels("Cam.ORVANA.Net")}, // case kept
                      LabelCase{"single", 64, labels("single")},
                      LabelCase{"a..b", 64, {}}, // empty label
                      LabelCase{".a", 64, {}}, LabelCase{"a.", 64, {}}, LabelCase{"", 64, {}},
                      LabelCase{"x", 0, {}}, LabelCase{"", 0, {}}));

TEST(LabelFormTest, LabelOf63FitsAnd64IsRefused) {
  uint8_t out[128];
  const std::string ok(63, 'a');
  // 1 + 63 for the long label, 2 for "b" with its length byte, 1 for the final zero: 67 bytes.
  EXPECT_EQ(ChangetoDnsNameFormat(out, sizeof out, (ok + ".b").c_str()), 1 + 63 + 2 + 1);
  EXPECT_EQ(out[0], 63);
  // A length of 64 would be 0x40, which sets one of the two top bits that DNS keeps for pointers
  // and reserved label types. A label therefore cannot exceed 63.
  EXPECT_EQ(ChangetoDnsNameFormat(out, sizeof out, (ok + "a.b").c_str()), -1);
}

// ---- query ----

TEST(DnsQueryTest, ExactBytesWithTheGivenId) {
  uint8_t out[kDnsMaxQuery];
  const int n = buildDnsQuery(out, sizeof out, 0xBEEF, "ab.cde");
  // Multi-byte fields go high byte first. After the ID come the flags 0x0100 (recursion desired),
  // the counts 1, 0, 0, 0, the name, then type 1 (A) and class 1 (IN).
  const std::vector<uint8_t> expected = {0xBE, 0xEF, 0x01, 0x00, 0,   1,   0,   0, 0, 0, 0, 0,
                                         2,    'a',  'b',  3,    'c', 'd', 'e', 0, 0, 1, 0, 1};
  ASSERT_EQ(n, 12 + 8 + 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected);
}

TEST(DnsQueryTest, NameLongerThan255BytesInLabelFormIsRefused) {
  uint8_t out[1024];
  const std::string l63(63, 'x');
  // 3 * 64 + 62 + 1 = 255 bytes of label form: the longest name DNS carries.
  const std::string longest = l63 + "." + l63 + "." + l63 + "." + std::string(61, 'y');
  EXPECT_EQ(buildDnsQuery(out, sizeof out, 1, longest.c_str()), 12 + 255 + 4);
  // One more letter makes 256 bytes of label form. The last label has only 62 letters and the
  // buffer has room to spare, so only the limit on the whole name can refuse it.
  EXPECT_EQ(buildDnsQuery(out, sizeof out, 1, (longest + "y").c_str()), -1);
  // "ab" takes 4 bytes in label form, so the query needs 12 + 4 + 4 = 20 bytes; 19 is one short
  // and 20 an exact fit.
  EXPECT_EQ(buildDnsQuery(out, 12 + 4 + 3, 1, "ab"), -1); // capacity too small for "ab"
  EXPECT_EQ(buildDnsQuery(out, 12 + 4 + 4, 1, "ab"), 12 + 4 + 4);
}

// ---- ReadName ----

struct NameCase {
  const char *what;
  std::vector<uint8_t> message;
  // Offset in the message where reading starts, which may lie past its end.
  size_t position;
  bool ok;
  std::string name;
  // Bytes the name takes up at its starting position, not at the targets of its pointers: a
  // record's next field follows there. It is compared only when ok is true, so the 0 in refused
  // cases is a filler.
  size_t consumed;
};

class ReadNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadNameTest, ReadsOrFailsSafely) {
  const NameCase &c = GetParam();
  // A value that no case expects, so a successful read that forgets to set it fails the
  // comparison.
  size_t consumed = 12345;
  const auto name = ReadName(c.message.data(), c.message.size(), c.position, consumed);
  // Stops the test on a mismatch, so the optional is dereferenced below only when it holds a name.
  ASSERT_EQ(name.has_value(), c.ok) << c.what;
  if (c.ok) {
    EXPECT_EQ(*name, c.name) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
}

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Twelve bytes in place of a DNS header, so the first name starts at offset 12 as in a real
// message and {0xC0, 12} points to it.
const std::vector<uint8_t> kHead(12, 0);
const std::string k63(63, 'q');

// Offsets follow from the sizes: "ab.cde" fills 12 to 19, so the next name starts at 20; "ab"
// fills 12 to 15, so its two pointers sit at 16 and 18. The ring that adds labels gains an "a" on
// each pass and must still end. The longest accepted name has 4 * 63 + 3 = 255 characters of text
// but 4 * 64 + 1 = 257 bytes of label form, more than buildDnsQuery agrees to send.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNameTest,
    ::testing::Values(
        NameCase{"plain", cat(kHead, labels("ab.cde")), 12, true, "ab.cde", 8},
        NameCase{"root", cat(kHead, {0}), 12, true, "", 1},
        NameCase{"label then pointer", cat(cat(kHead, labels("ab.cde")), {1, 'x', 0xC0, 12}), 20,
                 true, "x.ab.cde", 4},
        NameCase{"pointer only", cat(cat(kHead, labels("ab.cde")), {0xC0, 12}), 20, true, "ab.cde",
                 2},
        NameCase{"pointer to pointer", cat(cat(kHead, labels("ab")), {0xC0, 12, 0xC0, 16}), 18,
                 true, "ab", 2},
        NameCase{"pointer to itself", cat(kHead, {0xC0, 12}), 12, false, "", 0},
        NameCase{"two pointers in a ring", cat(kHead, {0xC0, 14, 0xC0, 12}), 12, false, "", 0},
        NameCase{"ring that adds labels", cat(kHead, {1, 'a', 0xC0, 12}), 12, false, "", 0},
        NameCase{"pointer past the end", cat(kHead, {0xC0, 200}), 12, false, "", 0},
        NameCase{"pointer cut in half", cat(kHead, {1, 'a', 0xC0}), 12, false, "", 0},
        NameCase{"label past the end", cat(kHead, {5, 'a', 'b'}), 12, false, "", 0},
        NameCase{"no final zero", cat(kHead, {2, 'a', 'b'}), 12, false, "", 0},
        NameCase{"position past the end", cat(kHead, {0}), 40, false, "", 0},
        NameCase{"reserved label type 0x40", cat(kHead, {0x41, 'a', 0}), 12, false, "", 0},
        NameCase{"reserved label type 0x80", cat(kHead, {0x81, 'a', 0}), 12, false, "", 0},
        NameCase{"255 characters", cat(kHead, labels(k63 + "." + k63 + "." + k63 + "." + k63)), 12,
                 true, k63 + "." + k63 + "." + k63 + "." + k63, 4 * 64 + 1},
        NameCase{"257 characters",
                 cat(kHead, labels(k63 + "." + k63 + "." + k63 + "." + k63 + ".z")), 12, false, "",
                 0}));

// ---- accepting a reply ----

struct MatchCase {
  const char *what;
  // Edits a good reply in place before it is matched; left empty, the reply stays as built.
  std::function<void(std::vector<uint8_t> &reply)> change;
  // In network byte order, as ipv4() returns it.
  uint32_t fromAddr;
  uint16_t fromPort;
  DnsReplyMatch expected;
};

class MatchReplyTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchReplyTest, AcceptsOnlyTheAnswerToOurQuestion) {
  const MatchCase &c = GetParam();
  uint8_t query[kDnsMaxQuery];
  const int q = buildDnsQuery(query, sizeof query, 0x1234, "dvr1.Example.test");
  ASSERT_GT(q, 0);
  // The owner pointer 12 leads to the question's name, right after the header.
  std::vector<uint8_t> reply =
      test::replyHead(query, static_cast<size_t>(q), 1).aRecord(12, "192.0.2.1").bytes;
  // Calling an empty std::function throws, so the cases without a change must skip it.
  if (c.change)
    c.change(reply);
  EXPECT_EQ(matchDnsReply(reply.data(), reply.size(), query, static_cast<size_t>(q), c.fromAddr,
                          c.fromPort, ipv4("127.0.0.1"), 5353),
            c.expected)
      << c.what;
}

// Byte offsets for "dvr1.Example.test": the length 4 is at 12, "dvr1" at 13 to 16, the length 7 at
// 17 and "Example" from 18. The name takes 19 bytes, so the type is at 31 and 32, and 12 + 20 is
// its low byte; 28 there means AAAA. Byte 2 holds the response bit and byte 5 the low half of the
// question count. A cut to 20 bytes keeps the header but not the whole question.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchReplyTest,
    ::testing::Values(
        MatchCase{"the answer", {}, ipv4("127.0.0.1"), 5353, DnsReplyMatch::Accepted},
        MatchCase{"name in other case", [](auto &r) { r[13] = 'D', r[14] = 'V', r[18] = 'e'; },
                  ipv4("127.0.0.1"), 5353, DnsReplyMatch::Accepted},
        MatchCase{"another port", {}, ipv4("127.0.0.1"), 5354, DnsReplyMatch::WrongSource},
        MatchCase{"another address", {}, ipv4("127.0.0.2"), 5353, DnsReplyMatch::WrongSource},
        MatchCase{"wrong ID", [](auto &r) { r[1] ^= 1; }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::WrongId},
        MatchCase{"query, not response", [](auto &r) { r[2] &= 0x7F; }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::NotAResponse},
        MatchCase{"other name", [](auto &r) { r[14] = 'x'; }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::WrongQuestion},
        MatchCase{"other type", [](auto &r) { r[12 + 20] = 28; }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::WrongQuestion},
        MatchCase{"two questions", [](auto &r) { r[5] = 2; }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::WrongQuestion},
        MatchCase{"cut inside the question", [](auto &r) { r.resize(20); }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::TooShort},
        MatchCase{"empty", [](auto &r) { r.clear(); }, ipv4("127.0.0.1"), 5353,
                  DnsReplyMatch::TooShort}));

// ---- reading a reply ----

class ReadReplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_queryLength = static_cast<size_t>(buildDnsQuery(m_query, sizeof m_query, 7, "alias.test"));
  }
  // The counts are only claims in the header: the caller must append the matching records itself,
  // or leave them out on purpose.
  DnsBytes head(uint16_t an, uint16_t ns = 0, uint16_t ar = 0) const {
    return test::replyHead(m_query, m_queryLength, an, ns, ar);
  }
  bool read(const DnsBytes &m, DnsReply &out, std::string &error) const {
    return readDnsReply(m.data(), m.size(), m_queryLength, out, error);
  }
  // alias.test CNAME dvr.test, dvr.test A 192.0.2.10.
  DnsBytes cnameThenA() const {
    DnsBytes m = head(2);
    // Offset 18 is the "test" label inside alias.test, so these 6 bytes read as dvr.test.
    m.pointer(12).fixed(kDnsTypeCname, 6).raw({3, 'd', 'v', 'r', 0xC0, 18});
    // The CNAME's data starts 12 bytes into its record: 2 for the owner pointer, 2 type, 2 class,
    // 4 TTL, 2 data length. The A record's owner thus points into the data of the record before
    // it.
    const uint16_t dvr = static_cast<uint16_t>(m_queryLength + 12);
    return m.aRecord(dvr, "192.0.2.10");
  }

  uint8_t m_query[kDnsMaxQuery]{};
  // Also the offset of the first record in a reply: 12 header + 12 name + 4 type and class = 28.
  size_t m_queryLength = 0;
};

TEST_F(ReadReplyTest, CnameThenAGivesTheAddressAndTheSummary) {
  DnsReply reply;
  std::string error;
  ASSERT_TRUE(read(cnameThenA(), reply, error)) << error;
  ASSERT_EQ(reply.answers.size(), 2u);
  EXPECT_EQ(reply.answers[0].target, "dvr.test");
  EXPECT_EQ(reply.answers[1].name, "dvr.test");
  EXPECT_EQ(lastAnswerAddress(reply), ipv4("192.0.2.10"));
  EXPECT_EQ(formatDnsSummary(reply),
            "\n 1 Questions.\n 2 Answers.\n 0 Authoritative Servers.\n 0 Additional records.\n\n"
            "Name  :  alias.test has alias name : dvr.test\n"
            "Name  :  dvr.test has IPv4 address :  192.0.2.10\n");
}

TEST_F(ReadReplyTest, LastARecordOfTheAnswerSectionWins) {
  // Nothing in the message marks where a section ends except these counts, so the records below
  // must be added in the order answers, authorities, additional.
  DnsBytes m = head(2, 1, 2);
  m.aRecord(12, "192.0.2.1").aRecord(12, "192.0.2.2");
  m.pointer(12).fixed(kDnsTypeNs, 5).raw({2, 'n', 's', 0xC0, 18});
  // An AAAA record. It has no IPv4 address to give but still takes a place in the list, which is
  // why the A record after it is additional[1].
  m.pointer(12).fixed(28, 16).raw({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  m.aRecord(12, "192.0.2.3"); // additional: not the answer
  DnsReply reply;
  std::string error;
  ASSERT_TRUE(read(m, reply, error)) << error;
  EXPECT_EQ(lastAnswerAddress(reply), ipv4("192.0.2.2"));
  ASSERT_EQ(reply.authorities.size(), 1u);
  EXPECT_EQ(reply.authorities[0].target, "ns.test");
  ASSERT_EQ(reply.additional.size(), 2u);
  EXPECT_EQ(reply.additional[1].address, ipv4("192.0.2.3"));
  EXPECT_NE(formatDnsSummary(reply).find("has authoritative nameserver : ns.test"),
            std::string::npos);
}

TEST_F(ReadReplyTest, NoAddressWithoutAnARecordInTheAnswers) {
  DnsReply reply;
  std::string error;
  // The A record sits in the additional section, so it must not count as the answer.
  ASSERT_TRUE(read(head(0, 0, 1).aRecord(12, "192.0.2.3"), reply, error)) << error;
  EXPECT_FALSE(lastAnswerAddress(reply).has_value());
  DnsBytes onlyCname = head(1);
  // The alias points to its own owner name. The name itself reads fine, so the reply is accepted;
  // it just holds no address.
  onlyCname.pointer(12).fixed(kDnsTypeCname, 2).pointer(12);
  ASSERT_TRUE(read(onlyCname, reply, error)) << error;
  EXPECT_FALSE(lastAnswerAddress(reply).has_value());
}

// The whole reply is 28 + 18 + 16 = 62 bytes. A cut at 46 falls exactly between the two records
// and must fail too, since the header still promises two answers.
TEST_F(ReadReplyTest, EveryCutOfAGoodReplyFailsCleanly) {
  const DnsBytes whole = cnameThenA();
  DnsReply reply;
  std::string error;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // A copy of exactly `cut` bytes, so that a read past it shows under AddressSanitizer.
    std::vector<uint8_t> part(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(readDnsReply(part.data(), part.size(), m_queryLength, reply, error)) << cut;
  }
}

TEST_F(ReadReplyTest, MoreThan20RecordsInAnySectionAreRefused) {
  for (int section = 0; section < 3; ++section) {
    // 20 is the largest count accepted and 21 the first refused; 0xFFFF is the largest the field
    // can hold.
    for (uint16_t count : {uint16_t{20}, uint16_t{21}, uint16_t{0xFFFF}}) {
      const uint16_t an = section == 0 ? count : 0;
      const uint16_t ns = section == 1 ? count : 0;
      const uint16_t ar = section == 2 ? count : 0;
      DnsBytes m = head(an, ns, ar);
      // For a count of 21 all the records are really there, so the refusal cannot come from a
      // message that ends early. For 0xFFFF the message stays small and the count alone is absurd.
      for (int i = 0; i < std::min<int>(count, 21); ++i)
        m.aRecord(12, "192.0.2.9");
      DnsReply reply;
      std::string error;
      EXPECT_EQ(read(m, reply, error), count <= 20) << section << " " << count;
    }
  }
}

TEST_F(ReadReplyTest, MalformedRecordsFailTheLookup) {
  struct Case {
    const char *what;
    DnsBytes message;
  };
  std::vector<Case> cases;
  cases.push_back({"A with 2 data bytes", head(1)});
  // The data length agrees with the bytes present; it is only wrong for an A record, which needs
  // 4.
  cases.back().message.pointer(12).fixed(kDnsTypeA, 2).raw({1, 2});
  cases.push_back({"owner name loops", head(1)});
  // The owner pointer is the first thing at m_queryLength, so it points to itself.
  cases.back()
      .message.pointer(static_cast<uint16_t>(m_queryLength))
      .fixed(kDnsTypeA, 4)
      .raw({1, 2, 3, 4});
  cases.push_back({"CNAME data loops", head(1)});
  // The data starts 12 bytes into the record, so this pointer also targets itself.
  cases.back()
      .message.pointer(12)
      .fixed(kDnsTypeCname, 2)
      .pointer(static_cast<uint16_t>(m_queryLength + 12));
  cases.push_back({"CNAME name runs past its data", head(1)});
  // The name needs 5 bytes and all of them are in the message, so only a check against the
  // declared length of 2 finds the overrun.
  cases.back().message.pointer(12).fixed(kDnsTypeCname, 2).raw({3, 'a', 'b', 'c', 0});
  cases.push_back({"data length past the end", head(1)});
  cases.back().message.pointer(12).fixed(kDnsTypeA, 400).raw({1, 2, 3, 4});
  for (const Case &c : cases) {
    DnsReply reply;
    std::string error;
    EXPECT_FALSE(read(c.message, reply, error)) << c.what;
    // A refusal must also say why.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST_F(ReadReplyTest, OtherRecordTypesAreSkippedWhole) {
  // A TXT record whose data would not read as a name, then the A record.
  DnsBytes m = head(2);
  // The length byte 3 claims the other three bytes as one label, which leaves no room for an
  // ending within the 4 data bytes. The reader has to step over them by the data length to land on
  // the A record.
  m.pointer(12).fixed(16, 4).raw({3, 'a', 0xC0, 0xFF});
  m.aRecord(12, "192.0.2.77");
  DnsReply reply;
  std::string error;
  ASSERT_TRUE(read(m, reply, error)) << error;
  EXPECT_EQ(lastAnswerAddress(reply), ipv4("192.0.2.77"));
}

} // namespace
} // namespace dvr
