#pragma once

#include "media/live_media_pipeline.h"
#include "media/session_owner.h"
#include "protocol/live_session.h"

namespace dvr {

// A live session with its picture path, ended in order when it goes (the live window, dvr-cli
// snapshot and stats, the tests).
using LiveSessionOwner = SessionOwner<LiveSession, LiveMediaPipeline>;

} // namespace dvr
