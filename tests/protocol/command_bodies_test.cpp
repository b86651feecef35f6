/*
 * Checks the binary bodies that travel with the session's commands, in both directions and without
 * a connection. Requests are built from a BodyInputs that points at the caller's parameter
 * records, and the tests compare the returned length and single bytes of the buffer. Replies are
 * made up by replyBody and handed to the readers as pointer and size, often with fewer bytes than
 * needed, to show that nothing is taken from beyond the end. The texts for refused logins and the
 * parsing of the session number are covered as well.
 */
#include "protocol/command_bodies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dvr {
namespace {

// Reads byte by byte, so the result does not depend on the machine's byte order. The top byte is
// widened to unsigned before the shift, as a value of 0x80 or more would otherwise reach the sign
// bit of an int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The header takes 16 bytes and the live record 4, hence 20, and the length field counts the
// header too.
TEST(CommandBodies, HeaderCarriesMagicLengthCodeVersionAndSession) {
  tLIVE_PARAM live{1, 0, 0, 0};
  BodyInputs in;
  in.protVersion = 8;
  in.sessionNumber = sessionNumber("12345678;timeout=60");
  in.live = &live;
  // The buffer starts uninitialised, so the bytes checked below have to come from the builder.
  uint8_t body[kMaxBodySize];
  ASSERT_EQ(buildCommandBody(ASK_LIVETRANSFER, in, body), 20u);
  EXPECT_EQ(0, std::memcmp(body, "QEVC", 4));
  EXPECT_EQ(le32(body + 4), 20u);
  EXPECT_EQ(body[8], ASK_LIVETRANSFER);
  EXPECT_EQ(body[9], 1);
  EXPECT_EQ(body[10], 8);
  EXPECT_EQ(body[11], 0);
  EXPECT_EQ(le32(body + 12), 12345678u);
  EXPECT_EQ(body[16], 1);
  EXPECT_EQ(body[17] | body[18] | body[19], 0);
}

// 16 bytes of header and two fields of 20 make 56. The 29-character password is cut after 20 and
// fills its field completely, so a reader of the body cannot count on a closing zero there.
TEST(CommandBodies, LoginPadsAndCutsCredentialsTo20Bytes) {
  BodyInputs in;
  in.id = "admin";
  in.password = "a-password-longer-than-twenty";
  uint8_t body[kMaxBodySize];
  ASSERT_EQ(buildCommandBody(ASK_LOGIN, in, body), 56u);
  EXPECT_EQ(0, std::memcmp(body + 16, "admin", 5));
  // admin takes bytes 16 to 20, which leaves 21 to 35 as padding.
  for (int i = 21; i < 36; ++i) EXPECT_EQ(body[i], 0) << i;
  EXPECT_EQ(0, std::memcmp(body + 36, "a-password-longer-th", 20));
  EXPECT_EQ(le32(body + 12), 0u) << "no Session value yet";
}

// The two search records hold different times, so the body shows which of them was used: 1000
// comes from the old form and 3000 from the new one.
TEST(CommandBodies, VersionByteAndSearchFormFollowProtocolVersion) {
  tSEARCH_PARAM old{1000, 2000, 12, 0, 0, 0, {55, 66}};
  tSEARCH_PARAM2 fresh{3000, 4000, 15, 1, 0, 0, 0x0000000F};
  BodyInputs in;
  in.search = &old;
  in.search2 = &fresh;
  uint8_t body[kMaxBodySize];

  // At version 4 the version byte depends on the command: 2 for the keep-alive, 1 for the search.
  in.protVersion = 4;
  EXPECT_EQ(buildCommandBody(ASK_KEEPALIVE, in, body), 16u);
  EXPECT_EQ(body[10], 2);
  ASSERT_EQ(buildCommandBody(ASK_SEARCHTRANSFER, in, body), 28u);
  EXPECT_EQ(body[10], 1);
  EXPECT_EQ(le32(body + 16), 1000u);
  EXPECT_EQ(le32(body + 20), 2000u);
  EXPECT_EQ(body[24], 12);

  // Version 7 still gets the 28-byte search form, but the byte now carries the version itself.
  in.protVersion = 7;
  EXPECT_EQ(buildCommandBody(ASK_SEARCHTRANSFER, in, body), 28u);
  EXPECT_EQ(body[10], 7);

  // From 7 to 8 the search payload grows from 12 to 20 bytes, and search2 is read in place of
  // search.
  in.protVersion = 8;
  ASSERT_EQ(buildCommandBody(ASK_SEARCHTRANSFER, in, body), 36u);
  EXPECT_EQ(le32(body + 4), 36u);
  EXPECT_EQ(body[10], 8);
  EXPECT_EQ(le32(body + 16), 3000u);
  EXPECT_EQ(body[24], 15);
  EXPECT_EQ(body[25], 1);
  EXPECT_EQ(le32(body + 28), 0xFu);
  EXPECT_EQ(le32(body + 32), 0u);
  EXPECT_EQ(buildCommandBody(ASK_KEEPALIVE, in, body), 16u);
  EXPECT_EQ(body[10], 8);
}

TEST(CommandBodies, PayloadsOfTheOtherCommands) {
  // The signed -3 goes out as its two's complement byte, 256 - 3 = 253 or 0xFD.
  tPTZ_PARAM ptz{-3, 1, {0, 0}};
  tLOGDATE_PARAM logdate{1577836800, 0};
  tALARM_PARAM alarm{2, 1, {0, 0}};
  BodyInputs in;
  in.ptz = &ptz;
  in.logdate = &logdate;
  in.alarm = &alarm;
  uint8_t body[kMaxBodySize];
  ASSERT_EQ(buildCommandBody(ASK_PTZCONTROL, in, body), 20u);
  EXPECT_EQ(body[16], 0xFD);
  EXPECT_EQ(body[17], 1);
  ASSERT_EQ(buildCommandBody(ASK_STORLOGDATE, in, body), 20u);
  EXPECT_EQ(le32(body + 16), 1577836800u);
  ASSERT_EQ(buildCommandBody(ASK_ALARMOUT, in, body), 20u);
  EXPECT_EQ(body[16], 2);
  EXPECT_EQ(body[17], 1);
  EXPECT_EQ(buildCommandBody(0x77, in, body), 0u) << "unknown codes carry no body";
}

TEST(CommandBodies, RefusalTexts) {
  const std::pair<int, const char *> cases[] = {
      {-1, "Invalid device"},    {-2, "Invalid ID"},          {-3, "Invalid Password"},
      {-4, "Max connection"},    {-5, "Local user access"},   {-6, "Another user access"},
      {-7, "Client access off"}, {-9, "Unsupported DVR"},     {-128, "Unsupported DVR"},
  };
  for (const auto &[code, text] : cases) EXPECT_STREQ(refusalText(code), text) << code;
  EXPECT_STREQ(refusalLogLine(-3), "Password is incorrect...");
  EXPECT_STREQ(refusalLogLine(-20), "Unsupported DVR...");
}

// Makes a zero-filled reply with a valid header. The length must be at least 9, so that the code
// byte fits, and at most 255, since only the lowest byte of the length field is written.
std::vector<uint8_t> replyBody(uint8_t code, uint32_t length) {
  std::vector<uint8_t> b(length, 0);
  std::memcpy(b.data(), "QEVC", 4);
  b[4] = static_cast<uint8_t>(length);
  b[8] = code;
  return b;
}

// The same record takes two replies in turn, so the second part also shows which values are
// overwritten. With the record byte at 2 the motion flag stays, with 5 both motion and sensor are
// cleared although the reply sets them.
TEST(CommandBodies, KeepAliveReplyCopiesByLengthAndClearsWhileRecording) {
  tKEEP_ALIVE ka{};
  // A marker value: hdd_space sits at byte 32, just past the end of the first reply, and must
  // survive it.
  ka.hdd_space = 777;
  auto b = replyBody(REPLY_KEEPALIVE, 32);
  b[20] = 9;   // live_time
  b[27] = 1;   // motion
  b[26] = 1;   // sensor
  b[30] = 2;   // record
  applyKeepAliveReply(ReplyBody{b.data(), b.size()}, ka);
  EXPECT_EQ(ka.live_time, 9);
  EXPECT_EQ(ka.motion, 1);
  EXPECT_EQ(ka.hdd_space, 777) << "a 32-byte reply leaves hdd_space";

  auto b36 = replyBody(REPLY_KEEPALIVE, 36);
  b36[27] = 1;
  b36[26] = 1;
  b36[30] = 5;
  b36[32] = 0x10;
  applyKeepAliveReply(ReplyBody{b36.data(), b36.size()}, ka);
  EXPECT_EQ(ka.hdd_space, 0x10);
  EXPECT_EQ(ka.motion, 0);
  EXPECT_EQ(ka.sensor, 0);

  // A length field that claims more than arrived copies nothing.
  tKEEP_ALIVE untouched{};
  untouched.live_time = 4;
  auto shortBody = replyBody(REPLY_KEEPALIVE, 36);
  shortBody.resize(30);
  applyKeepAliveReply(ReplyBody{shortBody.data(), shortBody.size()}, untouched);
  EXPECT_EQ(untouched.live_time, 4);
}

// The port is little-endian: 0x90 and 0x1F make 0x1F90, which is 8080.
TEST(CommandBodies, LoginAndStatusRepliesAreReadWithinTheirLength) {
  auto login = replyBody(REPLY_LOGIN, 24);
  login[17] = 200;
  login[18] = 7;
  login[19] = 16;
  login[20] = 1;
  login[22] = 0x90;
  login[23] = 0x1F;
  tLOGIN_PARAM out{};
  ASSERT_TRUE(readLoginReply(ReplyBody{login.data(), login.size()}, out));
  EXPECT_EQ(out.device_type, 200);
  EXPECT_EQ(out.oem_type, 7);
  EXPECT_EQ(out.max_channel, 16);
  EXPECT_EQ(out.user_rights, 1);
  EXPECT_EQ(out.web_port, 8080);
  EXPECT_FALSE(readLoginReply(ReplyBody{login.data(), 20}, out));

  // The motion mask fills the last two bytes of the 138, so a report of 137 bytes is refused
  // instead of giving half a mask.
  std::vector<uint8_t> event(138, 0);
  std::memcpy(event.data(), "QEVV", 4);
  event[136] = 0x34;
  event[137] = 0x12;
  uint16_t motion = 0;
  const ReplyBody ev{event.data(), event.size()};
  EXPECT_TRUE(ev.isEventReport());
  ASSERT_TRUE(readEventMotion(ev, motion));
  EXPECT_EQ(motion, 0x1234);
  EXPECT_FALSE(readEventMotion(ReplyBody{event.data(), 137}, motion));

  // The time line starts at byte 28, so a 40-byte reply brings 12 bytes of it and the rest must
  // read as zero.
  auto info = replyBody(MSG_RTSP_STORLOGINFO, 40);
  info[28] = 0xAA;
  tLOGINFO_PARAM li;
  ASSERT_TRUE(applyLogInfoReply(ReplyBody{info.data(), info.size()}, li));
  ASSERT_TRUE(li.time_line);
  EXPECT_EQ((*li.time_line)[0], 0xAA);
  EXPECT_EQ((*li.time_line)[749], 0);
}

TEST(CommandBodies, SessionNumberIsTheLeadingDecimal) {
  EXPECT_EQ(sessionNumber("12345678;timeout=60"), 12345678);
  EXPECT_EQ(sessionNumber(""), 0);
  EXPECT_EQ(sessionNumber("abc"), 0);
  EXPECT_EQ(sessionNumber("42"), 42);
}

} // namespace
} // namespace dvr
