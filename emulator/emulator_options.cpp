#include "emulator_options.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>

#include "command_codes.h"

namespace emu {
namespace {

// Accepts a number only if it uses up the whole string and lies within lo..hi, both included; on
// failure out keeps its old value. "0x1F" is read as 31. Base 10 is forced for the rest, so "010"
// is ten and not octal eight. A number too large for long is clamped by strtol to the limit of
// long, which the range check then judges.
bool toInt(const std::string &s, long lo, long hi, int &out) {
  if (s.empty()) {
    return false;
  }
  char *end = nullptr;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const long v = std::strtol(s.c_str(), &end, hex ? 16 : 10);
  // strtol leaves end at the first character it could not use, so "12a" stops at the "a" and is
  // refused, as is text with no digits.
  if (*end != '\0' || v < lo || v > hi) {
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool toDouble(const std::string &s, double lo, double hi, double &out) {
  if (s.empty()) {
    return false;
  }
  char *end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The range test is written as a negated "inside" test because comparisons with NaN are false:
  // strtod accepts "nan", and the test v < lo || v > hi would let it through.
  if (*end != '\0' || !(v >= lo && v <= hi)) {
    return false;
  }
  out = v;
  return true;
}

// month must be 1..12, since it indexes the table directly; the caller checks it with toInt first.
// Century years are leap years only when divisible by 400, so February 2000 has 29 days.
int daysIn(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

// Appends one entry to out per month item, in the order of the text, and does not merge a month
// that is named twice. Months that precede a faulty one have already been appended when false is
// returned. Empty items are skipped, so a trailing ";" does no harm.
bool parseRecordedDays(const std::string &text, std::vector<MonthDays> &out, std::string &error) {
  std::stringstream months(text);
  std::string item;
  while (std::getline(months, item, ';')) {
    if (item.empty()) {
      continue;
    }
    MonthDays m;
    const size_t colon = item.find(':');
    // Without a colon, find returns npos and substr yields the whole item, so "2024-03" alone is a
    // valid month and below means all its days.
    const std::string ym = item.substr(0, colon);
    // The length test comes first, so the fixed positions used after it exist: four digits of
    // year, the dash at index 4, two digits of month.
    if (ym.size() != 7 || ym[4] != '-' || !toInt(ym.substr(0, 4), 1970, 2037, m.year) ||
        !toInt(ym.substr(5, 2), 1, 12, m.month)) {
      error = "recorded days: \"" + item + "\" does not start with YYYY-MM";
      return false;
    }
    // The length of the month bounds each day number below, so "2023-02:29" is refused while
    // "2024-02:29" is accepted.
    const int last = daysIn(m.year, m.month);
    const std::string days = colon == std::string::npos ? "all" : item.substr(colon + 1);
    if (days == "all") {
      // Shifting by the day count and subtracting one sets that many low bits: 30 days give
      // 0x3fffffff.
      m.mask = last == 32 ? 0xffffffffu : ((1u << last) - 1u);
    } else {
      std::stringstream ds(days);
      std::string range;
      while (std::getline(ds, range, ',')) {
        const size_t dash = range.find('-');
        int a = 0, b = 0;
        // A single day is parsed into both ends, so the loop below treats "5" as the range 5-5.
        const bool ok = dash == std::string::npos
                            ? toInt(range, 1, last, a) && toInt(range, 1, last, b)
                            : toInt(range.substr(0, dash), 1, last, a) &&
                                  toInt(range.substr(dash + 1), 1, last, b);
        // A reversed range such as "9-5" is an error rather than an empty range.
        if (!ok || b < a) {
          error = "recorded days: \"" + range + "\" is not a day or day range of " + ym;
          return false;
        }
        for (int d = a; d <= b; ++d) {
          // Day d is bit d - 1, so "1,2,5-9" sets bits 0, 1 and 4 to 8, which makes 0x1f3. Days
          // listed twice or in overlapping ranges just set the same bit again.
          m.mask |= 1u << (d - 1);
        }
      }
    }
    out.push_back(m);
  }
  return true;
}

// The text is a raw string literal, so its line breaks and spacing are printed as they stand here.
// Defaults and limits are typed in by hand: a change to EmulatorOptions or to the limits in
// parseOptions has to be repeated in this text.
std::string helpText() {
  return R"(Usage: dvr-emulator [options]

A recorder emulator: serves the recorder's side of the DVR protocol (one TCP connection per
channel), streams H.264 over interleaved RTP, plays a simulated archive and injects faults.
Prints "listening on ADDRESS:PORT" on standard output once it accepts connections; logs one
line per session event on standard error. Ctrl-C (SIGINT) or SIGTERM stops it.

Network and identity
  --listen ADDR            IPv4 address to listen on (default 127.0.0.1)
  --port N                 TCP port (default 5445; 0 picks a free port)
  --id TEXT                login ID accepted (default admin)
  --password TEXT          login password accepted (default 1111)
  --channels N             channel count reported at login, 1..16 (default 16)
  --device-type N          device type reported at login, 0..255 (default 100; above 199 the
                           keep-alive reply is 36 bytes long, else 32)
  --oem N                  OEM code reported at login, 0..255 (default 7; another value makes
                           a client that checks the make report an unknown device)
  --user-rights N          user rights byte of the login reply (default 255)
  --web-port N             web setup port: reported at login and serving the setup page
                           (default 8080; 0 picks a free port)
  --protocol-version N     version announced as "User-Agent: QEVC-NNN" (default 8; above 7
                           the search transfer is expected in its 36-byte form)
  --no-user-agent          leave the User-Agent token out of the OPTIONS reply (version 1)
  --no-get-parameter       leave GET_PARAMETER out of the OPTIONS reply's Public line
  --audio [CODEC]          describe an audio track as well, CODEC pcmu (the default), pcma,
                           g726 (G726-32, RFC 3551 bit order) or aac (mpeg4-generic, AAC-hbr,
                           16 kHz mono); while the client has switched a channel's sound on
                           (audio transfer) it sends a tone of 300 + 100 x channel index Hz
                           (CH-1 300 Hz ... CH-16 1800 Hz) as RTP on interleave 2, 20 ms per
                           packet (AAC: one access unit per packet), sender reports on 3
  --av-sync                for measuring the audio-video lag (needs --audio): the tone is a
                           100 ms beep every 2 s instead, and the live pictures in the first
                           100 ms of each beep are white; both counted from the session's PLAY,
                           at RTP time 0 of both tracks
  --name TEXT              draw TEXT (1 to 32 printable ASCII characters) at the bottom left of
                           every synthetic live and playback picture, large enough to read on
                           a small tile of a wall (not into --file or --relay streams)
  --refuse-login CH:CODE   refuse the login of channel CH (0-based, as in the URL) with CODE
                           -1..-7, or "unsupported" (-9); may be repeated

Live video
  --width N                picture width, even, 352 up to 1920 (default 352; smaller sizes
                           are accepted for tests)
  --height N               picture height, even, 240 up to 1080 (default 240)
  --fps N                  frames per second, 1..60 (default 30)
  --bitrate KBPS           H.264 bit rate (default about 0.15 bit per pixel)
  --gop N                  IDR interval in frames (default 30)
  --loop-seconds N         length of the pre-encoded loop per channel (default 2)
  --mtu N                  largest RTP payload before FU-A fragmentation (default 1400)
  --slices N               slices per picture, 1..16 (default 1), as multi-threaded encoders
                           cut them
  --stap-a                 SPS and PPS (with --aud also the delimiter and SEI) aggregated in
                           one STAP-A packet
  --aud                    an access unit delimiter and an SEI (user data) before every picture
  --rtp-extension          every RTP packet carries two CSRC entries and a header extension,
                           every second one padding as well
  --file [CH=]PATH         stream an H.264 Annex B file on channel CH (all channels without
                           CH=), looped; may be repeated
  --relay CH=PORT          channel CH relays RTP H.264 arriving on UDP PORT of the listen
                           address (from any encoder or camera); may be repeated
  --relay-as-sent          relayed pictures keep the sender's RTP payloads (its aggregates,
                           fragments, delimiters and SEI) instead of the recorder's form; SPS
                           and PPS are still put before IDR pictures that lack them

Archive and playback
  --recorded-days DAYS     days holding recordings: "YYYY-MM:1,2,5-9" or "YYYY-MM:all",
                           several months separated by ";" (default: the last 60 days)
                           Playback pictures show the archive time they belong to at their
                           bottom ("YYYY-MM-DD HH:MM:SS", UTC); a channel with --file plays the
                           file instead

Status events
  --event-interval S       send a "QEVV" event report every S seconds after a GET_PARAMETER,
                           the motion mask alternating with 0 (default 0: none)
  --motion-mask HEX        motion mask of the event report (default 0x0001); any bits, also
                           of channels the recorder does not have
  --motion CH:ON_S:OFF_S   channel CH (1..16, as labelled, at most --channels) reports motion
                           for ON_S seconds, then none for OFF_S seconds, repeating from the
                           login on channel 0 (fractions allowed; OFF_S 0 keeps it on); channel
                           0's connection sends a "QEVV" report when the mask changes and
                           otherwise once a second, each after a GET_PARAMETER was answered;
                           may be repeated, one per channel; not with --event-interval

Faults
  --close-after S          close every connection S seconds after it was accepted
  --stall-after S          stop answering, streaming and reading S seconds after accepting
                           (the connection stays open; what the client sends backs up)
  --garbage-replies N      from the Nth request of a connection on, replies are garbage
  --truncate-replies N     from the Nth request of a connection on, replies are cut in half
  --drop-rate R            share 0..1 of RTP video packets left out (sequence gaps)
  --oversized-frame S      every S seconds send a frame of --oversized-bytes bytes
  --oversized-bytes N      size of that frame (default 800000)
  --reply-delay MS         answer every request MS milliseconds late
  --receive-buffer N       receive buffer of each connection in bytes (default: the system's);
                           small, a stalled connection backs the client's requests up soon
  --down-after S           after S seconds up, reset every connection and stop listening (a
  --down-for D             connect is refused), after D seconds listen on the same port again;
                           the cycle repeats; fractions allowed; logs "down" and "up again"
                           (the web setup page stays up)
  --fault-channel CH       the faults above hit only the connection of channel CH (0-based,
                           as in the URL), from the first request that names it (DESCRIBE) on;
                           default: every connection
  (an unexpected OEM code: --oem; a refused login: --refuse-login)

Checks
  --strict                 log every deviation of the client from the protocol (request
                           lines, CSeq order, Session value, Content-Length against the body,
                           body magic, length, version and fixed bytes, login padding) and exit
                           with status 1 at the end if there was one

Dynamic-DNS redirector mode
  --ddns-redirector        answer HTTP instead of the recorder protocol: a "GET /" whose Host
                           names a registered recorder gets a page linking to it ("Location:",
                           "Server:" and <a HREF="http://HOST:PORT/">); unknown names get
                           "DVR_Error="
  --ddns-target HOST       host the link points to (default: the listen address)
  --ddns-target-port N     port in the link (default 5445)
  --ddns-unknown NAME      a Host name answered with "DVR_Error="; may be repeated

  --help                   show this text
  --version                show the version
)";
}

// Applies the options to o on top of what it already holds, so the defaults come from the caller's
// object. A plain option given twice keeps its last value, whereas unknown names, motion patterns
// and recorded days accumulate. When help is true the result is true as well, but no option has
// been applied, so callers must look at help before using o.
bool parseOptions(int argc, const char *const *argv, EmulatorOptions &o, bool &help,
                  std::string &error) {
  help = false;
  // Help is looked for in a pass of its own so that it wins even when an earlier option is wrong.
  // This pass does not know which words are values, so "--id --help" also asks for help.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return true;
    }
  }
  // Returns false so that a caller can set the message and leave in one statement.
  auto bad = [&](const std::string &opt, const std::string &v) {
    error = "invalid value \"" + v + "\" for " + opt;
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    // Each branch below ends in continue or return, so reaching a later one means that no earlier
    // name matched.
    const std::string a = argv[i];
    // Flags without a value.
    if (a == "--no-user-agent") { o.announceUserAgent = false; continue; }
    if (a == "--no-get-parameter") { o.announceGetParameter = false; continue; }
    if (a == "--audio") {
      o.audioTrack = true;
      // The codec is optional: a following word that is not an option names it.
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
        // Advancing i consumes the codec word, so the outer loop does not take it for an option.
        // Only a leading "--" marks an option here: in "--audio --strict" the codec keeps its
        // current value, while "--audio foo" is an error.
        const std::string codec = argv[++i];
        const auto c = audioCodecByName(codec);
        if (!c) {
          error = "unknown audio codec \"" + codec + "\" (pcmu, pcma, g726 or aac)";
          return false;
        }
        o.audioCodec = *c;
      }
      continue;
    }
    if (a == "--av-sync") {
      o.avSync = true;
      continue;
    }
    if (a == "--strict") { o.strict = true; continue; }
    if (a == "--ddns-redirector") { o.ddnsMode = true; continue; }
    if (a == "--stap-a") {
      o.stapA = true;
      continue;
    }
    if (a == "--aud") {
      o.aud = true;
      continue;
    }
    if (a == "--rtp-extension") {
      o.rtpExtension = true;
      continue;
    }
    if (a == "--relay-as-sent") {
      o.relayAsSent = true;
      continue;
    }
    // Flags that stand alone have been handled by now, so whatever is left needs a value. An
    // unknown word at the very end of the line stops here too, which is why the message names both
    // causes.
    if (i + 1 >= argc) {
      error = "unknown option or missing value: " + a;
      return false;
    }
    // The next word is taken as the value even if it starts with "--"; this also lets negative
    // numbers and odd passwords through.
    const std::string v = argv[++i];
    // The result has three states: 0 means the option has another name, 1 means the value was
    // stored, and -1 means the name matched but the value was refused. The table loop below relies
    // on this to tell a bad value from an unknown option.
    auto intOpt = [&](const char *name, long lo, long hi, int &field) -> int {
      if (a != name) return 0;
      return toInt(v, lo, hi, field) ? 1 : -1;
    };
    auto dblOpt = [&](const char *name, double lo, double hi, double &field) -> int {
      if (a != name) return 0;
      return toDouble(v, lo, hi, field) ? 1 : -1;
    };
    int r = 0;
    if (a == "--listen") { o.listenAddress = v; continue; }
    if (a == "--id") { o.id = v; continue; }
    if (a == "--password") { o.password = v; continue; }
    if (a == "--ddns-target") { o.ddnsTarget = v; continue; }
    if (a == "--ddns-unknown") { o.ddnsUnknownNames.push_back(v); continue; }
    if (a == "--name") {
      // Bytes above 0x7e fail whether char is signed or not: as a signed char, 0xC3 is negative
      // and so below 0x20, and as an unsigned one it is above 0x7e. UTF-8 text beyond ASCII is
      // therefore refused.
      if (v.empty() || v.size() > kMaxNameLength ||
          std::any_of(v.begin(), v.end(), [](char c) { return c < 0x20 || c > 0x7e; })) {
        error = "--name needs 1 to " + std::to_string(kMaxNameLength) +
                " printable ASCII characters (letters, digits, punctuation, spaces)";
        return false;
      }
      o.name = v;
      continue;
    }
    if (a == "--motion") {
      MotionPattern m;
      if (!parseMotionPattern(v, m, error))
        return false;
      // A second pattern for the same channel is an error, unlike --relay or --refuse-login, where
      // the later value replaces the earlier one.
      for (const MotionPattern &other : o.motion) {
        if (other.channel == m.channel) {
          error = "--motion names channel " + std::to_string(m.channel) + " twice";
          return false;
        }
      }
      o.motion.push_back(m);
      continue;
    }
    if (a == "--recorded-days") {
      // Repeating the option adds months to the list, since the parser only appends.
      if (!parseRecordedDays(v, o.recordedDays, error)) return false;
      continue;
    }
    if (a == "--motion-mask") {
      // toInt writes an int, so the mask passes through a local one; the upper limit 0xffff makes
      // the narrowing cast lossless.
      int m = 0;
      if (!toInt(v, 0, 0xffff, m)) return bad(a, v);
      o.motionMask = static_cast<uint16_t>(m);
      continue;
    }
    if (a == "--refuse-login") {
      const size_t colon = v.find(':');
      int ch = 0, code = 0;
      // The channel before the colon counts from 0, so "3:-2" refuses the fourth channel with code
      // -2.
      if (colon == std::string::npos || !toInt(v.substr(0, colon), 0, 15, ch)) return bad(a, v);
      const std::string c = v.substr(colon + 1);
      // The word has a branch of its own because its code lies outside the numeric range -7..-1;
      // writing "-9" as a number is refused.
      if (c == "unsupported") {
        code = kRefuseUnsupported;
      } else if (!toInt(c, -7, -1, code)) {
        return bad(a, v);
      }
      o.refuseLogin[ch] = code;
      continue;
    }
    if (a == "--file") {
      const size_t eq = v.find('=');
      int ch = -1;
      // The part before "=" counts as a channel only if it is a number from 0 to 15. "2=clip.h264"
      // sets channel 2, while "take=1.h264" is a path as a whole and goes to key -1, meaning every
      // channel. A path that itself begins like "2=" therefore needs an explicit channel in front.
      if (eq != std::string::npos && toInt(v.substr(0, eq), 0, 15, ch)) {
        o.files[ch] = v.substr(eq + 1);
      } else {
        o.files[-1] = v;
      }
      continue;
    }
    if (a == "--relay") {
      const size_t eq = v.find('=');
      int ch = 0, port = 0;
      // Unlike --file, a relay must name its channel, so a missing "=" is an error. "3=5004" makes
      // channel 3 take its stream from UDP port 5004.
      if (eq == std::string::npos || !toInt(v.substr(0, eq), 0, 15, ch) ||
          !toInt(v.substr(eq + 1), 0, 65535, port)) {
        return bad(a, v);
      }
      o.relays[ch] = port;
      continue;
    }
    // Table of the purely numeric options, tried in order until one recognizes the name. Each
    // entry holds the name, both limits and the field to fill, so a new option of this kind needs
    // just one more line. The lambdas refer to variables of this loop pass and must not outlive
    // it.
    for (auto f : std::initializer_list<std::function<int()>>{
             [&] { return intOpt("--port", 0, 65535, o.port); },
             [&] { return intOpt("--oem", 0, 255, o.oemCode); },
             [&] { return intOpt("--device-type", 0, 255, o.deviceType); },
             [&] { return intOpt("--channels", 1, 16, o.channels); },
             [&] { return intOpt("--user-rights", 0, 255, o.userRights); },
             [&] { return intOpt("--web-port", 0, 65535, o.webPort); },
             [&] { return intOpt("--protocol-version", 1, 999, o.protocolVersion); },
             [&] { return intOpt("--width", 16, 1920, o.width); },
             [&] { return intOpt("--height", 16, 1080, o.height); },
             [&] { return intOpt("--fps", 1, 60, o.fps); },
             [&] { return intOpt("--bitrate", 10, 50000, o.bitrateKbps); },
             [&] { return intOpt("--gop", 1, 600, o.gop); },
             [&] { return intOpt("--loop-seconds", 1, 60, o.loopSeconds); },
             [&] { return intOpt("--mtu", 64, 65000, o.mtu); },
             [&] { return intOpt("--slices", 1, 16, o.slices); },
             [&] { return intOpt("--event-interval", 0, 3600, o.eventIntervalSeconds); },
             [&] { return intOpt("--garbage-replies", 0, 1000000, o.garbageRepliesFrom); },
             [&] { return intOpt("--truncate-replies", 0, 1000000, o.truncateRepliesFrom); },
             [&] { return intOpt("--oversized-bytes", 2, 16 << 20, o.oversizedBytes); },
             [&] { return intOpt("--reply-delay", 0, 60000, o.replyDelayMs); },
             [&] { return intOpt("--fault-channel", 0, 15, o.faultChannel); },
             [&] { return intOpt("--receive-buffer", 1024, 1 << 24, o.receiveBufferBytes); },
             [&] { return intOpt("--ddns-target-port", 1, 65535, o.ddnsTargetPort); },
             [&] { return dblOpt("--close-after", 0, 1e6, o.closeAfterSeconds); },
             [&] { return dblOpt("--stall-after", 0, 1e6, o.stallAfterSeconds); },
             [&] { return dblOpt("--drop-rate", 0, 1, o.dropRate); },
             [&] { return dblOpt("--oversized-frame", 0, 1e6, o.oversizedEverySeconds); },
             [&] { return dblOpt("--down-after", 0.001, 1e6, o.downAfterSeconds); },
             [&] { return dblOpt("--down-for", 0.001, 1e6, o.downForSeconds); },
         }) {
      r = f();
      // Both success and a refused value end the search, since the name has been found either way.
      if (r != 0) break;
    }
    if (r < 0) {
      return bad(a, v);
    }
    // No entry knew the name; its value has been consumed already, but parsing ends here anyway.
    if (r == 0) {
      error = "unknown option: " + a;
      return false;
    }
  }
  // toInt checks only the range, so evenness is tested separately, once both sizes have their
  // final values.
  if (o.width % 2 != 0 || o.height % 2 != 0) {
    error = "--width and --height must be even";
    return false;
  }
  // Running this after the loop makes the order of the options irrelevant: "--motion" may come
  // before the "--channels" that permits it.
  return checkCombinations(o, error);
}

