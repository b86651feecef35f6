// The live dialog against the real dvr-emulator on loopback, under the offscreen platform.

#include "live/main_dialog.h"
#include "live/recorder_clock.h"
#include "live/video_ci_view.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <map>

namespace dvr::test {
namespace {

using namespace std::chrono_literals;

// Small pictures, few channels: the session, not the video, is under test.
std::vector<std::string> emulatorArgs(int channels, std::vector<std::string> more = {}) {
  std::vector<std::string> args{
      "--channels", std::to_string(channels), "--width", "64", "--height", "48", "--fps", "10"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class LiveDialogSession : public ::testing::Test {
protected:
  void start(int channels, std::vector<std::string> more = {}) {
    emu = std::make_unique<EmulatorProcess>(emulatorArgs(channels, std::move(more)));
    ASSERT_TRUE(emu->running());
    dlg = std::make_unique<Main_Dialog>();
    dlg->resize(1000, 560);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QObject::connect(ui().m_textField_Time, &QLineEdit::textChanged,
                     [this](const QString &t) { statuses.push_back(t); });
    dlg->setEntryFields("127.0.0.1", emu->port(), "admin", "1111");
  }
  const Ui::Window &ui() const { return dlg->form(); }
  QString status() const { return ui().m_textField_Time->text(); }
  bool fieldsEnabled() const {
    return ui().m_textField_IPDNS->isEnabled() && ui().m_textField_Port->isEnabled() &&
           ui().m_textField_ID->isEnabled() && ui().m_textField_Pwd->isEnabled();
  }
  bool fieldsDisabled() const {
    return !ui().m_textField_IPDNS->isEnabled() && !ui().m_textField_Port->isEnabled() &&
           !ui().m_textField_ID->isEnabled() && !ui().m_textField_Pwd->isEnabled();
  }
  bool waitForStatus(const QString &text, int ms = 8000) {
    return QTest::qWaitFor([&] { return status() == text; }, ms);
  }
  // Connected and every channel streaming: the layout requests are then the only ones left.
  void connectAndSettle(int channels) {
    QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 8000));
    ASSERT_TRUE(emu->waitFor(0, [&](const std::vector<std::string> &lines) {
      int on = 0;
      for (const auto &l : lines)
        on += lineEvent(l) == "live video on";
      return on >= channels;
    }));
  }
  // The "live video on/off" lines from `from` on, per channel, in the order they arrived.
  std::map<int, std::vector<std::string>> transfers(size_t from) const {
    std::map<int, std::vector<std::string>> out;
    const auto lines = emu->lines();
    for (size_t i = from; i < lines.size(); ++i) {
      const std::string e = lineEvent(lines[i]);
      if (e == "live video on" || e == "live video off")
        out[lineChannel(lines[i])].push_back(e);
    }
    return out;
  }
  bool waitForTransfers(size_t from, size_t count) {
    return emu->waitFor(from, [&](const std::vector<std::string> &lines) {
      size_t n = 0;
      for (const auto &l : lines) {
        const std::string e = lineEvent(l);
        n += e == "live video on" || e == "live video off";
      }
      return n >= count;
    });
  }
  void TearDown() override {
    dlg.reset(); // ends the session before the emulator goes
    emu.reset();
  }

  std::unique_ptr<EmulatorProcess> emu;
  std::unique_ptr<Main_Dialog> dlg;
  std::vector<QString> statuses;
};

TEST_F(LiveDialogSession, ConnectShowsTheTextsThenTheRecorderClockAndDisconnects) {
  start(2);
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_EQ(status(), "Connecting...");
  EXPECT_EQ(ui().m_connectButton->text(), "Connecting...");
  EXPECT_FALSE(ui().m_connectButton->isEnabled());
  EXPECT_TRUE(ui().m_connPI->isVisible());
  EXPECT_TRUE(fieldsDisabled());

  const QRegularExpression clock("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.match(status()).hasMatch(); }, 8000))
      << status().toStdString();
  // The emulator's clock is its wall clock in Unix seconds, shown as UTC.
  std::tm tm{};
  ASSERT_NE(strptime(status().toStdString().c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
  EXPECT_LE(std::abs(static_cast<long>(timegm(&tm) - std::time(nullptr))), 5L);
  const auto receiving = std::find(statuses.begin(), statuses.end(), "Receiving DVR Time...");
  ASSERT_NE(receiving, statuses.end()) << "the session showed it before the first sender report";
  EXPECT_EQ(statuses.front(), "Connecting...");
  EXPECT_TRUE(clock.match(statuses.back()).hasMatch());
  EXPECT_EQ(ui().m_connectButton->text(), "Disconnect");
  EXPECT_TRUE(ui().m_connectButton->isEnabled());
  EXPECT_FALSE(ui().m_connPI->isVisible());
  EXPECT_TRUE(fieldsDisabled());

  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_EQ(ui().m_connectButton->text(), "Connect") << "before the session has been stopped";
  ASSERT_TRUE(waitForStatus("Disconnected"));
  EXPECT_TRUE(fieldsEnabled());
  EXPECT_TRUE(ui().m_connectButton->isEnabled());
  for (int ch = 0; ch < kMaxChannels; ++ch)
    EXPECT_FALSE(dlg->session().channelConnected(ch));
  QTest::qWait(1300);
  EXPECT_EQ(status(), "Disconnected") << "the clock stops with the session";
  // The session's own changes of the teardown reach the window after it has shown the end: being
  // older, they change nothing.
  EXPECT_EQ(ui().m_connectButton->text(), "Connect");
  EXPECT_TRUE(fieldsEnabled());
  EXPECT_EQ(dlg->connectionState(), "Disconnected");
}

// A recorder that stops reading makes each request wait up to 3 s for room in its socket. The
// window hands its layout changes and PTZ presses to the session's own sending, so every press
// returns to the event loop at once.
TEST_F(LiveDialogSession, LayoutChangesAndPtzReturnAtOnceWhileTheRecorderStalls) {
  // Small receive buffers: the requests back up after a few layout changes.
  start(16, {"--stall-after", "6", "--receive-buffer", "4096"});
  connectAndSettle(16);
  ASSERT_TRUE(emu->waitFor(
      0,
      [](const std::vector<std::string> &lines) {
        for (const auto &l : lines)
          if (lineEvent(l) == "fault: stalled, no more answers")
            return true;
        return false;
      },
      15s));
  QElapsedTimer timer;
  qint64 slowest = 0;
  // Far more requests than the sockets between the two sides hold.
  for (int press = 0; press < 20; ++press) {
    timer.start();
    QTest::mouseClick(press % 2 == 0 ? ui().m_split_4 : ui().m_split_16, Qt::LeftButton);
    QTest::mousePress(ui().m_ptzUp, Qt::LeftButton);
    QTest::mouseRelease(ui().m_ptzUp, Qt::LeftButton);
    slowest = std::max(slowest, timer.elapsed());
  }
  EXPECT_LT(slowest, 100) << "ms for one layout press and one PTZ press and release";
}

// A window already in the 4-tile layout when it connects (as with --layout 4 --connect) streams
// only the four channels it shows once every channel has answered PLAY.
TEST_F(LiveDialogSession, LayoutChosenBeforeConnectIsWhatStreams) {
  start(8);
  QTest::mouseClick(ui().m_split_4, Qt::LeftButton);
  QTest::mouseClick(ui().m_split_4, Qt::LeftButton); // the second group: channels 4 to 7
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 8000));
  ASSERT_TRUE(waitForTransfers(0, 8 + 4)) << "video off at each login, on for the four shown";
  QTest::qWait(500); // nothing more follows
  const auto t = transfers(0);
  for (int ch = 0; ch < 8; ++ch) {
    const std::string last = t.count(ch) ? t.at(ch).back() : std::string();
    EXPECT_EQ(last, ch >= 4 ? "live video on" : "live video off") << "channel " << ch;
  }
}

TEST_F(LiveDialogSession, EnterInThePasswordFieldConnects) {
  start(1);
  QTest::keyClick(ui().m_textField_Pwd, Qt::Key_Return);
  EXPECT_EQ(status(), "Connecting...");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui().m_connectButton->text() == "Disconnect"; }, 8000));
}

