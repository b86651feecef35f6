#pragma once

#include "media/session_owner.h"
#include "playback_core/playback_media_pipeline.h"
#include "playback_core/playback_session.h"

namespace dvr {

// A playback session with its picture path, ended in order when it goes (the playback window,
// dvr-cli playback, the tests).
using PlaybackSessionOwner = SessionOwner<PlaybackSession, PlaybackMediaPipeline>;

} // namespace dvr
