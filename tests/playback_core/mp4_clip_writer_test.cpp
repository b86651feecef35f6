// The MP4 writer of clip exports with real H.264 from libx264, read back with libavformat: the
// samples, their times and their decoding, and the file's name only once it is complete.
#include "media/h264_test_encoder.h"
#include "playback_core/mp4_clip_writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

// A fresh folder per test; its names are listed to see what a writer left behind.
class ClipFolder {
public:
  ClipFolder() {
    std::string pattern = ::testing::TempDir() + "clipXXXXXX";
    m_path = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~ClipFolder() {
    for (const std::string &name : names())
      std::remove((m_path + "/" + name).c_str());
    ::rmdir(m_path.c_str());
  }
  std::string file(const std::string &name) const { return m_path + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    if (DIR *d = ::opendir(m_path.c_str())) {
      while (dirent *e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
          out.push_back(n);
      }
      ::closedir(d);
    }
    return out;
  }

private:
  std::string m_path;
};

struct Sample {
  int64_t pts = 0; // 90 kHz
  int64_t duration = 0;
  bool key = false;
};

// The video samples of an MP4 file in 90 kHz ticks, and how many of them decode.
struct ReadBack {
  bool opened = false;
  int width = 0, height = 0;
  std::vector<Sample> samples;
  int decoded = 0;
};

ReadBack readBack(const std::string &path) {
  ReadBack r;
  AVFormatContext *raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
    return r;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> fmt(
      raw, [](AVFormatContext *c) { avformat_close_input(&c); });
  if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams != 1)
    return r;
  r.opened = true;
  const AVStream *st = raw->streams[0];
  r.width = st->codecpar->width;
  r.height = st->codecpar->height;
  const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
  ff::CodecContext dec(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(dec.get(), st->codecpar);
  if (avcodec_open2(dec.get(), codec, nullptr) < 0)
    return r;
  ff::Packet pkt(av_packet_alloc());
  ff::Frame frame(av_frame_alloc());
  auto drain = [&] {
    while (avcodec_receive_frame(dec.get(), frame.get()) == 0)
      ++r.decoded;
  };
  while (av_read_frame(raw, pkt.get()) == 0) {
    r.samples.push_back({av_rescale_q(pkt->pts, st->time_base, AVRational{1, 90000}),
                         av_rescale_q(pkt->duration, st->time_base, AVRational{1, 90000}),
                         (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    if (avcodec_send_packet(dec.get(), pkt.get()) == 0)
      drain();
    av_packet_unref(pkt.get());
  }
  avcodec_send_packet(dec.get(), nullptr);
  drain();
  return r;
}

std::vector<std::vector<uint8_t>> encodeFrames(int count, int gop) {
  H264TestEncoder enc(64, 48, gop);
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < count; ++i)
    out.push_back(enc.encode(static_cast<uint8_t>(40 + i), 128, 128));
  return out;
}

bool isKey(const std::vector<uint8_t> &au) {
  for (size_t k = 0; k + 3 < au.size(); ++k)
    if (au[k] == 0 && au[k + 1] == 0 && au[k + 2] == 1 && ((au[k + 3] & 0x1F) == 7))
      return true;
  return false;
}

// Frame times on the recorder's clock and the sample times the file must hold, from the first
// frame on: steps that go back or jump further than a frame lasts are taken as one frame.
TEST(Mp4ClipWriter, SampleTimesFollowTheRecordersClock) {
  struct Case {
    const char *name;
    std::vector<int64_t> times;
    std::vector<int64_t> pts;
    int64_t lastDuration;
  };
  // 2014-03-05 13:45:30 in 90 kHz ticks.
  constexpr int64_t t0 = 1394027130LL * 90000;
  const Case cases[] = {
      {"steady 30 fps", {t0, t0 + 3000, t0 + 6000, t0 + 9000}, {0, 3000, 6000, 9000}, 3000},
      {"uneven steps and a skipped picture",
       {t0, t0 + 3000, t0 + 9000, t0 + 12600},
       {0, 3000, 9000, 12600},
       3600},
      {"a step back counts as one frame",
       {t0, t0 + 3600, t0 - 40000, t0 - 36400},
       {0, 3600, 7200, 10800},
       3600},
      {"a jump of a minute counts as one frame",
       {t0, t0 + 3000, t0 + 5403000, t0 + 5406000},
       {0, 3000, 6000, 9000},
       3000},
  };
  for (const Case &c : cases) {
    ClipFolder folder;
    const std::string path = folder.file("clip.mp4");
    const auto frames = encodeFrames(static_cast<int>(c.times.size()), 30);
    {
      Mp4ClipWriter writer(path);
      for (size_t i = 0; i < c.times.size(); ++i)
        ASSERT_TRUE(writer.writeAccessUnit(frames[i].data(), static_cast<int>(frames[i].size()),
                                           c.times[i], isKey(frames[i])))
            << c.name << " " << writer.error();
      ASSERT_TRUE(writer.finish(false)) << c.name << " " << writer.error();
      EXPECT_DOUBLE_EQ(writer.seconds(),
                       static_cast<double>(c.pts.back() + c.lastDuration) / 90000.0)
          << c.name;
    }
    const ReadBack r = readBack(path);
    ASSERT_TRUE(r.opened) << c.name;
    EXPECT_EQ(r.width, 64);
    EXPECT_EQ(r.height, 48);
    ASSERT_EQ(r.samples.size(), c.pts.size()) << c.name;
    for (size_t i = 0; i < c.pts.size(); ++i)
      EXPECT_EQ(r.samples[i].pts - r.samples[0].pts, c.pts[i]) << c.name << " sample " << i;
    EXPECT_EQ(r.samples.back().duration, c.lastDuration) << c.name;
    EXPECT_TRUE(r.samples[0].key) << c.name;
    EXPECT_EQ(r.decoded, static_cast<int>(c.pts.size())) << c.name;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"}) << c.name;
  }
}

// Pictures before the first key frame cannot be decoded: the clip starts at the key frame.
TEST(Mp4ClipWriter, StartsAtTheFirstKeyFrame) {
  ClipFolder folder;
  const std::string path = folder.file("clip.mp4");
  const auto frames = encodeFrames(8, 5); // key frames at 0 and 5
  Mp4ClipWriter writer(path);
  for (int i = 1; i < 8; ++i) // the first key frame is lost
    ASSERT_TRUE(writer.writeAccessUnit(frames[i].data(), static_cast<int>(frames[i].size()),
                                       static_cast<int64_t>(i) * 3000, isKey(frames[i])));
  EXPECT_EQ(writer.frames(), 3);
  ASSERT_TRUE(writer.finish(false)) << writer.error();
  const ReadBack r = readBack(path);
  ASSERT_EQ(r.samples.size(), 3u);
  EXPECT_TRUE(r.samples[0].key);
  EXPECT_EQ(r.decoded, 3);
}

// The target name only ever holds a complete clip: nothing while writing, nothing after a writer
// that did not finish or had no key frame, the old file when it must not be replaced.
TEST(Mp4ClipWriter, TheFileTakesItsNameOnlyWhenComplete) {
  const auto frames = encodeFrames(3, 30);
  auto writeAll = [&](Mp4ClipWriter &w) {
    for (size_t i = 0; i < frames.size(); ++i)
      ASSERT_TRUE(w.writeAccessUnit(frames[i].data(), static_cast<int>(frames[i].size()),
                                    static_cast<int64_t>(i) * 3000, true));
  };
  {
    ClipFolder folder;
    {
      Mp4ClipWriter abandoned(folder.file("clip.mp4"));
      EXPECT_FALSE(abandoned.madeFile());
      writeAll(abandoned);
      EXPECT_TRUE(abandoned.madeFile());
      EXPECT_EQ(folder.names().size(), 1u) << "a temporary file while writing";
      EXPECT_NE(folder.names().at(0), "clip.mp4");
    }
    EXPECT_TRUE(folder.names().empty()) << "an abandoned clip leaves nothing";
  }
  {
    ClipFolder folder;
    Mp4ClipWriter none(folder.file("clip.mp4"));
    EXPECT_FALSE(none.finish(false));
    EXPECT_EQ(none.error(), "no key frame arrived");
    EXPECT_FALSE(none.madeFile()) << "nothing to remove";
    EXPECT_TRUE(folder.names().empty());
  }
  {
    ClipFolder folder;
    Mp4ClipWriter refused(folder.file("missing/clip.mp4"));
    EXPECT_FALSE(
        refused.writeAccessUnit(frames[0].data(), static_cast<int>(frames[0].size()), 0, true));
    EXPECT_FALSE(refused.madeFile()) << refused.error();
  }
  for (const bool overwrite : {false, true}) {
    ClipFolder folder;
    const std::string path = folder.file("clip.mp4");
    std::ofstream(path) << "an older file";
    {
      Mp4ClipWriter writer(path);
      writeAll(writer);
      EXPECT_EQ(writer.finish(overwrite), overwrite) << writer.error();
      if (!overwrite) {
        EXPECT_EQ(writer.error(), path + " exists");
      }
    }
    std::ifstream in(path);
    const std::string start(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(start == "an older file", !overwrite);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"clip.mp4"});
  }
}

// Bad input fails the clip with a reason instead of writing a file that cannot play.
TEST(Mp4ClipWriter, RefusesUnitsItCannotUse) {
  ClipFolder folder;
  const std::vector<uint8_t> noSps = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40};
  Mp4ClipWriter writer(folder.file("clip.mp4"));
  EXPECT_FALSE(writer.writeAccessUnit(noSps.data(), static_cast<int>(noSps.size()), 0, true));
  EXPECT_EQ(writer.error(), "the first key frame carries no SPS and PPS");
  const auto frames = encodeFrames(1, 30);
  EXPECT_FALSE(
      writer.writeAccessUnit(frames[0].data(), static_cast<int>(frames[0].size()), 0, true))
      << "a failed writer stays failed";
  EXPECT_FALSE(writer.finish(true));
  EXPECT_TRUE(folder.names().empty());

  Mp4ClipWriter huge(folder.file("huge.mp4"));
  EXPECT_FALSE(huge.writeAccessUnit(frames[0].data(), 1 << 30, 0, true));
  EXPECT_FALSE(huge.writeAccessUnit(frames[0].data(), 0, 0, true));
}

} // namespace
} // namespace dvr::test
