// The site list's table over a real file: what the table shows, what the file holds after a
// save, where the passwords go, and what a failed save reports.

#include "app/app_test_env.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_controller.h"
#include "app/site_list/site_file_codec.h"
#include "protocol/settings.h"

#include <QFile>

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <vector>

#include <gtest/gtest.h>

namespace dvr {
namespace {

// Scrambling is its own inverse, so running it again with the key that the settings hold turns the
// stored bytes back into text. A file that cannot be opened gives empty bytes, so a check on how
// the text starts or ends also shows that the file is there.
QByteArray readPlain(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QByteArray bytes = f.readAll();
  site::scramble(bytes, settings().siteKey);
  return bytes;
}

// The text is taken by value because scramble works in place. The QFile closes when the helper
// returns, so the bytes are on disk before a controller opens the path. A failed ASSERT_TRUE
// leaves this helper but not the test that called it.
void writeScrambled(const QString &path, QByteArray plain) {
  site::scramble(plain, settings().siteKey);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(plain);
}

class SiteEntryControllerTest : public ::testing::Test {
protected:
  // Must stay above path, which is built from it: members are initialised in the order they are
  // declared.
  test::TempFolder folder;
  QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  // Shared by the controllers of one test, so a second controller finds the passwords that the
  // first one saved. The fixture is made anew for each test, so nothing carries over between
  // tests.
  MemoryCredentialStore store;
};

TEST_F(SiteEntryControllerTest, ShowsPasswordsAsOneStarPerCharacter) {
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(0, 4, "secret");
  // The emoji lies outside the basic plane and takes two UTF-16 units, so this QString has size 4.
  // Three stars are expected, so the stars cannot simply be counted from size().
  c.setValue(1, 4, QString::fromUtf8("p\U0001F511w")); // a key emoji is one character
  EXPECT_EQ(c.data(c.index(0, 4), Qt::DisplayRole).toString(), "******");
  EXPECT_EQ(c.data(c.index(1, 4), Qt::DisplayRole).toString(), "***");
  EXPECT_EQ(c.data(c.index(2, 4), Qt::DisplayRole).toString(), "");
  // The edit role has to give the real text. If it gave the stars, confirming an editor without
  // typing would store "******" as the password.
  EXPECT_EQ(c.data(c.index(0, 4), Qt::EditRole).toString(), "secret"); // the editor's start
  EXPECT_EQ(c.rowCount(), 100);
  EXPECT_EQ(c.columnCount(), 5);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(c.headerData(k, Qt::Horizontal, Qt::DisplayRole).toString(),
              site::columnTitles()[static_cast<size_t>(k)]);
  EXPECT_EQ(c.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "IP/DNS");
}

// An address or port no recorder can have is not stored when typed: the cell keeps its value and
// is marked with the reason (a tooltip and a background), until a good value is typed.
TEST_F(SiteEntryControllerTest, AddressesAndPortsNoRecorderCanHaveAreMarkedNotStored) {
  // Row 4 starts with a good address and port, so that a refused value has something non-empty to
  // leave in place.
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(4, site::kAddressColumn, "10.0.0.4");
  c.setValue(4, site::kPortColumn, "5445");
  const struct {
    int column;
    const char *typed;
    const char *reason; // nullptr: stored
  } cases[] = {
      {site::kAddressColumn, "999.1.1.1", "\"999.1.1.1\" is not an IPv4 address"},
      {site::kAddressColumn, ":::", "\":::\" is not an IPv6 address"},
      {site::kAddressColumn, "dvr.example.net", nullptr},
      {site::kAddressColumn, "", nullptr}, // an unused row
      {site::kPortColumn, "70000", "port 70000 is not 1 to 65535"},
      {site::kPortColumn, "http", "\"http\" is not a port number"},
      {site::kPortColumn, "554", nullptr},
      {site::kPortColumn, "", nullptr},
  };
  // The cases share row 4 and build on each other. ":::" is refused and leaves its mark, and the
  // accepted "dvr.example.net" after it must clear that mark. "70000" and "http" both have to
  // leave "5445" standing until "554" replaces it.
  for (const auto &k : cases) {
    SCOPED_TRACE(k.typed);
    const QModelIndex cell = c.index(4, k.column);
    const QString before = c.value(4, k.column);
    // The return value tells whether the text was stored: true for a good value, false for a
    // refused one.
    EXPECT_EQ(c.setData(cell, QString(k.typed), Qt::EditRole), k.reason == nullptr);
    if (k.reason == nullptr) {
      EXPECT_EQ(c.value(4, k.column), k.typed);
      EXPECT_TRUE(c.cellProblem(4, k.column).isEmpty());
      EXPECT_FALSE(c.data(cell, Qt::ToolTipRole).isValid());
      EXPECT_FALSE(c.data(cell, Qt::BackgroundRole).isValid());
    } else {
      EXPECT_EQ(c.value(4, k.column), before) << "not stored";
      // Compares just the beginning, so the message may go on after the reason.
      EXPECT_TRUE(c.cellProblem(4, k.column).startsWith(k.reason))
          << c.cellProblem(4, k.column).toStdString();
      EXPECT_EQ(c.data(cell, Qt::ToolTipRole).toString(), c.cellProblem(4, k.column));
      EXPECT_TRUE(c.data(cell, Qt::BackgroundRole).isValid());
    }
  }
  // A value an older list already holds shows its mark too, and is kept.
  c.setValue(6, site::kAddressColumn, "999.1.1.1");
  // Unlike setData, setValue stores the bad address, which is how it gets into the cell here. The
  // mark is therefore tied to the value the cell holds as well as to a refused edit.
  EXPECT_EQ(c.value(6, site::kAddressColumn), "999.1.1.1");
  EXPECT_TRUE(c.data(c.index(6, site::kAddressColumn), Qt::ToolTipRole).isValid());
  EXPECT_FALSE(c.data(c.index(6, 0), Qt::ToolTipRole).isValid()) << "names are free text";
}

TEST_F(SiteEntryControllerTest, PasswordsGoToTheStoreNotTheFile) {
  {
    // The block ends this controller's life before the next one is made, so what the second one
    // shows can come only from the file and the store.
    SiteEntryController c(store, path);
    c.onOpen();
    c.setData(c.index(0, 0), "Office", Qt::EditRole);
    c.setData(c.index(0, 1), "10.0.0.7", Qt::EditRole);
    c.setData(c.index(0, 4), "hunter2", Qt::EditRole);
    // Row 5 gets a password and nothing else. Its entry must still be kept, under the row's own
    // index.
    c.setData(c.index(5, 4), "s3cret!", Qt::EditRole);
    ASSERT_TRUE(c.onClose().ok());
  }
  const QByteArray plain = readPlain(path);
  EXPECT_TRUE(plain.startsWith("Office\t"));
  EXPECT_FALSE(plain.contains("hunter2"));
  EXPECT_FALSE(plain.contains("s3cret!"));
  // The 100 values of a line need 99 TABs between them, and the last line has no line end after
  // it.
  EXPECT_TRUE(plain.endsWith(QByteArray(99, '\t'))); // the password line: 100 empty values
  QString pw;
  ASSERT_EQ(store.readPassword(path, 5, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, "s3cret!");

  SiteEntryController again(store, path);
  again.onOpen();
  // The first four values come from the file and the fifth from the store. Port and user were not
  // typed, so they read back empty.
  EXPECT_EQ(again.getEntryResult(0), QStringList({"Office", "10.0.0.7", "", "", "hunter2"}));
  EXPECT_EQ(again.value(5, 4), "s3cret!");

  // Emptying a password removes its entry.
  again.setValue(5, 4, "");
  ASSERT_TRUE(again.onClose().ok());
  EXPECT_EQ(store.readPassword(path, 5, pw), CredentialStore::Result::NotFound);
  // Just the password of row 0 is left, so the entry of row 5 was removed and not merely set to an
  // empty text.
  EXPECT_EQ(store.size(), 1u);
}

TEST_F(SiteEntryControllerTest, PasswordOfAnOlderFileMovesToTheStore) {
  // The five lines are the columns in order, each with a value for row 0 alone. The fifth carries
  // the password in the file itself, and the rows not given read as empty.
  writeScrambled(path, "Old\r\n1.2.3.4\r\n5445\r\nadmin\r\nfromfile");
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 4), "fromfile");
  // No cell was edited: closing alone moves the password into the store and out of the file.
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_FALSE(readPlain(path).contains("fromfile"));
  QString pw;
  ASSERT_EQ(store.readPassword(path, 0, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, "fromfile");
}

// A store over memory that fails on request, as a locked keyring whose unlock prompt was
// dismissed or a Secret Service that does not answer; it notes every write and removal that
// reaches it.
class UnreliableStore : public CredentialStore {
public:
  // The three flags act independently, so a store can for example still read while it refuses to
  // write. They may be changed in the middle of a test.
  bool readsFail = false;
  bool writesFail = false;
  bool removalsFail = false;
  int writes = 0;
  int removals = 0;
  // Calls made directly on this member pass by the flags and the counters. The tests use that to
  // fill the store beforehand and to look into it afterwards.
  MemoryCredentialStore held;

