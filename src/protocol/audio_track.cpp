/*
 * Reads the first audio section of a description and yields a track that is either ready to decode
 * or marked Unsupported with a reason. readAudioTrack takes the payload type from the media line
 * and collects the matching rtpmap and fmtp lines before judging them, so their order does not
 * matter. The encoding name then decides which further checks apply. The helpers pass views into
 * the caller's text, but the returned track holds only copied values and pointers to fixed texts,
 * so it may outlive the description.
 */
#include "protocol/audio_track.h"

#include <algorithm>
#include <cctype>

namespace dvr {

namespace {

constexpr int kMaxClockRate = 192000;
constexpr int kMaxAudioChannels = 8;

bool equalsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes its length from `a` alone and would read
  // past a shorter `b`. The casts keep negative char values away from tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// A decimal number of at most `high`; nothing for anything else (signs, letters, overflow).
std::optional<int> number(std::string_view s, int high) {
  s = trim(s);
  // Nine digits give at most 999999999, which fits even a 32-bit long, so `v` cannot overflow
  // before it is compared with `high`. Leading zeros count towards the nine.
  if (s.empty() || s.size() > 9)
    return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > high)
    return std::nullopt;
  return static_cast<int>(v);
}

// The next line of `text` from `pos` (without its CR LF), moving `pos` past it.
bool nextLine(std::string_view text, size_t &pos, std::string_view &line) {
  if (pos >= text.size())
    return false;
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos)
    end = text.size();
  line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  // After a last line without a line feed this lies one past the text, which the test at the top
  // takes as the end.
  pos = end + 1;
  return true;
}

// "a=NAME:PT rest" for the track's payload type: the rest; nothing for another type or line.
std::optional<std::string_view> attributeFor(std::string_view line, std::string_view name,
                                             int payloadType) {
  // The order of the tests matters: substr throws when its start lies past the end, and each test
  // that passes proves the line long enough for the next one.
  if (line.substr(0, 2) != "a=" || line.substr(2, name.size()) != name ||
      line.substr(2 + name.size(), 1) != ":")
    return std::nullopt;
  std::string_view rest = line.substr(3 + name.size());
  const size_t space = rest.find_first_of(" \t");
  if (space == std::string_view::npos)
    return std::nullopt;
  // An unreadable number is an empty optional, which also compares unequal to the payload type.
  if (number(rest.substr(0, space), 127) != payloadType)
    return std::nullopt;
  return trim(rest.substr(space + 1));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool readConfig(std::string_view hex, AudioTrack &track) {
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() / 2 > kMaxAudioConfig)
    return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]);
    const int lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    // Two digits make a byte: "1208" gives 0x12 and 0x08, and a length of 2.
    track.config[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  // Set only after the last digit has been read, so a failure leaves the length as it was, though
  // some bytes may have been written.
  track.configLength = hex.size() / 2;
  return true;
}

// Works on a copy that keeps what was read so far, such as the payload type. `why` is stored as a
// bare pointer, so it must be a text that outlives the track.
AudioTrack refused(AudioTrack track, const char *why) {
  track.encoding = AudioEncoding::Unsupported;
  track.problem = why;
  return track;
}

// "enc/rate[/channels]" of an a=rtpmap line.
bool readRtpMap(std::string_view map, std::string_view &encoding, AudioTrack &track) {
  const size_t slash = map.find('/');
  if (slash == std::string_view::npos)
    return false;
  encoding = map.substr(0, slash);
  std::string_view rest = map.substr(slash + 1);
  const size_t slash2 = rest.find('/');
  // Without a second slash, slash2 is npos and substr takes the whole rest: "PCMU/8000" gives 8000
  // and one channel, "mpeg4-generic/16000/2" gives 16000 and two.
  const auto rate = number(rest.substr(0, slash2), kMaxClockRate);
  if (!rate || *rate == 0)
    return false;
  track.clockRate = *rate;
  track.channels = 1;
  if (slash2 != std::string_view::npos) {
    const auto channels = number(rest.substr(slash2 + 1), kMaxAudioChannels);
    if (!channels || *channels == 0)
      return false;
    track.channels = *channels;
  }
  return true;
}

