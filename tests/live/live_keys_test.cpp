// The live window's keyboard: which PTZ button held keys stand for, the layout and group keys,
// full screen, the fields keeping their typing, and arrows steering a camera of the real emulator
// while held.

#include "live/live_keys.h"
#include "live/main_dialog.h"
#include "live/ptz_keys.h"
#include "live/video_ci_view.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace dvr {
namespace {

TEST(PtzKeys, HeldKeysGiveOneButton) {
  using K = PtzKey;
  struct Step {
    bool press;
    K key;
    int button;
  };
  const std::vector<std::pair<const char *, std::vector<Step>>> cases = {
      {"one arrow", {{true, K::Left, kPtzLeft}, {false, K::Left, -1}}},
      {"diagonal and back",
       {{true, K::Up, kPtzUp},
        {true, K::Left, kPtzLeftUp},
        {false, K::Up, kPtzLeft},
        {false, K::Left, -1}}},
      {"every diagonal",
       {{true, K::Down, kPtzDown},
        {true, K::Right, kPtzRightDown},
        {false, K::Down, kPtzRight},
        {true, K::Up, kPtzRightUp},
        {false, K::Right, kPtzUp},
        {true, K::Left, kPtzLeftUp},
        {false, K::Up, kPtzLeft},
        {true, K::Down, kPtzLeftDown}}},
      {"opposites cancel",
       {{true, K::Left, kPtzLeft}, {true, K::Right, -1}, {false, K::Left, kPtzRight}}},
      {"last group wins",
       {{true, K::Up, kPtzUp},
        {true, K::ZoomIn, kPtzZoomIn},
        {true, K::Right, kPtzRightUp},
        {false, K::Up, kPtzRight},
        {false, K::Right, kPtzZoomIn},
        {true, K::ZoomOut, kPtzZoomOut},
        {false, K::ZoomOut, kPtzZoomIn}}},
      {"release of a key not held", {{false, K::Down, -1}, {true, K::Down, kPtzDown}}},
  };
  for (const auto &[name, steps] : cases) {
    PtzKeyState state;
    int n = 0;
    for (const Step &s : steps) {
      s.press ? state.press(s.key) : state.release(s.key);
      EXPECT_EQ(state.button(), s.button) << name << ", step " << n++;
    }
  }
}

class LiveWindowKeys : public ::testing::Test {
protected:
  void SetUp() override {
    dlg.resize(1000, 560);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  }
  std::vector<int> shown() const {
    std::vector<int> out;
    for (int ch = 0; ch < 16; ++ch) {
      if (dlg.tile(ch)->isVisible())
        out.push_back(ch);
    }
    return out;
  }
  // A key typed where the focus is (the video box takes it when a tile is clicked).
  void type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &dlg;
    QTest::keyClick(target, key, mods);
  }
  const Ui::Window &ui() const { return dlg.form(); }

  Main_Dialog dlg;
};

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i)
    v.push_back(i);
  return v;
}

