// The redirector's request text and the reading of its reply page, without sockets.

#include "protocol/ddns_redirect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dvr {
namespace {

// One reply page and what the parser makes of it.
struct PageCase {
  const char *what;
  std::string page;
  // 0 means that a host was found, -1 that the page cannot be used, and -2 that it has the
  // required headers but carries DVR_Error=.
  int result;
  std::string host; // when result is 0
};

class DdnsPageTest : public ::testing::TestWithParam<PageCase> {};

// The host starts with a marker text, so a failing parse that wrote even part of a host would be
// noticed. Callers can rely on their old address still being there.
TEST_P(DdnsPageTest, ReadsTheRecorderHost) {
  const PageCase &c = GetParam();
  std::string host = "untouched";
  EXPECT_EQ(parseDdnsRedirectPage(c.page, host), c.result) << c.what;
  EXPECT_EQ(host, c.result == 0 ? c.host : "untouched") << c.what;
}

// Adds only the status line and the blank line, so the headers passed in must each end with their
// own line break.
std::string page(const std::string &headers, const std::string &body) {
  return "HTTP/1.1 302 Found\r\n" + headers + "\r\n" + body;
}
// Both headers are needed, as the rows lacking one of them show. The address in Location is not
// the one used: the row with rec.example.net gets its host from the link.
const std::string kHeaders = "Server: ddns\r\nLocation: http://203.0.113.5:8080/\r\n";
// The mixed case of the tag matters, since the row with a lower-case href is refused.
std::string link(const std::string &url) {
  return "<html><body><a HREF=\"" + url + "\">here</a></body></html>";
}

// A host may have 259 characters and fails at 260, and either a colon or a slash ends it. The
// headers are judged before the body, so DVR_Error= without them gives -1 and not -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdnsPageTest,
    ::testing::Values(
        PageCase{"host, port and path", page(kHeaders, link("http://203.0.113.5:8080/index.htm")),
                 0, "203.0.113.5"},
        PageCase{"host and path", page(kHeaders, link("http://rec.example.net/x")), 0,
                 "rec.example.net"},
        PageCase{"longest host", page(kHeaders, link("http://" + std::string(259, 'h') + "/")), 0,
                 std::string(259, 'h')},
        PageCase{"host one too long",
                 page(kHeaders, link("http://" + std::string(260, 'h') + ":1")), -1, ""},
        PageCase{"DVR_Error= wins over a link",
                 page(kHeaders, "DVR_Error=1 " + link("http://203.0.113.5:8080/")), -2, ""},
        PageCase{"DVR_Error= without headers", page("", "DVR_Error=1"), -1, ""},
        PageCase{"no Location", page("Server: ddns\r\n", link("http://203.0.113.5:8080/")), -1, ""},
        PageCase{"no Server", page("Location: x\r\n", link("http://203.0.113.5:8080/")), -1, ""},
        PageCase{"no link", page(kHeaders, "<html>moved</html>"), -1, ""},
        PageCase{"link in other spelling", page(kHeaders, "<a href=\"http://203.0.113.5:8080/\">"),
                 -1, ""},
        PageCase{"https link", page(kHeaders, link("https://203.0.113.5:8080/")), -1, ""},
        PageCase{"host without end", kHeaders + "<a HREF=\"http://203.0.113.5", -1, ""},
        PageCase{"empty host", page(kHeaders, link("http://:8080/")), -1, ""},
        PageCase{"empty page", "", -1, ""}));

TEST(DdnsRequestTest, FourLinesWithTheHostAsTyped) {
  uint8_t buffer[kDdnsSendBuffer];
  // Filled with a non-zero pattern, so the zeros checked after the text must have been written by
  // the builder.
  std::memset(buffer, 0x55, sizeof buffer);
  const int n = buildDdnsRequest(buffer, sizeof buffer, "MyDvr.DDNS.Orvana.net");
  const std::string expected = "GET / HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0\r\n"
                               "Host: MyDvr.DDNS.Orvana.net\r\n\r\n";
  ASSERT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(n)), expected);
  for (size_t i = static_cast<size_t>(n); i < sizeof buffer; ++i)
    EXPECT_EQ(buffer[i], 0) << i;
}

TEST(DdnsRequestTest, RequestThatWouldNotFit260BytesIsRefused) {
  // 64 bytes of fixed text, so the host may have 195 characters (and the final zero fits).
  uint8_t buffer[kDdnsSendBuffer + 16];
  // The 16 bytes beyond the size passed in keep the pattern unless the builder writes past its
  // limit.
  std::memset(buffer, 0x55, sizeof buffer);
  // 64 + 195 is 259, and the closing zero makes it 260, the whole buffer. One more character no
  // longer fits.
  EXPECT_EQ(buildDdnsRequest(buffer, kDdnsSendBuffer, std::string(195, 'a')), 259);
  EXPECT_EQ(buildDdnsRequest(buffer, kDdnsSendBuffer, std::string(196, 'a')), -1);
  // The explicit length keeps the characters after the zero byte. Such a host is refused and not
  // cut short at the zero.
  EXPECT_EQ(buildDdnsRequest(buffer, kDdnsSendBuffer, std::string("ab\0cd", 5)), -1);
  for (size_t i = kDdnsSendBuffer; i < sizeof buffer; ++i)
    EXPECT_EQ(buffer[i], 0x55) << i;
}

} // namespace
} // namespace dvr
