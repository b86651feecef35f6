#pragma once

// FFmpeg's own log lines. By default libav* print every informational line to standard error
// ("Starting second pass: moving the moov atom..." after each MP4 export), which a command whose
// output scripts read cannot have.

namespace dvr {

// Sends FFmpeg's warnings and errors to dvr_log, prefixed "ffmpeg: ", and drops its informational
// and debugging lines. For the whole process; calling it again changes nothing.
void routeFfmpegLogToDvrLog();

} // namespace dvr