TEST_F(LiveDialogSession, RefusedLoginShowsItsText) {
  start(1, {"--password", "9999"});
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  ASSERT_TRUE(waitForStatus("Invalid Password"));
  EXPECT_FALSE(dlg->isWaitingToReconnect()) << "a refusal is not tried again";
  EXPECT_TRUE(fieldsEnabled());
  EXPECT_EQ(ui().m_connectButton->text(), "Connect");
  EXPECT_TRUE(ui().m_connectButton->isEnabled());
}

TEST_F(LiveDialogSession, PortThatIsNotANumberFailsToConnect) {
  start(1);
  ui().m_textField_Port->setText("port");
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_TRUE(waitForStatus("Connection Failed"));
  EXPECT_EQ(dlg->session().port(), 0);
  EXPECT_FALSE(dlg->isWaitingToReconnect()) << "a Connect that never got through is the user's";
}

// Addresses and ports no recorder can have: the Part's "Connection Failed", nothing sent, and the
// field says why in its tooltip; a good input clears it again.
TEST_F(LiveDialogSession, InputsNoRecorderCanHaveSayWhyInTheirField) {
  start(1);
  QLineEdit *address = ui().m_textField_IPDNS;
  QLineEdit *port = ui().m_textField_Port;
  struct Case {
    const char *address, *port;
    bool addressBad, portBad;
  };
  const Case cases[] = {
      {"", "5445", true, false},          {":::", "5445", true, false},
      {"999.1.1.1", "5445", true, false}, {"127.0.0.1", "70000", false, true},
      {"bad host!", "0", true, true},
  };
  const size_t before = emu->lineCount();
  for (const Case &c : cases) {
    statuses.clear();
    address->setText(c.address);
    port->setText(c.port); // as pasted: the validator guards typing only
    QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
    EXPECT_TRUE(waitForStatus("Connection Failed")) << c.address << ":" << c.port;
    EXPECT_EQ(!address->toolTip().isEmpty(), c.addressBad) << c.address;
    EXPECT_EQ(!port->toolTip().isEmpty(), c.portBad) << c.port;
  }
  EXPECT_EQ(emu->lineCount(), before) << "nothing reached the recorder";
  // Typing a port past 65535 is refused by the field itself.
  port->clear();
  port->setFocus();
  QTest::keyClicks(port, "99999");
  EXPECT_EQ(port->text(), "9999");
  QTest::keyClicks(port, "x");
  EXPECT_EQ(port->text(), "9999");
  port->clear();
  QTest::keyClicks(port, "70000");
  EXPECT_EQ(port->text(), "7000");
  // A good recorder clears the reasons.
  address->setText("127.0.0.1");
  port->setText(QString::number(emu->port()));
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 10000));
  EXPECT_TRUE(address->toolTip().isEmpty());
  EXPECT_TRUE(port->toolTip().isEmpty());
}