  Result readSecret(const QString &filePath, const QString &key, QString &password) override {
    return readsFail ? Result::Failed : held.readSecret(filePath, key, password);
  }
  Result writeSecret(const QString &filePath, const QString &key,
                     const QString &password) override {
    // Counted before the flag is looked at, so a refused write counts as well. The same holds for
    // removals below.
    ++writes;
    return writesFail ? Result::Failed : held.writeSecret(filePath, key, password);
  }
  Result removeSecret(const QString &filePath, const QString &key) override {
    ++removals;
    return removalsFail ? Result::Failed : held.removeSecret(filePath, key);
  }
  // The case table expects this text in parentheses inside the reported sentence, so a change here
  // has to be made there too.
  QString lastError() const override { return "store unavailable"; }

  // Reads from the inner store, so it works even while readsFail is set. Rows without an entry are
  // left out of the map, so comparing whole maps reveals a missing entry as well as an extra one.
  std::map<int, QString> entries(const QString &filePath) {
    std::map<int, QString> out;
    for (int r = 0; r < site::kRowCap; ++r) {
      QString pw;
      if (held.readPassword(filePath, r, pw) == Result::Ok)
        out[r] = pw;
    }
    return out;
  }
};

struct KeyringCase {
  const char *name;
  bool readsFail, writesFail, removalsFail;
  // A list and not a map, because one row may be typed into twice: {9, "x"} followed by {9, ""}
  // has to be played in that order.
  std::vector<std::pair<int, QString>> edits; // row, password typed, in order
  // The complete content expected in the store, including the rows that the case does not touch.
  std::map<int, QString> storeAfter;
  int writes, removals; // reaching the store, failed ones included
  QString reported;     // part of the message; empty: the save reports nothing
};

// The store holds "alpha" for row 0 and "bravo" for row 5 when the list opens.
const KeyringCase kKeyringCases[] = {
    {"unchanged rows are not written",
     false,
     false,
     false,
     {},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     0,
     ""},
    {"a changed row is written once",
     false,
     false,
     false,
     {{5, "charlie"}},
     {{0, "alpha"}, {5, "charlie"}},
     1,
     0,
     ""},
    {"a row typed into is written",
     false,
     false,
     false,
     {{9, "delta"}},
     {{0, "alpha"}, {5, "bravo"}, {9, "delta"}},
     1,
     0,
     ""},
    {"a row the user emptied is removed", false, false, false, {{0, ""}}, {{5, "bravo"}}, 0, 1, ""},
    {"typed and emptied again leaves nothing behind",
     false,
     false,
     false,
     {{9, "x"}, {9, ""}},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     0,
     ""},
    {"unreadable entries survive open and close",
     true,
     false,
     false,
     {},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     0,
     ""},
    {"an unreadable row given a password takes it",
     true,
     false,
     false,
     {{5, "charlie"}},
     {{0, "alpha"}, {5, "charlie"}},
     1,
     0,
     ""},
    {"an unreadable row typed into and emptied keeps its entry",
     true,
     false,
     false,
     {{5, "x"}, {5, ""}},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     0,
     ""},
    {"a store failing everything reports nothing without edits",
     true,
     true,
     true,
     {},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     0,
     ""},
    {"a store failing everything reports a typed password once",
     true,
     true,
     true,
     {{2, "echo"}},
     {{0, "alpha"}, {5, "bravo"}},
     1,
     0,
     "The password of row 3 could not be kept in the keyring (store unavailable); it is not "
     "written to the site file either."},
    {"two typed passwords a failing store cannot keep are named in one sentence",
     true,
     true,
     true,
     {{2, "echo"}, {6, "golf"}},
     {{0, "alpha"}, {5, "bravo"}},
     2,
     0,
     "The passwords of rows 3 and 7 could not be kept in the keyring (store unavailable); they "
     "are not written to the site file either."},
    {"a failed removal is reported",
     false,
     false,
     true,
     {{0, ""}},
     {{0, "alpha"}, {5, "bravo"}},
     0,
     1,
     "Passwords emptied in the list could not be removed from the keyring"},
};

// What counts is the difference between the text shown on opening and the text on closing. With
// failing reads row 5 shows "", so typing "x" and emptying it again ends where it began: no
// removal is sent and "bravo" survives. Row indexes start at 0 but messages count from 1, so edits
// of rows 2 and 6 are reported as rows 3 and 7.
TEST_F(SiteEntryControllerTest, KeyringChangesFollowTheUsersEditsOnly) {
  for (const KeyringCase &k : kKeyringCases) {
    SCOPED_TRACE(k.name);
    UnreliableStore unreliable;
    // Filled through the inner store and before the flags are set, so the entries exist in each
    // case and both counters still stand at 0.
    unreliable.held.writePassword(path, 0, "alpha");
    unreliable.held.writePassword(path, 5, "bravo");
    // The cases share one path, so the file saved by the case before has to go. Each case then
    // opens with no file.
    QFile::remove(path);
    unreliable.readsFail = k.readsFail;
    unreliable.writesFail = k.writesFail;
    unreliable.removalsFail = k.removalsFail;

    SiteEntryController c(unreliable, path);
    c.onOpen();
    EXPECT_EQ(c.value(0, 4), k.readsFail ? "" : "alpha");
    for (const auto &[row, password] : k.edits)
      c.setValue(row, 4, password);
    const auto saved = c.onClose();

    EXPECT_TRUE(saved.fileSaved);
    EXPECT_EQ(saved.message().isEmpty(), k.reported.isEmpty()) << saved.message().toStdString();
    // An empty text is contained in any message, so this line says nothing for the silent cases.
    // The comparison of isEmpty() above covers those.
    EXPECT_TRUE(saved.message().contains(k.reported)) << saved.message().toStdString();
    // Several failed rows must be joined in one sentence: the case with rows 3 and 7 still has
    // "could not" once.
    EXPECT_EQ(saved.message().count("could not"), k.reported.isEmpty() ? 0 : 1);
    EXPECT_EQ(unreliable.entries(path), k.storeAfter);
    EXPECT_EQ(unreliable.writes, k.writes);
    EXPECT_EQ(unreliable.removals, k.removals);
    // The line end in front of the TABs matters. A password in row 0 would also be followed by 99
    // TABs, so the TABs alone would not show that the line is empty.
    EXPECT_TRUE(readPlain(path).endsWith("\r\n" + QByteArray(99, '\t'))); // no password in it

    // Once the store answers again, the list shows what it holds.
    SiteEntryController later(unreliable.held, path);
    later.onOpen();
    for (const auto &[row, password] : k.storeAfter)
      EXPECT_EQ(later.value(row, 4), password) << "row " << row;
  }
}

TEST_F(SiteEntryControllerTest, StoreThatFailsReadsIsAskedOnceNotPerRow) {
  // A locked keyring would ask to be unlocked for every row it is asked about.
  class CountingFailures : public UnreliableStore {
  public:
    int reads = 0;
    Result readSecret(const QString &, const QString &, QString &) override {
      ++reads;
      return Result::Failed;
    }
  } failing;
  SiteEntryController c(failing, path);
  c.onOpen();
  // The first failure has to end the asking for all the remaining rows.
  EXPECT_EQ(failing.reads, 1);
  // Entries that could not be read are no failure of the save as long as nothing was typed.
  EXPECT_TRUE(c.onClose().ok());
}

TEST_F(SiteEntryControllerTest, OlderFilePasswordStaysInTheFileWhileTheStoreRefusesIt) {
  writeScrambled(path, "Old\r\n1.2.3.4\r\n5445\r\nadmin\r\nfromfile");
  UnreliableStore unreliable;
  // Reads still work but find no entry, so the password shown comes from the file.
  unreliable.writesFail = true;
  {
    SiteEntryController c(unreliable, path);
    c.onOpen();
    EXPECT_EQ(c.value(0, 4), "fromfile");
    const auto saved = c.onClose();
    EXPECT_TRUE(saved.fileSaved);
    // The bit index counts rows from 0, whereas the message checked next calls the same row 1.
    EXPECT_TRUE(saved.fileRowsKept.test(0));
    EXPECT_TRUE(saved.message().startsWith("The password of row 1 could not be moved into the "
                                           "keyring ("));
    EXPECT_TRUE(saved.message().endsWith("); it stays in the site file as before."))
        << saved.message().toStdString();
    // The password stands in row 0 of the last line, and the 99 TABs after it separate the empty
    // rows 1 to 99.
    EXPECT_TRUE(readPlain(path).endsWith("\r\nfromfile" + QByteArray(99, '\t')));
  }
  // The store takes it at the next save; then the file no longer carries it.
  unreliable.writesFail = false;
  // A new controller has to find the password in the file again, which works because the refused
  // save left it there.
  SiteEntryController c(unreliable, path);
  c.onOpen();
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_FALSE(readPlain(path).contains("fromfile"));
  EXPECT_EQ(unreliable.entries(path), (std::map<int, QString>{{0, "fromfile"}}));
}

TEST_F(SiteEntryControllerTest, PasswordTypedOverAnOlderFilesOneIsNeverWrittenToTheFile) {
  writeScrambled(path, "Old\r\n1.2.3.4\r\n5445\r\nadmin\r\nfromfile");
  UnreliableStore unreliable;
  unreliable.writesFail = true;
  SiteEntryController c(unreliable, path);
  c.onOpen();
  // From here on the row has two passwords, the one in the file and the typed one, and the store
  // will refuse the typed one.
  c.setValue(0, 4, "typednew");
  const auto saved = c.onClose();
  // A typed password that was refused is marked here, while an untouched one from the file is
  // marked in fileRowsKept. In this case the file goes on holding its old value and the new one is
  // reported as not kept.
  EXPECT_TRUE(saved.passwordRowsFailed.test(0));
  EXPECT_FALSE(readPlain(path).contains("typednew"));
  EXPECT_TRUE(readPlain(path).contains("fromfile")); // the old one is not lost either
}

TEST_F(SiteEntryControllerTest, FileValueWinsOverTheStore) {
  store.writePassword(path, 0, "stored");
  store.writePassword(path, 1, "alsostored");
  // The names fill rows 0 and 1, three empty lines stand for address, port and user, and the fifth
  // line has a password for row 0 only. Row 1 therefore has to fall back to the store.
  writeScrambled(path, "a\tb\r\n\r\n\r\n\r\nfile");
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 4), "file");
  EXPECT_EQ(c.value(1, 4), "alsostored");
}

