// The wall window, offscreen, against two real emulators with names of their own: each cell shows
// its own recorder's channel, one stream per channel however many cells and walls show it, the
// named walls' round trip, the cells' state lines, the keys and the password asked once.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_file_codec.h"
#include "app/wall/recorder_panel.h"
#include "app/wall/wall_stats_writer.h"
#include "app/wall/wall_view.h"
#include "app/wall/wall_window.h"
#include "connections/connection_hub.h"
#include "live/emulator_tint.h"
#include "live/events_panel.h"
#include "live/sound_controls.h"
#include "live/video_ci_view.h"
#include "media/audio/live_audio.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/settings.h"
#include "support/emulator_process.h"
#include "wall/wall_store.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

namespace dvr {
namespace {

using test::EmulatorProcess;
using test::lineChannel;
using test::lineEvent;

std::vector<std::string> emulatorArgs(const std::string &name) {
  return {"--channels", "8",  "--width", "64", "--height", "48",
          "--fps",      "10", "--name",  name, "--audio",  "pcmu"};
}

// The channels an emulator's log lines show switched on, from line `from` on.
std::set<int> channelsOn(const std::vector<std::string> &lines, size_t from = 0) {
  std::set<int> on;
  for (size_t i = from; i < lines.size(); ++i) {
    if (lineEvent(lines[i]) == "live video on")
      on.insert(lineChannel(lines[i]));
  }
  return on;
}

class WallWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    alpha = std::make_unique<EmulatorProcess>(emulatorArgs("ALPHA"));
    bravo = std::make_unique<EmulatorProcess>(emulatorArgs("BRAVO"));
    ASSERT_TRUE(alpha->running() && bravo->running());
    a = RecorderKey{"127.0.0.1", alpha->port(), "admin"};
    b = RecorderKey{"127.0.0.1", bravo->port(), "admin"};
    writeSiteList({{"Alpha", a}, {"Bravo", b}});
    ASSERT_EQ(store.writePassword(siteFile, 0, "1111"), CredentialStore::Result::Ok);
    ASSERT_EQ(store.writePassword(siteFile, 1, "1111"), CredentialStore::Result::Ok);
  }
  void TearDown() override {
    for (QPointer<WallWindow> &w : walls) {
      if (w)
        w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (SearchWindow *w : menu.openSearchWindows())
      w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void writeSiteList(const std::vector<std::pair<QString, RecorderKey>> &rows) {
    site::SiteTable table;
    for (size_t r = 0; r < rows.size(); ++r) {
      table[0][r] = rows[r].first;
      table[1][r] = rows[r].second.address;
      table[2][r] = QString::number(rows[r].second.port);
      table[3][r] = rows[r].second.id;
    }
    QByteArray bytes = site::plainText(table);
    site::scramble(bytes, settings().siteKey);
    QFile f(siteFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  WallWindow &newWall(const QString &name = {}) {
    WallWindow *w = menu.newWall(name);
    walls.push_back(w);
    return *w;
  }
  static bool showsPicture(const WallView &view, int cell) {
    return QTest::qWaitFor([&] { return !view.tile(cell)->showingLogo(); }, 20000);
  }

  test::TempFolder folder;
  QString siteFile = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  MemoryCredentialStore store;
  std::unique_ptr<EmulatorProcess> alpha;
  std::unique_ptr<EmulatorProcess> bravo;
  RecorderKey a;
  RecorderKey b;
  MainMenu menu{store, siteFile};
  std::vector<QPointer<WallWindow>> walls;
};

TEST_F(WallWindowTest, EachCellShowsItsOwnRecorderAndChannelOneStreamPerChannel) {
  WallWindow &w = newWall();
  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 2));
  ASSERT_TRUE(view.dropSource(0, a, 2));
  ASSERT_TRUE(view.dropSource(1, b, 5));
  ASSERT_TRUE(view.dropSource(2, a, 5));
  for (int cell = 0; cell < 3; ++cell)
    ASSERT_TRUE(showsPicture(view, cell)) << cell;
  EXPECT_TRUE(view.tile(3)->showingLogo()) << "an empty cell";
  // The side panel lists the recorders' own eight channels once they have told them.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return w.panel().channelsListed(a) == 8 && w.panel().channelsListed(b) == 8; }, 10000));

  // The channel by the emulator's tint of it; the recorder by the name it draws at the bottom
  // left.
  const int expected[] = {2, 5, 5};
  for (int cell = 0; cell < 3; ++cell) {
    const QImage shot = view.tile(cell)->fullPicture();
    const QRect upper(0, 0, shot.width(), shot.height() / 2);
    EXPECT_EQ(test::channelOfTint(shot, upper), expected[cell]) << cell;
  }
  const QImage fromBravo = view.tile(1)->fullPicture();
  const QImage fromAlpha = view.tile(2)->fullPicture();
  ASSERT_EQ(fromBravo.size(), fromAlpha.size());
  int differing = 0;
  for (int y = fromBravo.height() * 2 / 3; y < fromBravo.height(); ++y) {
    for (int x = 0; x < fromBravo.width() * 2 / 3; ++x)
      differing += qGray(fromBravo.pixel(x, y)) != qGray(fromAlpha.pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(differing, 20) << "the same channel of two recorders: their names differ";

  // Each recorder streams exactly the channels the wall shows of it, over one connection each.
  ASSERT_TRUE(alpha->waitFor(0, [&](const auto &lines) { return channelsOn(lines).size() >= 2; }));
  EXPECT_EQ(channelsOn(alpha->lines()), (std::set<int>{2, 5}));
  EXPECT_EQ(channelsOn(bravo->lines()), (std::set<int>{5}));
  EXPECT_EQ(ConnectionHub::process().sharedRecorders().size(), 2u);

  // A second wall showing a channel already streaming: no second stream, no second connection.
  const size_t mark = alpha->lineCount();
  const int connections = ConnectionHub::process().connectionCount();
  WallWindow &second = newWall();
  ASSERT_TRUE(second.view().dropSource(0, a, 2));
  ASSERT_TRUE(showsPicture(second.view(), 0));
  EXPECT_EQ(ConnectionHub::process().connectionCount(), connections);
  EXPECT_TRUE(channelsOn(alpha->lines(), mark).empty())
      << "channel 3 of Alpha was streaming already";

  // The panel tells each recorder's state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.panel().state(a) == "connected"; }, 5000));
  EXPECT_EQ(w.panel().state(b), "connected");

  // The window's own figures, as --stats-file writes them: every cell that shows a channel has
  // painted new pictures since the writer began; the empty cell is not listed.
  const QString statsPath = QString::fromStdString(folder.path()) + "/wall-stats.json";
  WallStatsWriter stats(view, statsPath, 3600, 0);
  view.select(1);
  const auto cellsOf = [](const QByteArray &json) {
    std::map<int, QJsonObject> cells;
    for (const QJsonValue v : QJsonDocument::fromJson(json).object()["cells"].toArray())
      cells[v.toObject()["cell"].toInt()] = v.toObject();
    return cells;
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto cells = cellsOf(stats.report());
        return cells.size() == 3 &&
               std::all_of(cells.begin(), cells.end(),
                           [](const auto &c) { return c.second["pictures"].toInt() >= 5; });
      },
      20000));
  ASSERT_TRUE(stats.writeNow());
  QFile written(statsPath);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray json = written.readAll();
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(root["selected_cell"].toInt(), 1);
  EXPECT_GT(root["rss_kb"].toInt(), 0);
  EXPECT_TRUE(root.contains("input_delay_p99_ms")) << "the event loop was probed meanwhile";
  const auto cells = cellsOf(json);
  ASSERT_EQ(cells.size(), 3u) << json.constData();
  for (const auto &[cell, figures] : cells) {
    // Ten pictures a second from the emulator; a busy machine paints fewer, never more.
    EXPECT_GT(figures["pictures_per_second"].toDouble(), 0) << cell;
    EXPECT_LE(figures["pictures_per_second"].toDouble(), 12) << cell;
    EXPECT_GT(figures["longest_gap_ms"].toDouble(), 0) << cell;
    EXPECT_GT(figures["latency_p99_ms"].toDouble(), 0) << cell;
  }

  // Under load, the small cells that are not selected may have their channels decoded at key
  // frames only and the selected one keeps every frame it can; the cells of a form of four are
  // decoded alike; a cell shown alone is the foreground, the hidden ones the background.
  using enum DecodePriority;
  for (int cell = 0; cell < 4; ++cell)
    EXPECT_EQ(view.tile(cell)->decodePriority(), Normal) << "2x2: large cells " << cell;
  view.setLayout(*wall::WallLayout::grid(3, 3));
  view.select(2);
  for (int cell = 0; cell < 9; ++cell)
    EXPECT_EQ(view.tile(cell)->decodePriority(), cell == 2 ? Foreground : Background) << cell;
  view.showSingle(4);
  for (int cell = 0; cell < 9; ++cell)
    EXPECT_EQ(view.tile(cell)->decodePriority(), cell == 4 ? Foreground : Background)
        << "alone: " << cell;
  view.showAll();
  EXPECT_EQ(view.tile(2)->decodePriority(), Background);
  EXPECT_EQ(view.tile(4)->decodePriority(), Foreground) << "still selected";
}

TEST_F(WallWindowTest, NamedWallsRoundTripWithoutPasswordsAndCellsSayWhyTheyAreDark) {
  {
    WallWindow &w = newWall();
    w.view().setLayout(*wall::WallLayout::grid(3, 3));
    ASSERT_TRUE(w.view().dropSource(0, a, 1));
    ASSERT_TRUE(w.view().dropSource(4, b, 0));
    EXPECT_TRUE(w.edited());
    EXPECT_FALSE(w.save().ok()) << "no name yet";
    ASSERT_TRUE(w.saveAs("Lobby").ok());
    EXPECT_FALSE(w.edited());
    EXPECT_TRUE(w.windowTitle().startsWith("Lobby"));
    ASSERT_TRUE(w.renameTo("Front Desk").ok());
    EXPECT_EQ(menu.walls().names(), QStringList{"Front Desk"});
    w.close();
  }
  QFile file(menu.walls().filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("1111")) << "never a password in the walls' file";

  // Another run: the wall comes back whole.
  MainMenu again{store, siteFile};
  WallWindow *reopened = again.newWall("Front Desk");
  ASSERT_NE(reopened, nullptr);
  walls.push_back(reopened);
  EXPECT_EQ(reopened->view().cells().layout(), *wall::WallLayout::grid(3, 3));
  EXPECT_EQ(reopened->view().cellChannel(0)->channel, 1);
  EXPECT_EQ(reopened->view().cellChannel(4)->recorder, b);
  EXPECT_TRUE(showsPicture(reopened->view(), 4));
  EXPECT_EQ(again.newWall("No Such Wall"), nullptr);

  // Bravo leaves the site list: its cell says so and subscribes to nothing.
  writeSiteList({{"Alpha", a}});
  reopened->reloadSiteList();
  reopened->view().setCells(reopened->view().cells());
  WallWindow &fresh = *again.newWall("Front Desk");
  walls.push_back(&fresh);
  EXPECT_EQ(fresh.view().cellLine(4), "not in the site list");
  EXPECT_TRUE(fresh.view().cellLine(0).isEmpty() || fresh.view().cellLine(0) == "Connecting...");

  ASSERT_TRUE(fresh.removeNamed("Front Desk").ok());
  EXPECT_TRUE(again.walls().names().isEmpty());
  fresh.close();
  reopened->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The wall's speaker plays the selected cell's channel on its shared connection: the recorder
// hears the sound switched on and off as the selection moves, and an empty cell greys it out.
TEST_F(WallWindowTest, TheSoundFollowsTheSelectedCell) {
  QSettings().remove("wallSound");
  WallWindow &w = newWall();
  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 2));
  ASSERT_TRUE(view.dropSource(0, a, 2));
  ASSERT_TRUE(view.dropSource(1, b, 5));
  for (int cell = 0; cell < 2; ++cell)
    ASSERT_TRUE(showsPicture(view, cell)) << cell;
  view.select(0);
  QPushButton &button = w.sound().button();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.isEnabled(); }, 10000)) << "Alpha sounds";
  EXPECT_FALSE(button.isChecked()) << "off until the user turns it on";

  // Waits (with the window's event loop running) until the emulator logs the sound of `channel`
  // switched "audio on" or "audio off".
  const auto switched = [](EmulatorProcess &e, const std::string &what, int channel) {
    return QTest::qWaitFor(
        [&] {
          const std::vector<std::string> lines = e.lines();
          return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
            return lineEvent(l).rfind(what, 0) == 0 && lineChannel(l) == channel;
          });
        },
        20000);
  };
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(QSettings().value("wallSound/on").toBool()) << "remembered";
  EXPECT_TRUE(switched(*alpha, "audio on", 2));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const audio::LiveAudio *sound = w.sound().audio();
        return sound != nullptr && sound->stats().decodedSamples > 4000;
      },
      10000))
      << "half a second of Alpha's channel 3 decoded";

  // Another cell, another recorder: the first one's sound off, the second one's on.
  view.select(1);
  EXPECT_TRUE(switched(*alpha, "audio off", 2));
  EXPECT_TRUE(switched(*bravo, "audio on", 5));

  // An empty cell: nothing to hear.
  view.select(3);
  EXPECT_TRUE(switched(*bravo, "audio off", 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isEnabled(); }, 5000));
  EXPECT_TRUE(button.toolTip().contains("no recorder channel")) << button.toolTip().toStdString();
  QSettings().remove("wallSound");
}

