#pragma once

#include <mutex>

namespace dvr {

class ChannelDecoder;
class FrameBuffers;
class StreamStats;

// Frames a channel's decoder failed on in a row. A decoder that refuses this many frames one
// after another is reopened, and the channel waits for its next key frame: a stream whose state
// the decoder lost (a changed or corrupted parameter set, a broken reference chain) can only
// start again there. Any picture that comes out ends the run.
class DecodeFailureRun {
public:
  static constexpr int kResetAfter = 10;

  // Counts one failure; true when the run has reached kResetAfter (and starts a new run).
  bool failed() {
    if (++m_length < kResetAfter) {
      return false;
    }
    m_length = 0;
    return true;
  }
  void pictureCameOut() { m_length = 0; }
  int length() const { return m_length; }

private:
  int m_length = 0;
};

// A frame the channel's decoder refused or failed on: counted as a decode error; at the end of a
// run the decoder is reopened (under codecLock) and the channel's key-frame gate closed, so that
// decoding starts again at the next key frame. False when the decoder cannot be opened again.
bool recoverFromDecodeFailure(int ch, ChannelDecoder &decoder, DecodeFailureRun &run,
                              std::mutex &codecLock, FrameBuffers &buffers, StreamStats &stats);

// A picture came out of the channel's decoder: the run ends. A damaged picture (concealed, slices
// missing) is still counted as a decode error, and shown all the same: concealed beats frozen.
void notePictureDecoded(int ch, const ChannelDecoder &decoder, DecodeFailureRun &run,
                        StreamStats &stats);

} // namespace dvr