TEST_F(LiveWindowKeys, LayoutKeysAndPageKeysWorkAsTheButtons) {
  QTest::mouseClick(dlg.tile(5), Qt::LeftButton); // the video takes the keyboard
  ASSERT_EQ(QApplication::focusWidget(), ui().m_viewBox);
  struct Case {
    Qt::Key key;
    int layout;
    std::vector<int> channels;
  };
  const Case cases[] = {
      {Qt::Key_4, 4, range(0, 3)},
      {Qt::Key_4, 4, range(4, 7)},
      {Qt::Key_PageDown, 4, range(8, 11)},
      {Qt::Key_PageUp, 4, range(4, 7)},
      {Qt::Key_PageUp, 4, range(0, 3)},
      {Qt::Key_PageUp, 4, range(12, 15)},
      {Qt::Key_9, 9, range(0, 8)},
      {Qt::Key_0, 10, range(0, 9)},
      {Qt::Key_PageDown, 10, {0, 1, 2, 3, 10, 11, 12, 13, 14, 15}},
      {Qt::Key_1, 1, {0}},
      {Qt::Key_PageUp, 1, {15}},
      {Qt::Key_6, 16, range(0, 15)},
      {Qt::Key_PageDown, 16, range(0, 15)},
  };
  int n = 0;
  for (const Case &c : cases) {
    type(c.key);
    EXPECT_EQ(dlg.getSplitMode(), c.layout) << "step " << n;
    EXPECT_EQ(shown(), c.channels) << "step " << n++;
  }
  // With Ctrl or Alt the keys belong to the menus.
  type(Qt::Key_4, Qt::ControlModifier);
  type(Qt::Key_9, Qt::AltModifier);
  EXPECT_EQ(dlg.getSplitMode(), 16);
  // The keypad's digits are the same keys.
  type(Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(dlg.getSplitMode(), 4);
  // A held key pages once, not at the keyboard's repeat rate.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4", true);
  QApplication::sendEvent(QApplication::focusWidget(), &repeat);
  EXPECT_EQ(shown(), range(0, 3));
}

TEST_F(LiveWindowKeys, FieldsKeepTheirTypingAndALayoutKeyEndsTheTour) {
  QLineEdit *address = ui().m_textField_IPDNS;
  address->setFocus();
  address->clear();
  for (Qt::Key k : {Qt::Key_1, Qt::Key_0, Qt::Key_Left, Qt::Key_9})
    type(k);
  EXPECT_EQ(address->text(), "190") << "digits and arrows edit the field";
  EXPECT_EQ(dlg.getSplitMode(), 16);

  dlg.setTour(5);
  QTest::mouseClick(dlg.tile(0), Qt::LeftButton);
  type(Qt::Key_9);
  EXPECT_EQ(dlg.getSplitMode(), 9);
  EXPECT_FALSE(dlg.isTourRunning());
  dlg.setTour(5);
  type(Qt::Key_PageDown);
  EXPECT_FALSE(dlg.isTourRunning()) << "paging by hand ends the tour too";
}

TEST_F(LiveWindowKeys, F11TogglesFullScreenAndEscLeavesIt) {
  dlg.setGeometry(66, 32, 984, 700);
  const QRect placed = dlg.geometry();
  QTest::mouseClick(dlg.tile(0), Qt::LeftButton);
  type(Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVideoFullScreen()) << "Esc outside full screen does nothing";
  type(Qt::Key_F11);
  EXPECT_TRUE(dlg.isVideoFullScreen());
  EXPECT_FALSE(ui().m_controlPanel->isVisible());
  type(Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVideoFullScreen());
  EXPECT_TRUE(ui().m_controlPanel->isVisible());
  EXPECT_EQ(dlg.geometry(), placed) << "the window comes back where and as large as it was";
  // F11 works from a text field as well, and back.
  ui().m_textField_ID->setFocus();
  type(Qt::Key_F11);
  EXPECT_TRUE(dlg.isVideoFullScreen());
  type(Qt::Key_F11);
  EXPECT_FALSE(dlg.isVideoFullScreen());
}

// The help lists each key of the handler's table once.
TEST(LiveKeyHelp, EveryKeyIsListedOnce) {
  std::vector<std::string> keys;
  for (const KeyBinding &b : liveKeyBindings()) {
    keys.emplace_back(b.keys);
    EXPECT_NE(std::string(b.action), "") << b.keys;
  }
  for (const char *expected : {"1", "4", "9", "0", "6", "Page Down", "Page Up", "Left", "Right",
                               "Up", "Down", "+", "-", "F11", "Esc"}) {
    EXPECT_EQ(std::count(keys.begin(), keys.end(), expected), 1) << expected;
  }
}

// Against the real emulator: the arrows steer the selected camera while held, two at once move
// it diagonally, and a window that loses the keyboard stops it.
TEST(LiveKeysSession, ArrowsSteerTheSelectedCameraWhileHeld) {
  test::EmulatorProcess emu(
      {"--channels", "4", "--width", "64", "--height", "48", "--fps", "5", "--web-port", "0"});
  ASSERT_TRUE(emu.running());
  Main_Dialog dlg;
  dlg.resize(1000, 560);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  dlg.setEntryFields("127.0.0.1", emu.port(), "admin", "1111");
  dlg.connectButtonPressed();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg.session().state() == SessionState::AllChannelsPlaying; }, 10000));
  QTest::mouseClick(dlg.tile(1), Qt::LeftButton);
  QWidget *focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);

  const size_t mark = emu.lineCount();
  QTest::keyPress(focus, Qt::Key_Up);
  EXPECT_TRUE(dlg.ptzButton(kPtzUp)->isDown()) << "the button shows the running command";
  // The keyboard's repeat while the key is held (a release and a press, both marked as repeats)
  // sends nothing more: a held key is one press and one release, as a held button.
  for (int i = 0; i < 5; ++i) {
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(focus, &up);
    QApplication::sendEvent(focus, &down);
  }
  EXPECT_TRUE(dlg.ptzButton(kPtzUp)->isDown());
  QTest::keyPress(focus, Qt::Key_Left);
  EXPECT_FALSE(dlg.ptzButton(kPtzUp)->isDown());
  EXPECT_TRUE(dlg.ptzButton(kPtzLeftUp)->isDown());
  QTest::keyRelease(focus, Qt::Key_Up);
  QTest::keyRelease(focus, Qt::Key_Left);
  EXPECT_FALSE(dlg.ptzButton(kPtzLeft)->isDown());
  QTest::mouseClick(dlg.tile(2), Qt::LeftButton);
  QTest::keyPress(QApplication::focusWidget(), Qt::Key_Plus, Qt::ShiftModifier);
  QEvent leave(QEvent::WindowDeactivate);
  QApplication::sendEvent(dlg.window(), &leave);

  // Each channel has its own connection: the order holds per channel.
  const std::map<int, std::vector<std::string>> expected = {
      {1, {"PTZ up", "PTZ up-left", "PTZ left", "PTZ stop"}}, {2, {"PTZ zoom in", "PTZ stop"}}};
  const auto ptzOf = [](const std::vector<std::string> &lines, size_t from) {
    std::map<int, std::vector<std::string>> out;
    for (size_t i = from; i < lines.size(); ++i) {
      if (test::lineEvent(lines[i]).rfind("PTZ", 0) == 0)
        out[test::lineChannel(lines[i])].push_back(test::lineEvent(lines[i]));
    }
    return out;
  };
  EXPECT_TRUE(emu.waitFor(
      mark, [&](const std::vector<std::string> &lines) { return ptzOf(lines, 0) == expected; }));
  QTest::qWait(200); // nothing more arrives
  EXPECT_EQ(ptzOf(emu.lines(), mark), expected);
  // The release of a key whose press went nowhere sends nothing.
  const size_t after = emu.lineCount();
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Down);
  QTest::qWait(200);
  EXPECT_TRUE(ptzOf(emu.lines(), after).empty());
  dlg.reset();
}

} // namespace
} // namespace dvr