TEST_F(LiveDialogSession, LayoutChangesSwitchVideoOffThenOnForTheChannelsOnScreen) {
  start(4);
  connectAndSettle(4);

  size_t mark = emu->lineCount();
  QTest::mouseClick(ui().m_split_4, Qt::LeftButton); // 16 -> 4 tiles: channels 0-3, all on
  ASSERT_TRUE(waitForTransfers(mark, 8));
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(transfers(mark)[ch], (std::vector<std::string>{"live video off", "live video on"}))
        << "channel " << ch;
  }

  mark = emu->lineCount();
  QTest::mouseClick(ui().m_split_1, Qt::LeftButton); // channel 0 alone
  ASSERT_TRUE(waitForTransfers(mark, 5));
  QTest::mouseClick(ui().m_split_1, Qt::LeftButton); // channel 1 alone
  ASSERT_TRUE(waitForTransfers(mark, 10));
  const auto t = transfers(mark);
  EXPECT_EQ(t.at(0),
            (std::vector<std::string>{"live video off", "live video on", "live video off"}));
  EXPECT_EQ(t.at(1),
            (std::vector<std::string>{"live video off", "live video off", "live video on"}));
  EXPECT_EQ(t.at(2), (std::vector<std::string>{"live video off", "live video off"}));
  EXPECT_EQ(t.at(3), (std::vector<std::string>{"live video off", "live video off"}));

  // 9 tiles, group 1 covers channels 9-15, 0, 1: of this recorder's four, 0 and 1 come on.
  mark = emu->lineCount();
  QTest::mouseClick(ui().m_split_9, Qt::LeftButton);
  QTest::mouseClick(ui().m_split_9, Qt::LeftButton);
  ASSERT_TRUE(waitForTransfers(mark, 4 + 4 + 4 + 2));
  const auto nine = transfers(mark);
  EXPECT_EQ(nine.at(0).back(), "live video on");
  EXPECT_EQ(nine.at(1).back(), "live video on");
  EXPECT_EQ(nine.at(2).back(), "live video off");
  EXPECT_EQ(nine.at(3).back(), "live video off");
}

