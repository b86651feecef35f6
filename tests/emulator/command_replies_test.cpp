// The emulator's replies to each request and command, byte for byte, against a scripted client.
#include <gtest/gtest.h>

#include "emulator_fixture.h"

using namespace emutest;

namespace {

// Body header the emulator puts in front of every command reply of a connection.
Bytes replyHeader(uint32_t length, uint8_t code, int32_t session) {
  // The header is 16 bytes, so a reply's payload starts at offset 16. The length counts header and
  // payload together, and only its low byte is filled in, which limits this helper to replies
  // shorter than 256 bytes.
  Bytes b = {'Q', 'E', 'V', 'C', static_cast<uint8_t>(length), 0, 0, 0, code, 1, 8, 0};
  // The session number goes out lowest byte first: 0x01020304 becomes 04 03 02 01 at offsets 12 to
  // 15.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(session) >> (8 * i)));
  return b;
}

class CommandReplies : public EmulatorTest {};

} // namespace

// The expected tail is everything after the CSeq line, including the blank line that ends the
// header, so an extra, missing or reordered line fails the comparison.
struct OptionsCase {
  const char *name;
  bool userAgent;
  bool getParameter;
  int version;
  const char *expectedTail;
};

// EmulatorTest already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class OptionsReply : public EmulatorTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsReply, AnnouncesWhatIsConfigured) {
  auto o = smallOptions();
  o.announceUserAgent = GetParam().userAgent;
  o.announceGetParameter = GetParam().getParameter;
  o.protocolVersion = GetParam().version;
  startEmulator(o);
  auto c = client();
  const Reply r = c->options();
  ASSERT_TRUE(r.ok);
  // CSeq is 1 because this is the first request of a new client. The version is padded to three
  // digits, so 8 reads QEVC-008 and 12 reads QEVC-012.
  EXPECT_EQ(r.header, std::string("RTSP/1.0 200 OK\r\nCSeq: 1\r\n") + GetParam().expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OptionsReply,
    ::testing::Values(
        OptionsCase{"Default", true, true, 8,
                    "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\nUser-Agent: QEVC-008\r\n\r\n"},
        OptionsCase{"Version12", true, true, 12,
                    "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\nUser-Agent: QEVC-012\r\n\r\n"},
        OptionsCase{"NoUserAgent", false, true, 8,
                    "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER\r\n\r\n"},
        OptionsCase{"NoGetParameter", true, false, 8,
                    "Public: OPTIONS, DESCRIBE, SETUP, PLAY\r\nUser-Agent: QEVC-008\r\n\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandReplies, DescribeListsTracksWithControlLines) {
  for (bool audio : {false, true}) {
    auto o = smallOptions();
    o.audioTrack = audio;
    startEmulator(o);
    auto c = client(2);
    ASSERT_TRUE(c->options().ok);
    const Reply r = c->describe();
    ASSERT_TRUE(r.ok);
    const std::string sdp(r.body.begin(), r.body.end());
    EXPECT_EQ(std::stoul(r.headerValue("Content-Length")), r.body.size());
    EXPECT_NE(sdp.find("m=video"), std::string::npos);
    EXPECT_NE(sdp.find("a=control:video\r\n"), std::string::npos);
    // Comparing presence with the flag checks both directions: the audio track must be there when
    // configured and absent when not.
    EXPECT_EQ(sdp.find("m=audio") != std::string::npos, audio);
    EXPECT_EQ(sdp.find("a=control:audio\r\n") != std::string::npos, audio);
    // The next round starts an emulator with other options, so this one has to end first.
    server->stop();
  }
}

TEST_F(CommandReplies, SetupGivesNumericSessionWithTimeoutAndPlayEchoesIt) {
  startEmulator();
  auto c = client(1);
  ASSERT_TRUE(c->options().ok);
  ASSERT_TRUE(c->describe().ok);
  const Reply s = c->setup();
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.headerValue("Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
  const std::string session = s.headerValue("Session");
  // The suffix ";timeout=60" is 11 characters long, so a longer value has at least one character
  // in front of it.
  ASSERT_GT(session.size(), 11u);
  EXPECT_EQ(session.substr(session.find(';')), ";timeout=60");
  // If the first character that is not a digit is the semicolon, everything before it is a digit.
  EXPECT_EQ(session.find_first_not_of("0123456789"), session.find(';'));
  ASSERT_TRUE(c->login().ok);
  const Reply p = c->play();
  // PLAY is the fifth request, after OPTIONS, DESCRIBE, SETUP and the login, which takes a CSeq
  // number too. The two lines compared are 17 and 9 characters long with their line ends, 26
  // together.
  EXPECT_EQ(p.header.substr(0, 26), "RTSP/1.0 200 OK\r\nCSeq: 5\r\n");
  EXPECT_EQ(p.headerValue("Session"), session);
}

TEST_F(CommandReplies, LoginReplyCarriesTheConfiguredRecorder) {
  auto o = smallOptions();
  o.deviceType = 205;
  o.oemCode = 9;
  o.channels = 12;
  o.userRights = 3;
  o.webPort = 8181;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->options().ok && c->describe().ok && c->setup().ok);
  const Reply r = c->login();
  ASSERT_TRUE(r.ok);
  Bytes want = replyHeader(24, 0x11, c->sessionNumber);
  // After the result byte 0 come the device type, OEM code, channel count and user rights set
  // above, a zero, and the web port with its low byte first. These 8 bytes and the 16 of the
  // header make the length of 24.
  want.insert(want.end(), {0, 205, 9, 12, 3, 0, 0xF5, 0x1F}); // 8181 = 0x1FF5
  EXPECT_EQ(r.body, want);
  EXPECT_EQ(r.headerValue("Content-Length"), "24");
}

// The refusal code counts only when a refusal channel is set. The expected value is signed because
// refusals are negative.
struct RefusalCase {
  const char *name;
  int channel;
  const char *id;
  const char *password;
  int refuseChannel; // -1: no --refuse-login
  int refuseCode;
  int8_t expected;
};

class LoginRefusal : public EmulatorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusal, AnswersTheRefusalCode) {
  const RefusalCase &k = GetParam();
  auto o = smallOptions();
  if (k.refuseChannel >= 0) o.refuseLogin[k.refuseChannel] = k.refuseCode;
  startEmulator(o);
  auto c = client(k.channel);
  ASSERT_TRUE(c->options().ok && c->describe().ok && c->setup().ok);
  const Reply r = c->login(k.id, k.password);
  // A refusal is still a successful reply at the RTSP level; the outcome is in the body.
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.body.size(), 24u);
  EXPECT_EQ(r.body[8], 0x11);
  // The result travels as one byte, so -3 arrives as 253 and the cast turns it back.
  EXPECT_EQ(static_cast<int8_t>(r.body[16]), k.expected);
  // A refused login leaves the connection unable to command anything.
  const Reply after = c->liveTransfer(true);
  ASSERT_TRUE(after.ok);
  // The later command answers -1 whatever the login's own code was: a login refused with -7 also
  // gives -1 here.
  EXPECT_EQ(static_cast<int8_t>(after.body[16]), k.expected < 0 ? -1 : 0);
}

