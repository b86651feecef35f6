/*
 * Checks the store that keeps video walls in one JSON file by running it against real files in a
 * temporary folder. The tests compare four things: the walls in memory, the returned error texts,
 * the log lines and the bytes on disk. The fixture reads walls back through a second store, so a
 * comparison covers what was written and not what the first store remembers. Small builders make
 * JSON for damaged or unusual files, which go straight to disk before a store loads them. The
 * usual order is construct, load, change, compare; one test skips the load on purpose.
 */
#include "wall/wall_store.h"

#include "protocol/dvr_log.h"
#include "wall/wall_file_codec.h"
#include "wall_test_data.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace dvr::wall {
namespace {

using test::emptyWall;
using test::kLobby;
using test::lobbyWall;
using test::readAll;
using test::writeAll;
using test::yardWall;

// The log lines written while it lives.
class LogLines {
public:
  LogLines() {
    // The sink captures this, so the object has to stay where it was built until the destructor
    // puts the previous sink back.
    m_previous = setLogSink([this](const std::string &line) { m_lines.push_back(line); });
  }
  ~LogLines() { setLogSink(m_previous); }
  // Counts lines, not occurrences: a line that holds the fragment twice still adds one.
  int count(const std::string &fragment) const {
    int n = 0;
    for (const std::string &line : m_lines)
      n += line.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }

private:
  LogSink m_previous;
  std::vector<std::string> m_lines;
};

// GoogleTest builds a new fixture for each test, so no test sees the files of another; the folder
// goes when dir is destroyed.
class WallStoreTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // Initialised from dir, so it must stay declared after it: members are set up in declaration
  // order.
  QString path = dir.filePath("walls.json");