TEST_F(SiteEntryControllerTest, FileThatIsNotUtf8OpensEmptyAndIsOverwritten) {
  // The bytes FF and FE occur in no UTF-8 text. The refusal covers the whole file, so even the
  // readable name "Office" in front of them is not shown.
  writeScrambled(path, "Office\t\xff\xfe\r\n");
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 0), "");
  c.setValue(3, 0, "New");
  ASSERT_TRUE(c.onClose().ok());
  SiteEntryController again(store, path);
  again.onOpen();
  EXPECT_EQ(again.value(3, 0), "New");
}

TEST_F(SiteEntryControllerTest, ShortenedEntryLeavesTheFileExactlyTheNewLength) {
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(0, 0, "A very long recorder name that will be shortened later");
  c.setValue(7, 1, "dvr.example.net");
  ASSERT_TRUE(c.onClose().ok());
  // 572 bytes: 503 for the separators of an empty table, 54 for the long name and 15 for the
  // address. With "Short" in place of the long name, 523 must remain.
  const qint64 before = QFile(path).size();
  c.setValue(0, 0, "Short");
  ASSERT_TRUE(c.onClose().ok());
  // The table is indexed by column and then row, the reverse of setValue: expected[1][7] is the
  // cell set by setValue(7, 1, ...).
  site::SiteTable expected;
  expected[0][0] = "Short";
  expected[1][7] = "dvr.example.net";
  // Scrambling keeps the length, so the stored size can be compared with that of the plain text.
  // Bytes left over from the longer save would show up here.
  EXPECT_EQ(QFile(path).size(), site::plainText(expected).size());
  EXPECT_LT(QFile(path).size(), before);
  EXPECT_EQ(readPlain(path), site::plainText(expected));
}

