// --name: the recorder's name is burnt into its live and playback pictures at the bottom left,
// white on black, large enough for a small tile of a wall; without it pictures are as before.
#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "name_overlay.h"
#include "rtp_reassembly.h"

using namespace emutest;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 240;
const std::string kName = "Lobby DVR-7";

// The first picture a connection decodes, once enough video has come.
DecodedPicture firstPicture(ScriptedClient &c) {
  DecodedPicture first;
  c.readMediaUntil(
      [&] {
        size_t frames = 0;
        for (const auto &p : videoPackets(c.media))
          frames += p.marker;
        return frames >= 3;
      },
      30);
  Decoder d;
  for (auto &f : reassembleFrames(videoPackets(c.media))) {
    for (auto &p : d.decode(std::move(f))) {
      if (first.luma.empty())
        first = std::move(p);
    }
  }
  return first;
}

// Mean luma of the name's white font pixels and of the black ones between them, in a decoded
// picture, at the middle of each font pixel as the layout places it.
struct TextContrast {
  double text = 0, box = 0;
};
TextContrast contrast(const DecodedPicture &pic, const emu::NameLayout &l) {
  emu::YuvPicture drawn;
  drawn.width = pic.width;
  drawn.height = pic.height;
  drawn.y.assign(static_cast<size_t>(pic.width) * pic.height, 128);
  drawn.u.assign(static_cast<size_t>(pic.width / 2) * (pic.height / 2), 128);
  drawn.v = drawn.u;
  emu::drawNameOverlay(drawn, kName);
  double text = 0, box = 0;
  int nText = 0, nBox = 0;
  for (int y = l.top + l.scale / 2; y < l.top + l.boxHeight; y += l.scale) {
    for (int x = l.left + l.scale / 2; x < l.left + l.boxWidth; x += l.scale) {
      const size_t at = static_cast<size_t>(y) * pic.width + x;
      if (drawn.y[at] == 235) {
        text += pic.luma[at];
        ++nText;
      } else if (drawn.y[at] == 16) {
        box += pic.luma[at];
        ++nBox;
      }
    }
  }
  return {nText ? text / nText : 0, nBox ? box / nBox : 255};
}

class NameOverlay : public EmulatorTest {
protected:
  emu::EmulatorOptions options(const std::string &name) {
    auto o = smallOptions();
    o.width = kWidth;
    o.height = kHeight;
    o.name = name;
    return o;
  }
};

} // namespace

TEST_F(NameOverlay, LivePictureShowsTheNameAtTheBottomLeft) {
  const emu::NameLayout l = emu::nameLayout(kName, kWidth, kHeight);
  ASSERT_EQ(l.lines.size(), 1u);
  for (const std::string &name : {std::string(), kName}) {
    startEmulator(options(name));
    auto c = client(2);
    ASSERT_TRUE(c->handshake());
    ASSERT_TRUE(c->liveTransfer(true).ok);
    const DecodedPicture pic = firstPicture(*c);
    ASSERT_EQ(pic.width, kWidth);
    const TextContrast tc = contrast(pic, l);
    if (name.empty()) {
      // The channel's own picture there: no black box with white letters in it.
      EXPECT_LT(tc.text - tc.box, 40) << tc.text << " " << tc.box;
    } else {
      EXPECT_GT(tc.text, 170) << "the letters are white";
      EXPECT_LT(tc.box, 60) << "on black";
    }
    server->stop();
  }
}

TEST_F(NameOverlay, PlaybackPictureShowsTheNameToo) {
  startEmulator(options(kName));
  auto c = client(0, "Playback");
  ASSERT_TRUE(c->handshake());
  Bytes play(20, 0);
  const uint32_t begin = 1709640000;
  for (int i = 0; i < 4; ++i)
    play[i] = static_cast<uint8_t>(begin >> (8 * i));
  play[8] = 1;     // play forward
  play[12] = 0x01; // channel 0
  ASSERT_TRUE(c->command(0x19, play).ok);
  const DecodedPicture pic = firstPicture(*c);
  ASSERT_EQ(pic.width, kWidth);
  const TextContrast tc = contrast(pic, emu::nameLayout(kName, kWidth, kHeight));
  EXPECT_GT(tc.text, 170);
  EXPECT_LT(tc.box, 60);
}

// On a wall, a recorder's picture is shown in a tile of about 176x120: the letters must still be
// at least their 7 font pixels tall there, for every picture size and name length.
TEST(NameLayout, StaysReadableWhenShownAsASmallTile) {
  for (const auto &[w, h] : {std::pair{352, 240}, {704, 480}, {1920, 1080}, {176, 120}}) {
    for (const std::string &name : {std::string("CAM"), std::string(32, 'W'),
                                    std::string("Warehouse north gate recorder 12")}) {
      const emu::NameLayout l = emu::nameLayout(name, w, h);
      ASSERT_FALSE(l.lines.empty());
      EXPECT_LE(l.lines.size(), 2u) << w << "x" << h << " " << name;
      EXPECT_GE(7.0 * l.scale * 120 / h, 7.0) << w << "x" << h << " " << name;
      EXPECT_LE(l.left + l.boxWidth, w) << "inside the picture";
      EXPECT_GE(l.top, h / 2) << "in the lower half, away from a client's label";
      EXPECT_LE(l.top + l.boxHeight, h) << "inside the picture";
      std::string joined;
      for (const auto &line : l.lines)
        joined += (joined.empty() ? "" : " ") + line;
      if (name.find(' ') != std::string::npos) {
        EXPECT_EQ(joined, name) << "wrapped at spaces";
      }
    }
  }
}
