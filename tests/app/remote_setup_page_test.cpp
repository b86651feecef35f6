// Who may open remote setup and which page address a recorder gets.

#include "app/remote_setup/remote_setup_page.h"

#include <gtest/gtest.h>

namespace dvr {
namespace {

// Only the case of the letters is forgiven: the text is not trimmed, and must be the whole word,
// so "administrator" is refused.
TEST(RemoteSetupPage, AdminCheckIgnoresCaseButNotSpaces) {
  for (const char *ok : {"admin", "ADMIN", "Admin", "aDmIn"})
    EXPECT_TRUE(isAdminId(ok)) << ok;
  for (const char *refused : {" admin", "admin ", "adm in", "", "administrator", "user"})
    EXPECT_FALSE(isAdminId(refused)) << '"' << refused << '"';
}

TEST(RemoteSetupPage, DeviceTypePicksThePagePath) {
  EXPECT_EQ(remoteSetupDevType(0), 1);
  // 199 and 200 are the two sides of the border: up to 199 gives type 1 with the index page, from
  // 200 on type 2 with the CGI page.
  EXPECT_EQ(remoteSetupDevType(199), 1);
  EXPECT_EQ(remoteSetupDevType(200), 2);
  EXPECT_EQ(remoteSetupDevType(255), 2);
  // The port stays in the address even when it is 80, the default for http.
  EXPECT_EQ(remoteSetupUrl(remoteSetupDevType(199), "192.168.1.100", 80).toString(),
            "http://192.168.1.100:80/index.html?client");
  EXPECT_EQ(remoteSetupUrl(remoteSetupDevType(200), "192.168.1.100", 80).toString(),
            "http://192.168.1.100:80/cgi-bin/websetup.cgi");
  EXPECT_EQ(remoteSetupTitle("192.168.1.100", 80), "Remote Setup - 192.168.1.100:80");
}

TEST(RemoteSetupPage, HostNamesGoInAsTyped) {
  EXPECT_EQ(remoteSetupUrl(1, "shop12.orvana.net", 8080).toString(),
            "http://shop12.orvana.net:8080/index.html?client");
  // An IPv6 address gets brackets, without which its colons would run into the port.
  EXPECT_EQ(remoteSetupUrl(2, "::1", 8080).toString(), "http://[::1]:8080/cgi-bin/websetup.cgi");
}

TEST(RemoteSetupPage, TextThatIsNotAHostGivesNoAddress) {
  // Pasted into a format these would have named another host, path or user.
  for (const char *bad : {"", "evil.example/x?", "a b", "user@evil.example", "host:99", "host#frag",
                          "[::1", "exa\nmple", "host/../"}) {
    EXPECT_FALSE(remoteSetupUrl(1, QString::fromUtf8(bad), 80).isValid()) << '"' << bad << '"';
  }
  // Ports just outside 1 to 65535 give no address either, even with a good host.
  EXPECT_FALSE(remoteSetupUrl(1, "10.0.0.1", 0).isValid());
  EXPECT_FALSE(remoteSetupUrl(1, "10.0.0.1", 65536).isValid());
}

} // namespace
} // namespace dvr