TEST_F(WallWindowTest, KeysClicksAndAPasswordAskedOnce) {
  // Alpha's password is not in the keyring: asked once, remembered when asked to.
  ASSERT_EQ(store.removePassword(siteFile, 0), CredentialStore::Result::Ok);
  WallWindow &w = newWall();
  int asked = 0;
  w.setPasswordQuestion([&](const QString &) {
    ++asked;
    return std::make_optional(std::make_pair(QString("1111"), true));
  });
  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 2));
  ASSERT_TRUE(view.dropSource(0, a, 0));
  ASSERT_TRUE(view.dropSource(1, a, 1));
  EXPECT_EQ(asked, 1);
  QString kept;
  EXPECT_EQ(store.readPassword(siteFile, 0, kept), CredentialStore::Result::Ok);
  EXPECT_EQ(kept, "1111");
  ASSERT_TRUE(showsPicture(view, 1));

  // A double click shows a cell alone and back; Delete empties the selected cell.
  QTest::mouseDClick(view.tile(1), Qt::LeftButton);
  EXPECT_EQ(view.singleCell(), 1);
  EXPECT_TRUE(view.tile(1)->isVisible());
  EXPECT_FALSE(view.tile(0)->isVisible());
  QTest::mouseDClick(view.tile(1), Qt::LeftButton);
  EXPECT_EQ(view.singleCell(), -1);
  EXPECT_TRUE(view.tile(0)->isVisible());
  QTest::mouseClick(view.tile(0), Qt::LeftButton);
  EXPECT_EQ(view.selectedCell(), 0);
  QTest::keyClick(&view, Qt::Key_Delete);
  EXPECT_FALSE(view.cellChannel(0).has_value());
  EXPECT_TRUE(view.tile(0)->showingLogo());

  // The arrows steer the selected cell's camera while held; a number key picks the form.
  view.select(1);
  const size_t mark = alpha->lineCount();
  QTest::keyPress(&view, Qt::Key_Left);
  QTest::keyRelease(&view, Qt::Key_Left);
  const auto ptzOf = [&](const std::vector<std::string> &lines) {
    std::vector<std::pair<int, std::string>> out;
    for (size_t i = mark; i < lines.size(); ++i) {
      if (lineEvent(lines[i]).rfind("PTZ", 0) == 0)
        out.emplace_back(lineChannel(lines[i]), lineEvent(lines[i]));
    }
    return out;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return ptzOf(alpha->lines()).size() >= 2; }, 10000));
  EXPECT_EQ(ptzOf(alpha->lines()),
            (std::vector<std::pair<int, std::string>>{{1, "PTZ left"}, {1, "PTZ stop"}}))
      << "the selected cell shows channel 2";
  QTest::keyClick(&view, Qt::Key_3);
  EXPECT_EQ(view.cells().layout(), *wall::WallLayout::grid(3, 3));
  QTest::keyClick(&view, Qt::Key_2);
  EXPECT_EQ(view.cells().layout(), *wall::WallLayout::grid(2, 2));

  // F11 shows the cells alone on the whole screen and back; Esc leaves as well.
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_TRUE(w.isWallFullScreen());
  EXPECT_FALSE(w.panel().isVisible());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isWallFullScreen());
  EXPECT_TRUE(w.panel().isVisible());
  QTest::keyClick(&w, Qt::Key_F11);
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_FALSE(w.isWallFullScreen()) << "F11 twice: back";

  // A cell dragged onto another swaps them (the drop, as the drag delivers it).
  ASSERT_TRUE(view.swapCells(1, 3));
  EXPECT_EQ(view.cellChannel(3)->channel, 1);
  EXPECT_FALSE(view.cellChannel(1).has_value());
  EXPECT_TRUE(showsPicture(view, 3));
}

