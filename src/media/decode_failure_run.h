#pragma once

namespace dvr {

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

} // namespace dvr
