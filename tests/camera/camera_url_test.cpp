#include "camera/camera_source.h"
#include "camera/camera_url.h"

#include <gtest/gtest.h>

namespace dvr::camera {
namespace {

TEST(CameraUrl, WithoutCredentialsStripsUserAndPasswordFromEveryUrl) {
  struct Case {
    const char *text;
    const char *shown;
  };
  const Case cases[] = {
      {"rtsp://10.0.0.5/stream1", "rtsp://10.0.0.5/stream1"},
      {"rtsp://admin@10.0.0.5/stream1", "rtsp://10.0.0.5/stream1"},
      {"rtsp://admin:secret@10.0.0.5:8554/stream1", "rtsp://10.0.0.5:8554/stream1"},
      {"rtsp://admin:p%40ss@cam.local/live", "rtsp://cam.local/live"},
      // A password typed with '@', ':' and '/' in it goes whole: the last '@' ends it.
      {"rtsp://admin:p@ss:w/rd@cam.local/live", "rtsp://cam.local/live"},
      {"RTSP://Admin:Secret@[::1]:554/a?b=c", "RTSP://[::1]:554/a?b=c"},
      {"rtsp://admin:secret@cam.local", "rtsp://cam.local"},
      {"open rtsp://a:b@h1/x failed, retry rtsp://c:d@h2/y",
       "open rtsp://h1/x failed, retry rtsp://h2/y"},
      {"'rtsp://a:b@h/x'", "'rtsp://h/x'"},
      {"tcp://u:p@127.0.0.1:554?timeout=0", "tcp://127.0.0.1:554?timeout=0"},
      {"user@host is no URL", "user@host is no URL"},
      {"rtsp://", "rtsp://"},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(withoutCredentials(c.text), c.shown) << c.text;
  }
}

TEST(CameraUrl, ParsesHostPortPathAndCredentials) {
  struct Case {
    const char *text;
    const char *host;
    int port;
    const char *path;
    const char *user;
    const char *password;
    const char *shown;
  };
  const Case cases[] = {
      {"rtsp://10.0.0.5/stream1", "10.0.0.5", 554, "/stream1", "", "", "rtsp://10.0.0.5/stream1"},
      {"rtsp://cam:8554", "cam", 8554, "", "", "", "rtsp://cam:8554"},
      {"rtsp://admin:p%40ss@cam/live?ch=1", "cam", 554, "/live?ch=1", "admin", "p@ss",
       "rtsp://cam/live?ch=1"},
      {"rtsp://admin:p@ss:w/rd@cam:10554/a/b", "cam", 10554, "/a/b", "admin", "p@ss:w/rd",
       "rtsp://cam:10554/a/b"},
      {"rtsp://viewer@[fe80::1]:554/x", "fe80::1", 554, "/x", "viewer", "",
       "rtsp://[fe80::1]:554/x"},
      {"rtsp://cam?x=1", "cam", 554, "/?x=1", "", "", "rtsp://cam/?x=1"},
  };
  for (const Case &c : cases) {
    CameraUrl url;
    ASSERT_FALSE(parseCameraUrl(c.text, url)) << c.text;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.path, c.path) << c.text;
    EXPECT_EQ(url.user, c.user) << c.text;
    EXPECT_EQ(url.password, c.password) << c.text;
    EXPECT_EQ(displayUrl(url), c.shown) << c.text;
  }
}

TEST(CameraUrl, RefusesWhatIsNoRtspUrlWithoutShowingTheCredentials) {
  const char *cases[] = {
      "http://cam/live",         "rtsp:/cam/live",     "rtsp://u:secret@/live",
      "rtsp://u:secret@cam:0/x", "rtsp://cam:99999/x", "rtsp://cam:12ab/x",
      "rtsp://[::1/x",           "rtsp://cam /x",      "rtsp://u:secret@[::1]x/",
  };
  for (const char *text : cases) {
    CameraUrl url;
    const auto error = parseCameraUrl(text, url);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->find("secret"), std::string::npos) << *error;
  }
}

TEST(CameraUrl, ReaderUrlCarriesTheCredentialsPercentEncoded) {
  CameraUrl url;
  ASSERT_FALSE(parseCameraUrl("rtsp://cam:8554/live", url));
  EXPECT_EQ(readerUrl(url, "", "ignored"), "rtsp://cam:8554/live");
  EXPECT_EQ(readerUrl(url, "ad min", "p@ss:w/rd%"),
            "rtsp://ad%20min:p%40ss%3Aw%2Frd%25@cam:8554/live");
  EXPECT_EQ(percentDecode(percentEncode("p@ss:w/rd% ü")), "p@ss:w/rd% ü");
  EXPECT_EQ(percentDecode("100%"), "100%");
  EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

TEST(CameraUrl, TypedCredentialsMoveToTheConfigUnlessGivenApart) {
  CameraConfig typedOnly;
  ASSERT_FALSE(setCameraUrl(typedOnly, "rtsp://admin:secret@cam/live"));
  EXPECT_EQ(typedOnly.url, "rtsp://cam/live");
  EXPECT_EQ(typedOnly.user, "admin");
  EXPECT_EQ(typedOnly.password, "secret");

  CameraConfig givenApart;
  givenApart.user = "viewer";
  givenApart.password = "other";
  ASSERT_FALSE(setCameraUrl(givenApart, "rtsp://admin:secret@cam/live"));
  EXPECT_EQ(givenApart.url, "rtsp://cam/live");
  EXPECT_EQ(givenApart.user, "viewer");
  EXPECT_EQ(givenApart.password, "other");
}

} // namespace
} // namespace dvr::camera