TEST_F(WallWindowTest, PlayBackFrom30sAgoOpensAPlaybackWindowThere) {
  WallWindow &w = newWall();
  ASSERT_TRUE(w.view().dropSource(0, b, 3));
  ASSERT_TRUE(showsPicture(w.view(), 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.view().cellSession(0)->recorderTime() > 0; }, 20000));
  const size_t mark = bravo->lineCount();
  emit w.view().playBackRequested(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.openSearchWindows().size() == 1; }, 5000));
  // The emulator's clock is its wall clock: the go-to is about 30 s back from now. (The window's
  // session reports on the UI thread: the wait keeps the event loop turning.)
  const auto wentBack = [&] {
    const auto lines = bravo->lines();
    for (size_t i = mark; i < lines.size(); ++i) {
      const std::string e = lineEvent(lines[i]);
      if (e.rfind("playback cmd 1 from ", 0) != 0)
        continue;
      const long back = static_cast<long>(std::time(nullptr)) - std::stol(e.substr(20));
      return back >= 25 && back <= 40;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(wentBack, 20000));
}

// The wall's events panel lists the motion of the recorders its cells show, by their site names,
// and a double click plays the row's channel back from ten seconds before it.
TEST_F(WallWindowTest, EventsPanelListsTheCellsRecordersMotionAndPlaysBackBeforeARow) {
  EmulatorProcess moving(
      {"--channels", "4", "--width", "64", "--height", "48", "--fps", "10", "--motion", "3:1:1"});
  ASSERT_TRUE(moving.running());
  const RecorderKey m{"127.0.0.1", moving.port(), "admin"};
  writeSiteList({{"Alpha", a}, {"Moving", m}});
  ASSERT_EQ(store.writePassword(siteFile, 1, "1111"), CredentialStore::Result::Ok);
  WallWindow &w = newWall();
  w.reloadSiteList();
  ASSERT_TRUE(w.view().dropSource(0, a, 0));
  ASSERT_TRUE(w.view().dropSource(1, m, 0)); // channel 1 still: the recorder's motion is listed
  ASSERT_TRUE(showsPicture(w.view(), 1));
  QAction *toggle = nullptr;
  for (QAction *action : w.wallMenu().actions())
    toggle = action->text() == "Events Panel" ? action : toggle;
  ASSERT_NE(toggle, nullptr);
  toggle->trigger();
  EventsPanel &panel = w.eventsPanel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.rows().size() >= 2; }, 30000));
  for (const EventRow &row : panel.rows().rows()) {
    EXPECT_EQ(row.recorder, "Moving");
    EXPECT_EQ(row.channel, 2);
  }

  const int64_t rowSeconds = panel.rows().at(0).timeMs / 1000;
  const size_t mark = moving.lineCount();
  QTableView &table = panel.table();
  const QRect cell = table.visualRect(table.model()->index(0, 0));
  // A double click as a mouse gives it: the press of the first click, then the double click.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.openSearchWindows().size() == 1; }, 5000));
  EXPECT_EQ(menu.openSearchWindows().front()->dialog()->getGroupCount(), 2) << "channel 3 alone";
  const std::string goTo = "playback cmd 1 from " + std::to_string(rowSeconds - 10);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto lines = moving.lines();
        for (size_t i = mark; i < lines.size(); ++i) {
          if (lineEvent(lines[i]).rfind(goTo, 0) == 0)
            return true;
        }
        return false;
      },
      20000));
  w.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A recorder of the wall goes away and listens again: its cells and its row in the panel count
