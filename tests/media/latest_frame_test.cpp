// The newest decoded picture of a channel, kept by reference for snapshots.
#include "media/latest_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace dvr {
namespace {

// A flat 4:2:0 picture of one luma level.
ff::Frame flatFrame(int w, int h, uint8_t luma) {
  ff::Frame f(av_frame_alloc());
  f->width = w;
  f->height = h;
  f->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(f.get(), 32) < 0)
    return nullptr;
  for (int y = 0; y < h; ++y)
    std::fill_n(f->data[0] + y * f->linesize[0], w, luma);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < (h + 1) / 2; ++y)
      std::fill_n(f->data[p] + y * f->linesize[p], (w + 1) / 2, uint8_t{128});
  return f;
}

TEST(LatestFrame, KeepsTheNewestPictureAtItsOwnSizeUntilCleared) {
  LatestFrame latest;
  EXPECT_TRUE(latest.empty());
  EXPECT_TRUE(latest.toImage().isNull()) << "nothing kept: no picture";
  ff::Frame dark = flatFrame(352, 240, 40);
  ff::Frame bright = flatFrame(704, 480, 200);
  ASSERT_TRUE(dark && bright);
  ASSERT_TRUE(latest.keep(*dark));
  ASSERT_TRUE(latest.keep(*bright));
  dark.reset(); // the decoder may free its frames: the kept one is a reference of its own
  const QImage image = latest.toImage();
  ASSERT_EQ(image.size(), QSize(704, 480));
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  EXPECT_NEAR(image.pixelColor(700, 470).green(), (200 - 16) * 255 / 219, 2);
  bright.reset();
  EXPECT_EQ(latest.toImage().size(), QSize(704, 480));
  latest.clear();
  EXPECT_TRUE(latest.empty());
  EXPECT_TRUE(latest.toImage().isNull());
}

TEST(LatestFrame, SnapshotsWhilePicturesKeepComingSeeWholePictures) {
  // The decoder thread keeps frames of two levels while another thread converts: every image
  // is one of the two pictures, never a mix or a freed one.
  const ff::Frame frames[] = {flatFrame(176, 144, 40), flatFrame(176, 144, 200)};
  ASSERT_TRUE(frames[0] && frames[1]);
  LatestFrame latest;
  ASSERT_TRUE(latest.keep(*frames[0]));
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    for (int i = 0; !done.load(); ++i)
      latest.keep(*frames[i % 2]);
  });
  const int levels[] = {(40 - 16) * 255 / 219, (200 - 16) * 255 / 219};
  for (int i = 0; i < 200; ++i) {
    const QImage image = latest.toImage();
    ASSERT_EQ(image.size(), QSize(176, 144));
    const int first = image.pixelColor(0, 0).green();
    const int last = image.pixelColor(175, 143).green();
    EXPECT_NEAR(first, last, 2);
    EXPECT_TRUE(std::abs(first - levels[0]) <= 2 || std::abs(first - levels[1]) <= 2) << first;
  }
  done.store(true);
  decoder.join();
}

} // namespace
} // namespace dvr
