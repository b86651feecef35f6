#pragma once

#include "protocol/connect_steps.h"

namespace dvr {

// The playback session's failure table: the reason it logs at the end of the session ("End of
// searchCommThread : Error = ...") and the status text it ends with.
StepFailure playbackStepFailure(ConnectStage stage, StepOutcome outcome);

} // namespace dvr