// down, and its pictures come back by themselves; the other recorder's cell never stops.
TEST_F(WallWindowTest, ARecorderThatComesBackIsReconnectedWhileTheOtherKeepsStreaming) {
  auto args = emulatorArgs("CHARLIE");
  args.insert(args.end(), {"--down-after", "4", "--down-for", "2"});
  EmulatorProcess charlie(args);
  ASSERT_TRUE(charlie.running());
  const RecorderKey c{"127.0.0.1", charlie.port(), "admin"};
  writeSiteList({{"Alpha", a}, {"Bravo", b}, {"Charlie", c}});
  ASSERT_EQ(store.writePassword(siteFile, 2, "1111"), CredentialStore::Result::Ok);
  WallWindow &w = newWall();
  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 2));
  ASSERT_TRUE(view.dropSource(0, c, 1));
  ASSERT_TRUE(view.dropSource(1, a, 1));
  ASSERT_TRUE(showsPicture(view, 0));
  ASSERT_TRUE(showsPicture(view, 1));

  ASSERT_TRUE(QTest::qWaitFor([&] { return view.cellLine(0).contains(" - reconnecting"); }, 30000))
      << view.cellLine(0).toStdString();
  w.refreshStates(); // as its timer does twice a second
  EXPECT_TRUE(w.panel().state(c).contains(" - reconnecting")) << w.panel().state(c).toStdString();
  EXPECT_TRUE(view.cellLine(1).isEmpty()) << "Alpha is not disturbed";
  const int alphaDraws = view.tile(1)->drawCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.cellLine(0).isEmpty(); }, 30000))
      << view.cellLine(0).toStdString();
  EXPECT_TRUE(showsPicture(view, 0));
  w.refreshStates();
  EXPECT_EQ(w.panel().state(c), "connected");
  EXPECT_GT(view.tile(1)->drawCount(), alphaDraws) << "Alpha kept painting meanwhile";
}

} // namespace
} // namespace dvr
