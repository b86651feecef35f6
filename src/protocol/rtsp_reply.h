#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reading the text replies of the recorder: framing, headers and the session description.
namespace dvr {

inline constexpr size_t kControlLength = 260;
inline constexpr int kMaxTracks = 4;

struct SESSION_DESCRIPTION_PROTOCOL {
  int32_t cur_field;
  int32_t field_count;
  char control[kMaxTracks][kControlLength];
};

inline constexpr size_t npos = static_cast<size_t>(-1);

// Offset just past the first CR LF CR LF, or npos.
size_t findHeaderEnd(const uint8_t *data, size_t size);
// The decimal value after "Content-Length: " (0 when absent, negative or unreadable).
size_t contentLength(std::string_view header);
// The protocol version announced after "User-Agent: QEVC-" or "User-Agent: VARODA-"; 1 without.
int32_t getProtVersion(std::string_view textFromToken);
// The rest of the "Session: " line, empty when absent.
std::string_view sessionValue(std::string_view header);
// Copies text into a fixed field, cut to capacity - 1 characters and terminated.
void copyField(char *field, size_t capacity, std::string_view text);
// How a channel names the tracks of its description in its SETUP requests. Channel 0 uses fixed
// names: "m=video" and "m=audio" give the tracks "video" (slot 0) and "audio" (slot 1). The
// further channels take each "control:" line's value as the next track's name; lines past four
// are ignored.
enum class TrackNames { Fixed, ControlLines };

// The tracks of a DESCRIBE reply's description; `cur_field` starts again at the first.
void readDescribedTracks(std::string_view description, TrackNames names,
                         SESSION_DESCRIPTION_PROTOCOL &sdp);

} // namespace dvr