TEST_F(SiteEntryControllerTest, MissingFileOpensEmptyAndTheFirstCloseCreatesIt) {
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.getEntryResult(0), QStringList({"", "", "", "", ""}));
  // Row -1 must give five empty values and not reach into the table.
  EXPECT_EQ(c.getEntryResult(-1), QStringList({"", "", "", "", ""})); // no selection
  // The file is written even though nothing was edited, and it then holds the full form of an
  // empty table.
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_EQ(readPlain(path), site::plainText(site::SiteTable{}));
}

TEST_F(SiteEntryControllerTest, EditedSeparatorsCannotShiftOtherValues) {
  SiteEntryController c(store, path);
  c.onOpen();
  // Each separator becomes one space, so the CR LF pair leaves two. Had the TAB been kept,
  // "fields" would have landed in row 1 and pushed "second" further down.
  c.setData(c.index(0, 0), "two\tfields\r\nand a line", Qt::EditRole);
  c.setValue(1, 0, "second");
  ASSERT_TRUE(c.onClose().ok());
  SiteEntryController again(store, path);
  again.onOpen();
  EXPECT_EQ(again.value(0, 0), "two fields  and a line");
  EXPECT_EQ(again.value(1, 0), "second");
}

TEST_F(SiteEntryControllerTest, FullDiskIsReportedAndLeavesTheOldFileWhole) {
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(0, 0, "Kept");
  ASSERT_TRUE(c.onClose().ok());
  const QByteArray old = readPlain(path);

  // Files of this process may not grow past 64 bytes: the write fails as on a full disk.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored, the
  // write returns an error that the save can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Even an empty table needs 503 bytes, so no save fits in 64. Only the soft limit is lowered,
  // which lets the process raise it again afterwards without special rights.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  c.setValue(0, 0, "Lost");
  // No assertion stands between this call and the two restoring lines. A failing ASSERT would
  // return at once and leave the limit in force for the tests that follow.
  const auto result = c.onClose();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.message().startsWith("The site list could not be saved: "))
      << result.message().toStdString();
  EXPECT_EQ(readPlain(path), old);
}

TEST_F(SiteEntryControllerTest, FolderThatCannotBeMadeIsReported) {
  // The temporary QFile creates an empty file and closes it at the end of the statement. As path
  // is now a file, no folder can be made beneath it.
  ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // a file where the folder would go
  SiteEntryController c(store, path + "/sub/siteEntry.ndi");
  c.onOpen();
  c.setValue(0, 0, "Lost");
  const auto result = c.onClose();
  EXPECT_FALSE(result.fileSaved);
  EXPECT_FALSE(result.fileError.isEmpty());
}

} // namespace
} // namespace dvr