// The prefix row makes sure the whole password is compared: 111 agrees with the first three
// characters of 1111 and must still give -3. The last row refuses channel 2 but logs in on channel
// 1, so the refusal must not spread.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoginRefusal,
    ::testing::Values(RefusalCase{"Accepted", 1, "admin", "1111", -1, 0, 0},
                      RefusalCase{"WrongId", 1, "root", "1111", -1, 0, -2},
                      RefusalCase{"WrongPassword", 1, "admin", "0000", -1, 0, -3},
                      RefusalCase{"PasswordPrefixIsWrong", 1, "admin", "111", -1, 0, -3},
                      RefusalCase{"ChannelBeyondCount", 4, "admin", "1111", -1, 0, -1},
                      RefusalCase{"RefusedMaxConnection", 2, "admin", "1111", 2, -4, -4},
                      RefusalCase{"RefusedClientAccessOff", 2, "admin", "1111", 2, -7, -7},
                      RefusalCase{"RefusedUnsupported", 2, "admin", "1111", 2, -9, -9},
                      RefusalCase{"OtherChannelUnaffected", 1, "admin", "1111", 2, -5, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandReplies, KeepAliveReplyLengthFollowsDeviceType) {
  // These two values sit on either side of the boundary: 199 still gets 32 bytes, 200 gets 36.
  for (int deviceType : {199, 200}) {
    auto o = smallOptions();
    o.deviceType = deviceType;
    startEmulator(o);
    auto c = client(0);
    ASSERT_TRUE(c->handshake());
    // Video is switched on first so that byte 24 of the keep-alive reply has something to report.
    ASSERT_TRUE(c->liveTransfer(true).ok);
    const Reply r = c->command(0x13, {});
    ASSERT_TRUE(r.ok);
    const size_t want = deviceType > 199 ? 36 : 32;
    ASSERT_EQ(r.body.size(), want);
    EXPECT_EQ(rdLe32(&r.body[4]), want);
    EXPECT_EQ(r.body[8], 0x14);
    EXPECT_EQ(r.body[16], 0);
    const int64_t liveTime = rdLe32(&r.body[20]);
    // Both times are 64 bits wide before the subtraction, so a recorder clock slightly behind
    // gives a small negative number instead of wrapping. Two seconds allow for a tick between
    // reply and check.
    EXPECT_LE(std::llabs(liveTime - static_cast<int64_t>(std::time(nullptr))), 2);
    EXPECT_EQ(r.body[24], 1) << "video byte reports the switched-on stream";
    server->stop();
  }
}

// The reply code is given per row because it does not follow from the command by a fixed step:
// 0x25 is answered by 0x26, but 0x16 by 0x18 and 0x29 by 0x30.
struct ResultCase {
  const char *name;
  uint8_t code;
  Bytes payload;
  uint8_t replyCode;
  int8_t result;
};

class ResultOnlyReply : public EmulatorTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultOnlyReply, IsTwentyBytesWithItsCode) {
  startEmulator();
  auto c = client(1);
  ASSERT_TRUE(c->handshake());
  const Reply r = c->command(GetParam().code, GetParam().payload);
  ASSERT_TRUE(r.ok);
  Bytes want = replyHeader(20, GetParam().replyCode, c->sessionNumber);
  // A result of -1 becomes the byte 255. With three zero bytes after it the payload is 4 bytes,
  // hence the length of 20, the same for success and failure.
  want.insert(want.end(), {static_cast<uint8_t>(GetParam().result), 0, 0, 0});
  EXPECT_EQ(r.body, want);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ResultOnlyReply,
    ::testing::Values(ResultCase{"LiveTransferOn", 0x16, {1, 0, 0, 0}, 0x18, 0},
                      ResultCase{"PtzLeft", 0x25, {3, 1, 0, 0}, 0x26, 0},
                      ResultCase{"PtzStop", 0x25, {0, 1, 0, 0}, 0x26, 0},
                      ResultCase{"PtzUnknownCode", 0x25, {99, 1, 0, 0}, 0x26, -1},
                      ResultCase{"AlarmOut", 0x29, {1, 1, 0, 0}, 0x30, 0},
                      ResultCase{"AudioWithoutTrack", 0x31, {1, 0, 0, 0}, 0x32, -1},
                      ResultCase{"SearchOnLiveConnection", 0x19, Bytes(20, 0), 0x20, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandReplies, RecordedDaysOfAMonth) {
  auto o = smallOptions();
  std::string error;
  ASSERT_TRUE(emu::parseRecordedDays("2024-03:1,2,5-9;2024-02:all", o.recordedDays, error)) << error;
  startEmulator(o);
  auto c = client(0, "Playback");
  ASSERT_TRUE(c->handshake());
  struct {
    // Bit 0 stands for day 1. In 0x1F3 bits 0, 1 and 4 to 8 are set, which gives days 1, 2 and 5
    // to 9; 0x1FFFFFFF has 29 bits set for the leap-year February.
    uint32_t month;
    uint32_t mask;
  } cases[] = {{1709251200u, 0x1F3u},      // 2024-03-01: days 1, 2, 5 to 9
               {1706745600u, 0x1FFFFFFFu}, // 2024-02-01: all 29 days
               {1711929600u, 0u}};         // 2024-04-01: none
  for (const auto &k : cases) {
    const Bytes m = {static_cast<uint8_t>(k.month), static_cast<uint8_t>(k.month >> 8),
                     static_cast<uint8_t>(k.month >> 16), static_cast<uint8_t>(k.month >> 24)};
    const Reply r = c->command(0x21, m);
    ASSERT_TRUE(r.ok);
    Bytes want = replyHeader(24, 0x22, c->sessionNumber);
    // Four zero bytes come before the mask, which is sent lowest byte first: 0x1F3 becomes F3 01
    // 00 00.
    want.insert(want.end(), {0, 0, 0, 0, static_cast<uint8_t>(k.mask), static_cast<uint8_t>(k.mask >> 8),
                             static_cast<uint8_t>(k.mask >> 16), static_cast<uint8_t>(k.mask >> 24)});
    EXPECT_EQ(r.body, want) << k.month;
  }
  // Asking about a month without recordings is a normal request and must not be noted as a
  // deviation.
  EXPECT_TRUE(server->deviations().empty());
}

TEST_F(CommandReplies, TimeLineOfARecordedAndAnEmptyDay) {
  auto o = smallOptions();
  std::string error;
  ASSERT_TRUE(emu::parseRecordedDays("2024-03:5", o.recordedDays, error));
  startEmulator(o);
  auto c = client(0, "Playback");
  ASSERT_TRUE(c->handshake());
  for (uint32_t day : {1709596800u /* 2024-03-05 */, 1709683200u /* 03-06 */}) {
    // The request names a moment inside the day, 43200 seconds after midnight, while the reply
    // must give the bounds of the whole day.
    const uint32_t noon = day + 43200;
    const Reply r = c->command(0x23, {static_cast<uint8_t>(noon), static_cast<uint8_t>(noon >> 8),
                                      static_cast<uint8_t>(noon >> 16), static_cast<uint8_t>(noon >> 24)});
    ASSERT_TRUE(r.ok);
    // From offset 28 the reply holds 750 bytes, so the last one is at 28 + 749 = 777 and the size
    // is 778.
    ASSERT_EQ(r.body.size(), 778u);
    EXPECT_EQ(r.body[8], 0x24);
    const bool recorded = day == 1709596800u;
    EXPECT_EQ(rdLe32(&r.body[20]), recorded ? day : 0u);
    // The end is the day's last second, 86400 - 1 after its start. A day without recordings has
    // zero for both bounds.
    EXPECT_EQ(rdLe32(&r.body[24]), recorded ? day + 86399 : 0u);
    EXPECT_EQ(r.body[28], recorded ? 1 : 0);
    EXPECT_EQ(r.body[28 + 749], 0);
  }
}

TEST_F(CommandReplies, CommandsBeforeLoginAreRefused) {
  startEmulator();
  auto c = client(0);
  ASSERT_TRUE(c->options().ok && c->describe().ok && c->setup().ok);
  const Reply r = c->liveTransfer(true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(static_cast<int8_t>(r.body[16]), -1);
  // The refused command must also be noted on the server side, not just answered with -1.
  EXPECT_FALSE(server->deviations().empty());
}

TEST_F(CommandReplies, BackupAndCommandsWithoutBodyGetAnEmptyReply) {
  startEmulator();
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  const Reply backup = c->command(0x27, Bytes(16, 0));
  ASSERT_TRUE(backup.ok);
  // Success here means only the RTSP status line: no body follows, so there is no result byte to
  // read.
  EXPECT_EQ(backup.headerValue("Content-Length"), "0");
  const Reply none = c->getParameter({});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.headerValue("Content-Length"), "0");
}

TEST_F(CommandReplies, EventReportCarriesTheMotionMask) {
  auto o = smallOptions();
  o.eventIntervalSeconds = 1;
  o.motionMask = 0x8421;
  startEmulator(o);
  auto c = client(0);
  ASSERT_TRUE(c->handshake());
  ASSERT_TRUE(c->command(0x13, {}).ok);
  // Reading for 1.5 seconds outlasts the one-second event interval, so a report should fall inside
  // it.
  c->readMedia(1.5);
  ASSERT_FALSE(c->unsolicited.empty());
  const Bytes &b = c->unsolicited.front().body;
  // The mask is read from bytes 136 and 137, so the body needs at least 138.
  ASSERT_GE(b.size(), 138u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QEVV");
  EXPECT_EQ(rdLe32(&b[4]), b.size());
  // The mask arrives low byte first: 21 84 is put together as 0x8421.
  EXPECT_EQ(b[136] | (b[137] << 8), 0x8421);
}
