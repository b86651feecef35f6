/*
 * Counts decode errors per channel and, when failures reach the limit in a row, reopens the
 * decoder behind a closed key-frame gate.
 */
#include "media/decode_failure_run.h"

#include "media/channel_decoder.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"

namespace dvr {

bool recoverFromDecodeFailure(int ch, ChannelDecoder &decoder, DecodeFailureRun &run,
                              std::mutex &codecLock, FrameBuffers &buffers, StreamStats &stats) {
  stats.countDecodeError(ch);
  // Failures one to nine return here with the decoder untouched; the tenth goes on, and the run's
  // count is already back at zero.
  if (!run.failed()) {
    return true;
  }
  dvr_log("thx_index:%d, %d decode failures in a row, decoder reopened; waiting for a key frame",
          ch, DecodeFailureRun::kResetAfter);
  stats.countDecoderReset(ch);
  buffers.closeKeyFrameGate(ch);
  return decoder.open(codecLock);
}

void notePictureDecoded(int ch, const ChannelDecoder &decoder, DecodeFailureRun &run,
                        StreamStats &stats) {
  run.pictureCameOut();
  if (decoder.lastPictureDamaged()) {
    stats.countDecodeError(ch);
  }
}

} // namespace dvr
