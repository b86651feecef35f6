#pragma once

#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace dvr::test {

// An empty 4:2:0 picture of w x h with its planes allocated (contents undefined), or null.
inline ff::Frame yuv420Frame(int w, int h) {
  ff::Frame f(av_frame_alloc());
  if (!f)
    return nullptr;
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(f.get(), 32) < 0)
    return nullptr;
  return f;
}

} // namespace dvr::test
