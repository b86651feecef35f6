#pragma once

#include "connections/connection_hub.h"
#include "playback_core/playback_media_pipeline.h"
#include "playback_core/playback_session.h"

namespace dvr {

// A playback window's (or a command's) own connection, opened from the hub.
using PlaybackConnection = ConnectionHandle<PlaybackSession, PlaybackMediaPipeline>;

} // namespace dvr