// Reports the first conflict it finds and leaves the rest unchecked. The one field it changes is
// ddnsTarget, and only when all checks have passed.
bool checkCombinations(EmulatorOptions &o, std::string &error) {
  for (const MotionPattern &m : o.motion) {
    // Motion channels count from 1, so the channel equal to the count is still valid: with 4
    // channels, 4 passes and 5 is refused.
    if (m.channel > o.channels) {
      error = "--motion names channel " + std::to_string(m.channel) + " but the recorder has " +
              std::to_string(o.channels) + " (--channels); use --motion-mask for bits of " +
              "channels it does not have";
      return false;
    }
  }
  if (!o.motion.empty() && o.eventIntervalSeconds > 0) {
    error = "--motion and --event-interval both send event reports; give one of them";
    return false;
  }
  // Comparing the two conditions finds the case where exactly one is set. Zero stands for "not
  // given", which is unambiguous because the command line accepts no less than 0.001 for either.
  if ((o.downAfterSeconds > 0) != (o.downForSeconds > 0)) {
    error = "--down-after and --down-for go together";
    return false;
  }
  if (o.downAfterSeconds > 0 && o.ddnsMode) {
    error = "--down-after applies to the recorder protocol, not to --ddns-redirector";
    return false;
  }
  if (o.avSync && !o.audioTrack) {
    error = "--av-sync needs --audio CODEC (the beeps are sound)";
    return false;
  }
  // Files and relays bring pictures from elsewhere, in which the emulator cannot paint the white
  // ones that mark a beep.
  if (o.avSync && (!o.files.empty() || !o.relays.empty())) {
    error = "--av-sync whitens the emulator's own pictures; it cannot be combined with --file "
            "or --relay";
    return false;
  }
  // The target is derived here rather than as a field default because the listen address is not
  // final until all options are read. An explicit --ddns-target stays as given.
  if (o.ddnsTarget.empty()) {
    o.ddnsTarget = o.listenAddress;
  }
  return true;
}

} // namespace emu