TEST_F(LiveDialogSession, PtzPressAndReleaseGoToTheChannelSelectedAtEachMoment) {
  start(4);
  connectAndSettle(4);
  QTest::mouseClick(dlg->tile(2), Qt::LeftButton);
  ASSERT_EQ(dlg->getSelectChannel(), 2);

  const size_t mark = emu->lineCount();
  PTZButton *left = ui().m_ptzLeft;
  QTest::mousePress(left, Qt::LeftButton);
  EXPECT_TRUE(left->isDown()) << "highlighted while held";
  QTest::mouseClick(dlg->tile(3), Qt::LeftButton); // another channel selected meanwhile
  QTest::mouseRelease(left, Qt::LeftButton);
  EXPECT_FALSE(left->isDown());
  QTest::mousePress(ui().m_ptzZoomIn, Qt::LeftButton);
  QTest::mouseRelease(ui().m_ptzZoomIn, Qt::LeftButton);

  std::vector<std::pair<int, std::string>> ptz;
  ASSERT_TRUE(emu->waitFor(mark, [&](const std::vector<std::string> &lines) {
    ptz.clear();
    for (const auto &l : lines)
      if (lineEvent(l).rfind("PTZ", 0) == 0)
        ptz.emplace_back(lineChannel(l), lineEvent(l));
    return ptz.size() >= 4;
  }));
  QTest::qWait(200);
  // Each channel is its own connection, so the recorder may log two channels' requests in either
  // order; within a channel the order is the order of the presses.
  std::map<int, std::vector<std::string>> perChannel;
  for (const auto &[ch, event] : ptz)
    perChannel[ch].push_back(event);
  EXPECT_EQ(perChannel, (std::map<int, std::vector<std::string>>{
                            {2, {"PTZ left"}}, {3, {"PTZ stop", "PTZ zoom in", "PTZ stop"}}}));
  EXPECT_EQ(ptz.size(), 4u);
}

TEST_F(LiveDialogSession, TilesShowTheirChannelsLabelledPictures) {
  start(2);
  connectAndSettle(2);
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->tile(ch)->showingLogo(); }, 20000)) << ch;
    const QImage img = dlg->tile(ch)->image();
    // The 64x48 pictures arrive converted to the tile's size, ready to be copied to the screen.
    EXPECT_EQ(img.size(), dlg->tile(ch)->size()) << "the picture of the channel, not the logo";
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
  }
  EXPECT_TRUE(dlg->tile(5)->showingLogo()) << "a channel the recorder does not have keeps the logo";

  // A larger window: the pictures follow the tiles' new size.
  const QSize before = dlg->tile(0)->size();
  dlg->resize(1300, 800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->tile(0)->size() != before; }, 20000));
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dlg->tile(ch)->image().size() == dlg->tile(ch)->size(); }, 5000))
        << ch;
  }
}

// The mean luminance of a widget as it paints itself now.
double meanLuminance(QWidget &w) {
  const QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x)
      sum += qGray(img.pixel(x, y));
  }
  return img.isNull() ? 0 : sum / (img.width() * img.height());
}

