// The live window's speaker against the emulator: off until turned on, then the selected channel's
// sound, following the selection; greyed out for a recorder without sound.
#include "live/main_dialog.h"
#include "live/sound_controls.h"
#include "live/video_ci_view.h"
#include "media/audio/live_audio.h"
#include "protocol/recorder_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace dvr::test {
namespace {

// The emulator's "audio on" / "audio off" lines from `from` on, as "on CH" / "off CH".
std::vector<std::string> soundSwitches(const EmulatorProcess &emulator, size_t from) {
  std::vector<std::string> out;
  const auto lines = emulator.lines();
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string e = lineEvent(lines[i]);
    if (e.rfind("audio on", 0) == 0)
      out.push_back("on " + std::to_string(lineChannel(lines[i])));
    else if (e == "audio off")
      out.push_back("off " + std::to_string(lineChannel(lines[i])));
  }
  return out;
}

class SoundControlsTest : public ::testing::Test {
protected:
  void SetUp() override { QSettings().remove("sound"); }
  void TearDown() override {
    dlg.reset(); // the session ends before the emulator goes
    QSettings().remove("sound");
  }
  void connectTo(std::vector<std::string> args) {
    emulator = std::make_unique<EmulatorProcess>(args);
    ASSERT_TRUE(emulator->running());
    dlg = std::make_unique<Main_Dialog>();
    dlg->resize(1000, 700);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->setEntryFields("127.0.0.1", emulator->port(), "admin", "1111");
    QTest::mouseClick(dlg->form().m_connectButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 30000));
  }
  std::unique_ptr<EmulatorProcess> emulator;
  std::unique_ptr<Main_Dialog> dlg;
};

TEST_F(SoundControlsTest, TheSelectedChannelsSoundFollowsTheSelectionOnceTurnedOn) {
  ASSERT_NO_FATAL_FAILURE(connectTo(
      {"--channels", "4", "--width", "64", "--height", "48", "--fps", "10", "--audio", "pcmu"}));
  QPushButton &button = dlg->sound().button();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.isEnabled(); }, 10000)) << "the recorder sounds";
  EXPECT_FALSE(button.isChecked()) << "off until the user turns it on";
  QTest::qWait(600);
  EXPECT_TRUE(soundSwitches(*emulator, 0).empty()) << "nothing asked while off";

  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(QSettings().value("sound/on").toBool()) << "remembered";
  const int selected = dlg->selectedChannel();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return soundSwitches(*emulator, 0) ==
               std::vector<std::string>{"on " + std::to_string(selected)};
      },
      10000));
  ASSERT_NE(dlg->sound().audio(), nullptr);
  const audio::LiveAudio &sound = *dlg->sound().audio();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sound.stats().decodedSamples > 8000; }, 10000))
      << "a second of the channel's sound decoded";

  // Another tile selected: the old channel's sound off, the new one's on (each on its channel's
  // own connection, so the recorder may take them in either order).
  const size_t mark = emulator->lineCount();
  const int other = selected == 2 ? 1 : 2;
  QTest::mouseClick(dlg->tile(other), Qt::LeftButton);
  ASSERT_EQ(dlg->selectedChannel(), other);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        std::vector<std::string> seen = soundSwitches(*emulator, mark);
        std::sort(seen.begin(), seen.end());
        return seen == std::vector<std::string>{"off " + std::to_string(selected),
                                                "on " + std::to_string(other)};
      },
      10000))
      << [&] {
           std::string all;
           for (const std::string &s : soundSwitches(*emulator, mark))
             all += s + "; ";
           return all;
         }();
  EXPECT_EQ(sound.channel(), other);

  // The volume is kept as set.
  dlg->sound().volume().setValue(35);
  EXPECT_EQ(QSettings().value("sound/volume").toInt(), 35);
  EXPECT_NEAR(sound.volume(), 0.35, 1e-9);

  // Off: the recorder is told.
  const size_t offMark = emulator->lineCount();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return soundSwitches(*emulator, offMark) ==
               std::vector<std::string>{"off " + std::to_string(other)};
      },
      10000));
  EXPECT_EQ(sound.channel(), -1);
}

TEST_F(SoundControlsTest, ARecorderWithoutSoundGreysTheSpeakerOut) {
  QSettings().setValue("sound/on", true); // even when the user wants sound
  ASSERT_NO_FATAL_FAILURE(
      connectTo({"--channels", "2", "--width", "64", "--height", "48", "--fps", "10"}));
  QPushButton &button = dlg->sound().button();
  QTest::qWait(600); // two looks at the session
  EXPECT_FALSE(button.isEnabled());
  EXPECT_TRUE(button.isChecked()) << "the preference stays";
  EXPECT_TRUE(button.toolTip().contains("no sound")) << button.toolTip().toStdString();
  EXPECT_TRUE(soundSwitches(*emulator, 0).empty());
}

} // namespace
} // namespace dvr::test