  // Goes through a fresh store, so the result comes from disk alone. The check is an EXPECT
  // because an ASSERT returns without a value and would not compile in a function that returns
  // one.
  std::vector<Wall> reread() const {
    WallStore store(path);
    EXPECT_TRUE(store.load().isEmpty()) << "the store's own file reads whole";
    return store.walls();
  }
  QStringList filesInFolder() const {
    // Hidden files are listed too, so a temporary file with a leading dot would also show up.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(WallStoreTest, SeveralWallsComeBackAsTheyWereSaved) {
  ASSERT_TRUE(dir.isValid());
  WallStore store(path);
  EXPECT_TRUE(store.load().isEmpty()) << "no file is no walls and no problem";
  EXPECT_TRUE(store.walls().empty());
  const std::vector<Wall> walls{lobbyWall(), yardWall(), emptyWall("Night shift")};
  for (const Wall &wall : walls)
    ASSERT_TRUE(store.save(wall).ok());

  EXPECT_EQ(reread(), walls);
  EXPECT_EQ(store.walls(), walls);
  // The second name holds a dash and an emoji outside ASCII, so this also covers the text encoding
  // on the way through the store.
  EXPECT_EQ(store.names(), (QStringList{"Lobby", yardWall().name, "Night shift"}));
  const QJsonObject root = QJsonDocument::fromJson(readAll(path)).object();
  EXPECT_EQ(root.value("version").toInt(), 1);
  EXPECT_EQ(filesInFolder(), QStringList{"walls.json"}) << "no temporary file left behind";
}

TEST_F(WallStoreTest, SaveSaveAsOpenRenameDeleteAndList) {
  WallStore store(path);
  store.load();
  ASSERT_TRUE(store.save(lobbyWall()).ok());

  Wall changed = lobbyWall();
  // Cell 8 holds the camera in lobbyWall(). Clearing it and the full-screen flag makes the two
  // walls differ in more than one field, so finding the old content under the same name would fail
  // below.
  changed.cells.clear(8);
  changed.fullScreen = false;
  ASSERT_TRUE(store.save(changed).ok()) << "Save replaces the wall of the same name";
  EXPECT_EQ(store.names(), QStringList{"Lobby"});
  EXPECT_EQ(store.open("Lobby"), changed);

  EXPECT_EQ(store.saveAs(lobbyWall(), "Lobby").error, "A wall named \"Lobby\" already exists.");
  ASSERT_TRUE(store.saveAs(lobbyWall(), "Lobby 2").ok());
  ASSERT_TRUE(store.saveAs(lobbyWall(), "lobby").ok()) << "names are case-sensitive";
  EXPECT_EQ(store.names(), (QStringList{"Lobby", "Lobby 2", "lobby"}));
  // The wall passed to saveAs was named "Lobby"; the stored copy must carry the new name, while
  // its cells stay the same.
  EXPECT_EQ(store.open("Lobby 2")->name, "Lobby 2");
  EXPECT_EQ(store.open("Lobby 2")->cells, lobbyWall().cells);
  EXPECT_FALSE(store.open("LOBBY").has_value());

  ASSERT_TRUE(store.rename("Lobby 2", "Gate").ok());
  EXPECT_EQ(store.rename("Nope", "Other").error, "There is no wall named \"Nope\".");
  EXPECT_EQ(store.rename("Gate", "Lobby").error, "A wall named \"Lobby\" already exists.");
  // Renaming a wall to its own name must not trip over the check for an existing name.
  EXPECT_TRUE(store.rename("Gate", "Gate").ok());
  EXPECT_EQ(store.names(), (QStringList{"Lobby", "Gate", "lobby"}))
      << "a renamed wall keeps its place";

  ASSERT_TRUE(store.remove("lobby").ok());
  EXPECT_EQ(store.remove("lobby").error, "There is no wall named \"lobby\".");
  EXPECT_EQ(store.names(), (QStringList{"Lobby", "Gate"}));
  EXPECT_EQ(reread(), store.walls());
}

TEST_F(WallStoreTest, NamesOutsideTheRulesAreRefusedWithTheirTexts) {
  WallStore store(path);
  store.load();
  ASSERT_TRUE(store.save(lobbyWall()).ok());
  // The file with only "Lobby" in it. Refused names are compared with these bytes, also after an
  // accepted name was added and removed, so the same walls must encode to the same bytes again.
  const QByteArray before = readAll(path);
  // One code point but two QChars: 64 of them give a QString of size 128, so a limit taken from
  // size() would wrongly refuse the name.
  const QString house = QString::fromUcs4(U"\U0001F3E0");

  struct Case {
    QString name;
    const char *error; // nullptr: accepted
  };
  // The lengths sit on both sides of the limit, 64 and 65. QChar(0xDC00) is half of a surrogate
  // pair standing alone, and QChar(0x00A0) is a no-break space, which must count as a space at the
  // end of a name.
  const Case cases[] = {
      {"", "A wall needs a name."},
      {QString(64, QChar('a')), nullptr},
      {QString(65, QChar('a')), "A wall name can have at most 64 characters."},
      {house.repeated(64), nullptr}, // a character outside the basic plane counts once
      {house.repeated(65), "A wall name can have at most 64 characters."},
      {"Tab\there", "A wall name can have printable characters only."},
      {QString("Bell") + QChar(7), "A wall name can have printable characters only."},
      {QString("Half") + QChar(0xDC00), "A wall name can have printable characters only."},
      {" Lobby", "A wall name cannot begin or end with a space."},
      {"Lobby ", "A wall name cannot begin or end with a space."},
      {QString("Lobby") + QChar(0x00A0), "A wall name cannot begin or end with a space."},
      {"Gate 1 / North", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const StoreResult saved = store.saveAs(lobbyWall(), c.name);
    Wall named = lobbyWall();
    named.name = c.name;
    // For an accepted name this replaces the wall that saveAs has just added, so the single remove
    // below brings the store back to "Lobby" alone.
    const StoreResult savedByName = store.save(named);
    if (c.error == nullptr) {
      EXPECT_TRUE(saved.ok()) << saved.error.toStdString();
      EXPECT_TRUE(savedByName.ok());
      EXPECT_TRUE(store.remove(c.name).ok());
      continue;
    }
    EXPECT_EQ(saved.error, c.error);
    EXPECT_EQ(savedByName.error, c.error);
    EXPECT_EQ(store.rename("Lobby", c.name).error, c.error);
    EXPECT_EQ(readAll(path), before) << "a refused name changes nothing";
  }
  EXPECT_EQ(store.names(), QStringList{"Lobby"});
}

TEST_F(WallStoreTest, AtMostOneHundredWallsAndScreensInRange) {
  WallStore store(path);
  store.load();
  // Fills the store with "Wall 0" to "Wall 99", so the next new name is the first one over the
  // limit.
  for (int i = 0; i < kMaxWalls; ++i)
    ASSERT_TRUE(store.save(emptyWall(QString("Wall %1").arg(i))).ok()) << i;
  const QString full = "At most 100 walls can be saved; delete one first.";
  EXPECT_EQ(store.save(emptyWall("One more")).error, full);
  EXPECT_EQ(store.saveAs(lobbyWall(), "One more").error, full);
  EXPECT_TRUE(store.save(emptyWall("Wall 7")).ok()) << "replacing a wall adds none";
  EXPECT_EQ(static_cast<int>(reread().size()), kMaxWalls);

  // Makes room first: with 99 walls left, a refusal below can come only from the screen number and
  // not from the count.
  ASSERT_TRUE(store.remove("Wall 0").ok());
  Wall offScreen = lobbyWall();
  offScreen.screen = kMaxScreenIndex + 1;
  EXPECT_EQ(store.save(offScreen).error, "The screen number 64 is out of range (0 to 63).");
  offScreen.screen = -1;
  EXPECT_FALSE(store.save(offScreen).ok());
  offScreen.screen = kMaxScreenIndex;
  EXPECT_TRUE(store.save(offScreen).ok());
}

// The file may not grow past 64 bytes: the write fails as on a full disk.
TEST_F(WallStoreTest, AFailedWriteLeavesTheOldFileAndTheWallsAsTheyWere) {
  WallStore store(path);
  store.load();
  ASSERT_TRUE(store.save(lobbyWall()).ok());
  const QByteArray before = readAll(path);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error the store can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers the soft limit only. The hard limit stays, so the process may raise the soft one again
  // afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for the whole process, test output to a file included. The results are
  // therefore only collected here and checked once the limit and the handler are back; an ASSERT
  // in between would return with both still changed.
  const StoreResult added = store.save(yardWall());
  const StoreResult renamed = store.rename("Lobby", "Hall");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(added.error.startsWith("The walls could not be saved: "))
      << added.error.toStdString();
  EXPECT_FALSE(renamed.ok());
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(store.names(), QStringList{"Lobby"}) << "what was not written is not kept either";
  EXPECT_EQ(filesInFolder(), QStringList{"walls.json"});
  EXPECT_EQ(reread(), std::vector<Wall>{lobbyWall()});
}

TEST_F(WallStoreTest, AFolderThatCannotBeMadeIsReported) {
  // A plain file takes the name of the folder the store needs, so the folder cannot be created.
  ASSERT_TRUE(writeAll(dir.filePath("data"), "not a folder"));
  WallStore store(dir.filePath("data/walls.json"));
  store.load();
  const StoreResult result = store.save(lobbyWall());
  EXPECT_TRUE(result.error.startsWith("The walls could not be saved: the folder "))
      << result.error.toStdString();
  EXPECT_TRUE(store.walls().empty());
}

// A change made before the file was read must not write the file without the walls in it.
TEST_F(WallStoreTest, AChangeBeforeLoadingKeepsTheWallsOnDisk) {
  WallStore first(path);
  ASSERT_TRUE(first.save(lobbyWall()).ok());
  WallStore second(path);
  // The second store has not loaded anything, yet it must take in the wall on disk before it
  // writes; otherwise the file would end up with the yard wall alone.
  ASSERT_TRUE(second.save(yardWall()).ok());
  EXPECT_EQ(reread(), (std::vector<Wall>{lobbyWall(), yardWall()}));
}

// The version can be set so that a test can pose as a file from another format version.
QByteArray fileWith(const QJsonArray &walls, int version = 1) {
  return QJsonDocument(QJsonObject{{"version", version}, {"walls", walls}}).toJson();
}

// Leaves out "screen" and "fullScreen"; a file made of such entries still loads without a problem,
// so both keys are optional.
QJsonObject wallEntry(const QString &name, const QString &form, const QJsonArray &cells = {}) {
  return QJsonObject{{"name", name}, {"form", form}, {"cells", cells}};
}

// The recorder has the same address, port and ID as kLobby, so a loaded cell can be compared with
// that key.
QJsonObject channelEntry(int cell, int channel) {
  return QJsonObject{
      {"cell", cell},
      {"recorder", QJsonObject{{"address", "10.0.0.5"}, {"port", 554}, {"id", "admin"}}},
      {"channel", channel}};
}

TEST_F(WallStoreTest, ACorruptFileKeepsItsGoodWallsAndIsNotOverwrittenByOpening) {
  // Five things are wrong here, one problem each: the form "9x9", the bare 17, the second "A",
  // channel 16 in cell 0 of "C", and the name of 65 characters. The bad cell costs "C" only that
  // cell, not the wall.
  const QByteArray original = fileWith(
      {wallEntry("A", "2x2", {channelEntry(0, 3)}), wallEntry("B", "9x9"), 17,
       wallEntry("A", "1x1"), wallEntry("C", "1x2", {channelEntry(0, 16), channelEntry(1, 2)}),
       wallEntry(QString(65, QChar('x')), "1x1")});
  ASSERT_TRUE(writeAll(path, original));

  // Has to exist before load(), which writes the lines counted below.
  LogLines log;
  WallStore store(path);
  const QStringList problems = store.load();
  EXPECT_EQ(store.names(), (QStringList{"A", "C"}));
  // Cell 0 is filled only in the first "A", so this shows that the first of two equal names wins.
  EXPECT_EQ(store.open("A")->cells.source(0), (CellSource{RecorderChannel{kLobby, 3}}));
  EXPECT_TRUE(isEmpty(store.open("C")->cells.source(0))) << "the bad cell is left empty";
  EXPECT_EQ(store.open("C")->cells.source(1), (CellSource{RecorderChannel{kLobby, 2}}));
  EXPECT_EQ(problems.size(), 5) << problems.join("\n").toStdString();
  EXPECT_EQ(log.count("left out"), 5);
  // Counted before the second store loads the same file, as that load may log the same lines
  // again.
  EXPECT_EQ(log.count("kept as it is until a wall is saved"), 1);

  EXPECT_TRUE(store.open("A").has_value());
  WallStore again(path);
  again.load();
  EXPECT_EQ(readAll(path), original) << "reading changes nothing on disk";
  EXPECT_FALSE(QFile::exists(store.backupPath()));

  // The first save keeps the file as it was beside the new one.
  ASSERT_TRUE(store.save(lobbyWall()).ok());
  EXPECT_EQ(readAll(store.backupPath()), original);
  EXPECT_EQ(log.count("before it is overwritten"), 1);
  EXPECT_EQ(store.names(), (QStringList{"A", "C", "Lobby"}));
  EXPECT_EQ(reread(), store.walls());
  // Later saves have nothing left to keep.
  ASSERT_TRUE(writeAll(store.backupPath(), "older copy"));
  // The marker text written to the backup would be replaced if this save made another copy.
  ASSERT_TRUE(store.remove("A").ok());
  EXPECT_EQ(readAll(store.backupPath()), "older copy");
}

TEST_F(WallStoreTest, FilesReadInPartOrNotAtAll) {
  struct Case {
    const char *what;
    QByteArray bytes;
    QStringList names;
    const char *problem;
  };
  QByteArray padded = fileWith({wallEntry("A", "1x1")});
  // JSON allows spaces after the value, so the padding brings the file to exactly the limit and
  // leaves its content valid. One more space makes the file too large by a single byte.
  padded.append(QByteArray(kMaxWallsFileBytes - padded.size(), ' '));
  QByteArray tooLarge = padded + ' ';
  // The names are what must still load. With a newer version or none at all the good walls are
  // read and a problem is reported; the other files give no walls.
  const Case cases[] = {
      {"cut short", fileWith({wallEntry("A", "1x1")}).left(40), {}, "does not parse"},
      {"not JSON", "\x89PNG\r\n", {}, "does not parse"},
      {"an array", "[1, 2]", {}, "not an object"},
      {"no walls", "{\"version\": 1}", {}, "no list of walls"},
      {"a newer version",
       fileWith({wallEntry("A", "1x1"), wallEntry("B", "12x2")}, 2),
       {"A"},
       "newer than this program's 1"},
      {"no version",
       "{\"walls\": [{\"name\": \"A\", \"form\": \"1x1\"}]}",
       {"A"},
       "has no version"},
      {"one byte too large", tooLarge, {}, "larger than 4194304 bytes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeAll(path, c.bytes));
    WallStore store(path);
    const QStringList problems = store.load();
    EXPECT_EQ(store.names(), c.names);
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems.join("\n").contains(c.problem)) << problems.join("\n").toStdString();
    EXPECT_EQ(readAll(path), c.bytes);
    ASSERT_TRUE(store.save(emptyWall("New")).ok());
    EXPECT_EQ(readAll(store.backupPath()), c.bytes) << "nothing the file held is lost";
    // Removed so that the backup checked in the next round was made in that round.
    QFile::remove(store.backupPath());
  }

  ASSERT_TRUE(writeAll(path, padded));
  WallStore store(path);
  EXPECT_TRUE(store.load().isEmpty()) << "a file of exactly the limit is read";
  EXPECT_EQ(store.names(), QStringList{"A"});
}

// A file this program cannot keep aside is not overwritten either.
TEST_F(WallStoreTest, AnUnreadFileThatCannotBeKeptIsNotOverwritten) {
  // The form "0x0" is refused, so the file counts as read in part and must be copied before the
  // first save.
  const QByteArray original = fileWith({wallEntry("A", "1x1"), wallEntry("B", "0x0")});
  ASSERT_TRUE(writeAll(path, original));
  WallStore store(path);
  EXPECT_FALSE(store.load().isEmpty());
  // A folder under the backup's name keeps the copy from being made.
  ASSERT_TRUE(QDir(dir.path()).mkdir("walls.json.bak")); // where the copy would go
  const StoreResult result = store.save(lobbyWall());
  EXPECT_TRUE(
      result.error.startsWith("The walls file could not be read whole and could not be kept"))
      << result.error.toStdString();
  EXPECT_EQ(readAll(path), original);
  // The refused wall is not kept in memory either.
  EXPECT_EQ(store.names(), QStringList{"A"});
}

// Entries "W0" to "W104" go in and "W0" to "W99" come out. The five left over are reported as one
// problem, not as five.
TEST_F(WallStoreTest, MoreThanOneHundredWallsInAFileGiveTheFirstHundred) {
  QJsonArray walls;
  for (int i = 0; i < 105; ++i)
    walls.append(wallEntry(QString("W%1").arg(i), "1x1"));
  ASSERT_TRUE(writeAll(path, fileWith(walls)));
  WallStore store(path);
  const QStringList problems = store.load();
  EXPECT_EQ(static_cast<int>(store.walls().size()), kMaxWalls);
  EXPECT_EQ(store.names().back(), "W99");
  EXPECT_EQ(problems, QStringList{"walls after the 100th left out"});
}

// The file names recorders by address, port and ID only. A password that an edited file carries
// is not read and does not survive the next save.
TEST_F(WallStoreTest, NoPasswordIsEverWritten) {
  QJsonObject cell = channelEntry(0, 1);
  QJsonObject recorder = cell.value("recorder").toObject();
  // One password sits inside the recorder and a second beside it in the cell, spelled with a
  // capital, so unknown keys are tried at two depths. They are skipped without counting as a
  // problem.
  recorder.insert("password", "hunter2");
  cell.insert("recorder", recorder);
  cell.insert("Password", "hunter3");
  ASSERT_TRUE(writeAll(path, fileWith({wallEntry("A", "2x2", {cell})})));
  WallStore store(path);
  EXPECT_TRUE(store.load().isEmpty());
  ASSERT_TRUE(store.save(lobbyWall()).ok());
  ASSERT_TRUE(store.save(yardWall()).ok());

  const QByteArray written = readAll(path);
  // Lower-cased first so that "Password" would be found as well; the values are looked for
  // separately in case one was kept under another key.
  EXPECT_FALSE(written.toLower().contains("password"));
  EXPECT_FALSE(written.contains("hunter"));
  // Every key the file holds is one of the file's own.
  const QStringList known{"version",    "walls", "name",    "form",     "screen",
                          "fullScreen", "cells", "cell",    "recorder", "address",
                          "port",       "id",    "channel", "camera"};
  // A std::function because the lambda calls itself by name, which an auto variable does not allow
  // while its type is still being deduced.
  std::function<void(const QJsonValue &)> check = [&](const QJsonValue &value) {
    if (value.isObject()) {
      const QJsonObject object = value.toObject();
      for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
        check(it.value());
      }
    } else if (value.isArray()) {
      for (const QJsonValue &item : value.toArray())
        check(item);
    }
  };
  check(QJsonDocument::fromJson(written).object());
}

// 100 walls of 64 cells with the longest addresses and IDs make more than the file may hold; the
// store must refuse the save rather than write a file it would refuse to read.
TEST_F(WallStoreTest, ASaveThatWouldOutgrowTheFileIsRefused) {
  Wall big = emptyWall("Big 0");
  const RecorderKey longest{QString(259, QChar('a')), 65535, QString(259, QChar('b'))};
  // The remainder keeps the channels within 0 to 15, the range a recorder channel may have.
  for (int cell = 0; cell < kMaxCells; ++cell)
    ASSERT_TRUE(big.cells.put(cell, RecorderChannel{longest, cell % 16}));
  // Measured from a file with a single wall, so it also counts the text around the list; it is an
  // estimate for the loop below, not an exact share.
  const qsizetype perWall = encodeWalls({big}).size();
  ASSERT_GT(perWall * kMaxWalls, kMaxWallsFileBytes) << "the limit could not be reached";

  std::vector<Wall> walls;
  // Stops short of the limit. If the limit were 10.5 times perWall, i would run from 0 to 7,
  // giving 8 walls and leaving room for about two more, so the file still loads and a few saves
  // reach the refusal.
  for (int i = 0; (i + 3) * perWall < kMaxWallsFileBytes; ++i) {
    walls.push_back(big);
    walls.back().name = QString("Big %1").arg(i);
  }
  ASSERT_TRUE(writeAll(path, encodeWalls(walls)));
  WallStore store(path);
  ASSERT_TRUE(store.load().isEmpty());
  StoreResult result;
  int added = 0;
  // A default StoreResult counts as ok, which lets the loop start. The bound of 10 ends it even if
  // no save is refused, and the error check below then fails.
  while (result.ok() && added < 10) {
    // A new name each time, so that the save adds a wall instead of replacing one.
    big.name = QString("More %1").arg(added++);
    result = store.save(big);
  }
  EXPECT_EQ(result.error, "The walls would make a file larger than 4 MiB; nothing was saved. "
                          "Delete a wall or empty some cells first.");
  EXPECT_LE(QFileInfo(path).size(), kMaxWallsFileBytes);
  // The refused wall must be missing from memory as well as from the file.
  EXPECT_EQ(reread(), store.walls());
}

// Uses no fixture, since it looks only at paths and neither loads nor saves.
TEST(WallStorePath, IsWallsJsonInTheApplicationDataFolder) {
  EXPECT_TRUE(WallStore::defaultPath().endsWith("/walls.json"));
  EXPECT_EQ(WallStore("x/walls.json").backupPath(), "x/walls.json.bak");
}

} // namespace
} // namespace dvr::wall