// The recorder goes away while it streams and listens again on the same port: the window counts
// down in the status field and on the tiles (their last pictures dimmed), tries again by itself,
// and comes back with the layout, group and selection it had.
TEST_F(LiveDialogSession, ALostRecorderIsTriedAgainAndComesBackWithTheLayout) {
  start(8, {"--down-after", "6", "--down-for", "2"});
  dlg->split4ButtonPressed();
  dlg->showGroup(1); // channels 5 to 8
  dlg->setSelectChannel(6);
  connectAndSettle(4);
  VideoCIView &tile = *dlg->tile(4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tile.showingLogo(); }, 20000));
  const double live = meanLuminance(tile);

  const QRegularExpression countdown("^(.+) - reconnecting in \\d+ s$");
  ASSERT_TRUE(QTest::qWaitFor([&] { return countdown.match(status()).hasMatch(); }, 30000))
      << status().toStdString();
  EXPECT_EQ(tile.offlineLine(), status()) << "the tiles show the same line";
  EXPECT_TRUE(dlg->isWaitingToReconnect());
  EXPECT_EQ(ui().m_connectButton->text(), "Disconnect") << "to stop the tries";
  EXPECT_TRUE(fieldsDisabled());
  const auto expectDimmedPicture = [&] {
    const double dimmed = meanLuminance(tile);
    EXPECT_GT(dimmed, 0.2 * live) << "the last picture, not a black tile";
    EXPECT_LT(dimmed, 0.75 * live) << "dimmed";
  };
  expectDimmedPicture();
  const size_t mark = emu->lineCount();
  // The first try comes before the recorder listens again (down for 2 s): it fails, and the
  // tiles keep the picture through it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return status().startsWith("Connection Failed - reconnecting in"); }, 30000))
      << status().toStdString();
  EXPECT_EQ(tile.offlineLine(), status());
  expectDimmedPicture();

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg->session().state() == SessionState::AllChannelsPlaying; }, 30000));
  // As at any Connect: video off for every channel, then on for the group on screen.
  ASSERT_TRUE(emu->waitFor(mark, [&](const std::vector<std::string> &lines) {
    int on = 0;
    for (const auto &l : lines)
      on += lineEvent(l) == "live video on";
    return on >= 4;
  }));
  const auto back = transfers(mark);
  for (int ch = 0; ch < 8; ++ch) {
    const bool shown = ch >= 4;
    const std::vector<std::string> none;
    const auto &events = back.count(ch) != 0 ? back.at(ch) : none;
    const bool on = std::find(events.begin(), events.end(), "live video on") != events.end();
    EXPECT_EQ(on, shown) << "channel " << ch;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tile.showingLogo(); }, 20000));
  EXPECT_TRUE(tile.offlineLine().isEmpty());
  EXPECT_FALSE(dlg->isWaitingToReconnect());
  EXPECT_EQ(dlg->getSplitMode(), 4);
  EXPECT_EQ(dlg->getGroupCount(), 1);
  EXPECT_EQ(dlg->selectedChannel(), 6);
  EXPECT_EQ(ui().m_connectButton->text(), "Disconnect");
}

// Disconnect during the countdown ends the tries; with the preference off a loss shows its end
// and nothing more.
TEST_F(LiveDialogSession, DisconnectDuringTheCountdownOrThePreferenceOffEndTheTries) {
  start(2, {"--down-after", "3", "--down-for", "600"});
  connectAndSettle(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return dlg->isWaitingToReconnect() && ui().m_connectButton->text() == "Disconnect"; },
      30000));
  QTest::mouseClick(ui().m_connectButton, Qt::LeftButton);
  EXPECT_FALSE(dlg->isWaitingToReconnect());
  EXPECT_EQ(ui().m_connectButton->text(), "Connect");
  EXPECT_TRUE(fieldsEnabled());
  EXPECT_FALSE(status().contains("reconnecting")) << status().toStdString();
  EXPECT_TRUE(dlg->tile(0)->offlineLine().isEmpty());
  EXPECT_TRUE(dlg->tile(0)->showingLogo());

  // The same recorder, reached again on a new emulator that goes down after 3 s.
  emu = std::make_unique<EmulatorProcess>(
      emulatorArgs(2, {"--down-after", "3", "--down-for", "600"}));
  ASSERT_TRUE(emu->running());
  dlg->setEntryFields("127.0.0.1", emu->port(), std::nullopt, std::nullopt);
  dlg->setAutoReconnect(false);
  connectAndSettle(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui().m_connectButton->text() == "Connect"; }, 30000));
  EXPECT_FALSE(dlg->isWaitingToReconnect());
  EXPECT_FALSE(status().contains("reconnecting")) << status().toStdString();
  EXPECT_TRUE(dlg->tile(0)->offlineLine().isEmpty());
}

} // namespace
} // namespace dvr::test