// The "key=value; ..." parameters of an AAC track's a=fmtp line.
const char *readAacParameters(std::string_view fmtp, AudioTrack &track) {
  bool modeSeen = false, configSeen = false, sizeSeen = false;
  track.indexLength = 0;
  track.indexDeltaLength = 0;
  while (!fmtp.empty()) {
    const size_t semi = fmtp.find(';');
    const std::string_view item = trim(fmtp.substr(0, semi));
    // Cut off before the item is examined, so skipping an item without '=', such as the empty one
    // between two semicolons, still moves the loop on.
    fmtp = semi == std::string_view::npos ? std::string_view{} : fmtp.substr(semi + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos)
      continue;
    const std::string_view key = trim(item.substr(0, eq));
    const std::string_view value = trim(item.substr(eq + 1));
    // Keys not named here are ignored, and a size or config given twice keeps the later value.
    if (equalsNoCase(key, "mode")) {
      if (!equalsNoCase(value, "AAC-hbr") && !equalsNoCase(value, "AAC-lbr"))
        return "AAC mode other than AAC-hbr or AAC-lbr";
      modeSeen = true;
    } else if (equalsNoCase(key, "config")) {
      if (!readConfig(value, track))
        return "AAC config is not hex or is too long";
      configSeen = true;
    } else if (equalsNoCase(key, "sizelength")) {
      const auto v = number(value, 16);
      if (!v || *v == 0)
        return "AAC sizelength out of range";
      track.sizeLength = *v;
      sizeSeen = true;
    } else if (equalsNoCase(key, "indexlength")) {
      const auto v = number(value, 8);
      if (!v)
        return "AAC indexlength out of range";
      track.indexLength = *v;
    } else if (equalsNoCase(key, "indexdeltalength")) {
      const auto v = number(value, 8);
      if (!v)
        return "AAC indexdeltalength out of range";
      track.indexDeltaLength = *v;
    }
  }
  if (!modeSeen)
    return "AAC without a mode";
  if (!configSeen)
    return "AAC without a config";
  if (!sizeSeen)
    return "AAC without a sizelength";
  return nullptr;
}

} // namespace

const char *AudioTrack::encodingName() const {
  switch (encoding) {
  case AudioEncoding::Pcmu:
    return "PCMU";
  case AudioEncoding::Pcma:
    return "PCMA";
  case AudioEncoding::G726_32:
    return "G726-32";
  case AudioEncoding::AacGeneric:
    return "mpeg4-generic";
  case AudioEncoding::Unsupported:
    break;
  }
  return "unsupported";
}

std::optional<AudioTrack> readAudioTrack(std::string_view description) {
  // The audio section: from its "m=audio" line to the next media line.
  size_t pos = 0;
  std::string_view line;
  bool found = false;
  while (nextLine(description, pos, line)) {
    if (line.substr(0, 8) == "m=audio ") {
      found = true;
      break;
    }
  }
  if (!found)
    return std::nullopt;
  AudioTrack track;
  // "m=audio PORT PROTO FMT ...": the first format is the one sent.
  std::string_view fields = line.substr(8);
  // Steps over the port and the protocol: "0 RTP/AVP 97" becomes "RTP/AVP 97", then "97".
  for (int skip = 0; skip < 2; ++skip) {
    const size_t space = fields.find(' ');
    if (space == std::string_view::npos)
      return refused(track, "audio media line without a payload type");
    fields = trim(fields.substr(space + 1));
  }
  const auto payloadType = number(fields.substr(0, fields.find(' ')), 127);
  if (!payloadType)
    return refused(track, "audio payload type out of range");
  track.payloadType = *payloadType;

  std::optional<std::string_view> rtpmap, fmtp;
  // Stopping at the next media line keeps out another track's attributes, which may use the same
  // payload type. Within the section the first matching line of each kind wins.
  while (nextLine(description, pos, line) && line.substr(0, 2) != "m=") {
    if (auto v = attributeFor(line, "rtpmap", track.payloadType); v && !rtpmap)
      rtpmap = v;
    if (auto v = attributeFor(line, "fmtp", track.payloadType); v && !fmtp)
      fmtp = v;
  }

  std::string_view encoding;
  if (rtpmap) {
    if (!readRtpMap(*rtpmap, encoding, track))
      return refused(track, "audio rtpmap unreadable or out of range");
  } else if (track.payloadType == 0 || track.payloadType == 8) {
    // The static G.711 types of RFC 3551 need no rtpmap.
    encoding = track.payloadType == 0 ? "PCMU" : "PCMA";
    track.clockRate = 8000;
    track.channels = 1;
  } else {
    return refused(track, "dynamic audio payload type without an rtpmap");
  }

  if (equalsNoCase(encoding, "PCMU") || equalsNoCase(encoding, "PCMA")) {
    // G.711 keeps whatever rate and channel count its rtpmap gave within the limits, unlike
    // G726-32 below.
    track.encoding = equalsNoCase(encoding, "PCMU") ? AudioEncoding::Pcmu : AudioEncoding::Pcma;
    return track;
  }
  if (equalsNoCase(encoding, "G726-32")) {
    if (track.clockRate != 8000 || track.channels != 1)
      return refused(track, "G726-32 other than 8000 Hz mono");
    track.encoding = AudioEncoding::G726_32;
    return track;
  }
  if (equalsNoCase(encoding, "mpeg4-generic")) {
    if (!fmtp)
      return refused(track, "AAC without an fmtp line");
    if (const char *why = readAacParameters(*fmtp, track))
      return refused(track, why);
    // Set only once the parameters have passed; until then the track has its default, Unsupported.
    track.encoding = AudioEncoding::AacGeneric;
    return track;
  }
  return refused(track, "audio encoding not supported");
}

} // namespace dvr
