#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio_codec.h"
#include "motion_pattern.h"

// Everything the emulator can be told on its command line. Defaults are the recorder a new
// client expects: 127.0.0.1:5445, admin / 1111, 16 channels of 352x240 at 30 fps.
namespace emu {

struct MonthDays {
  int year = 0;
  int month = 0;     // 1..12
  uint32_t mask = 0; // bit i = day i + 1
};

struct EmulatorOptions {
  // Network
  std::string listenAddress = "127.0.0.1";
  int port = 5445; // 0 = ephemeral

  // Identity and login reply
  std::string id = "admin";
  std::string password = "1111";
  int oemCode = 7;
  int deviceType = 100; // above 199: 36-byte keep-alive reply
  int channels = 16;    // 1..16
  int userRights = 0xff;
  int webPort = 8080;
  int protocolVersion = 8;
  bool announceUserAgent = true;
  bool announceGetParameter = true;
  bool audioTrack = false; // --audio: describe an audio track and send sound on it
  AudioCodec audioCodec = AudioCodec::Pcmu;
  bool avSync = false;            // beeps every 2 s, white pictures at the same instants
  std::map<int, int> refuseLogin; // channel -> result byte (-1..-7, or -9 "unsupported")

  // Text drawn into every synthetic picture (live and playback); empty: none
  std::string name;

  // Live video
  int width = 352;
  int height = 240;
  int fps = 30;
  int bitrateKbps = 0; // 0: about 0.1 bit per pixel and frame
  int gop = 30;        // IDR interval in frames
  int loopSeconds = 2; // length of the pre-encoded loop
  int mtu = 1400;      // largest RTP payload before FU-A fragmentation
  int slices = 1;      // slices per picture
  bool stapA = false;  // SPS and PPS (and what leads them) aggregated in a STAP-A packet
  bool aud = false;    // an access unit delimiter and an SEI before every picture
  bool rtpExtension = false; // CSRC entries and a header extension on every RTP packet
  bool relayAsSent = false;  // relayed pictures keep the sender's RTP payloads
  std::map<int, std::string> files; // channel -> Annex B file (-1: every channel)
  std::map<int, int> relays;        // channel -> UDP port that RTP H.264 arrives on
  bool warmUp = true;               // pre-encode every channel's loop at start, in the background

  // Archive
  std::vector<MonthDays> recordedDays; // empty: the last 60 days up to today

  // Status events
  int eventIntervalSeconds = 0; // 0: none
  uint16_t motionMask = 0x0001;
  std::vector<MotionPattern> motion; // --motion: per-channel on/off schedules, on channel 0

  // Faults
  double closeAfterSeconds = 0;
  double stallAfterSeconds = 0;
  int garbageRepliesFrom = 0;  // 0 off; N: from the Nth request of a connection on
  int truncateRepliesFrom = 0; // same, replies cut in half
  double dropRate = 0;         // share of RTP packets not sent (sequence gaps)
  double oversizedEverySeconds = 0;
  int oversizedBytes = 800000;
  int replyDelayMs = 0;
  int faultChannel = -1; // -1: the faults hit every connection; CH: only channel CH's
  int receiveBufferBytes = 0; // 0: the system's; else SO_RCVBUF of every connection
  double downAfterSeconds = 0; // > 0: up this long, then down (connections reset, not listening)
  double downForSeconds = 0;   // for this long, then listening again; the cycle repeats

  // Checks
  bool strict = false;

  // Dynamic-DNS redirector mode (HTTP instead of the recorder protocol)
  bool ddnsMode = false;
  std::string ddnsTarget;                     // host the link points to (default: listen address)
  int ddnsTargetPort = 5445;                  // port in the link
  std::vector<std::string> ddnsUnknownNames;  // names answered with "DVR_Error="
};

// Parses argv. On failure returns false and puts a message in error. Sets help when --help was
// given (then nothing else is checked).
// At most this many printable ASCII characters in --name.
inline constexpr size_t kMaxNameLength = 32;

bool parseOptions(int argc, const char *const *argv, EmulatorOptions &out, bool &help,
                  std::string &error);
// The checks of options that depend on each other (parseOptions runs them last); fills in what
// follows from others. For tests that build options by hand.
bool checkCombinations(EmulatorOptions &o, std::string &error);
std::string helpText();
// "2024-03:1,2,5-9" -> one month with its day mask; "2024-03:all" for every day of it.
bool parseRecordedDays(const std::string &text, std::vector<MonthDays> &out, std::string &error);

} // namespace emu
