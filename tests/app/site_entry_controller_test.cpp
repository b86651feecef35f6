// The site list's table over a real file: what the table shows, what the file holds after a
// save, where the passwords go, and what a failed save reports.

#include "app/app_test_env.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_controller.h"
#include "app/site_list/site_file_codec.h"
#include "protocol/settings.h"

#include <QFile>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace dvr {
namespace {

QByteArray readPlain(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QByteArray bytes = f.readAll();
  site::scramble(bytes, settings().siteKey);
  return bytes;
}

void writeScrambled(const QString &path, QByteArray plain) {
  site::scramble(plain, settings().siteKey);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(plain);
}

class SiteEntryControllerTest : public ::testing::Test {
protected:
  test::TempFolder folder;
  QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  MemoryCredentialStore store;
};

TEST_F(SiteEntryControllerTest, ShowsPasswordsAsOneStarPerCharacter) {
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(0, 4, "secret");
  c.setValue(1, 4, QString::fromUtf8("p\U0001F511w")); // a key emoji is one character
  EXPECT_EQ(c.data(c.index(0, 4), Qt::DisplayRole).toString(), "******");
  EXPECT_EQ(c.data(c.index(1, 4), Qt::DisplayRole).toString(), "***");
  EXPECT_EQ(c.data(c.index(2, 4), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(c.data(c.index(0, 4), Qt::EditRole).toString(), "secret"); // the editor's start
  EXPECT_EQ(c.rowCount(), 100);
  EXPECT_EQ(c.columnCount(), 5);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(c.headerData(k, Qt::Horizontal, Qt::DisplayRole).toString(),
              site::columnTitles()[static_cast<size_t>(k)]);
  EXPECT_EQ(c.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "IP/DNS");
}

TEST_F(SiteEntryControllerTest, PasswordsGoToTheStoreNotTheFile) {
  {
    SiteEntryController c(store, path);
    c.onOpen();
    c.setData(c.index(0, 0), "Office", Qt::EditRole);
    c.setData(c.index(0, 1), "10.0.0.7", Qt::EditRole);
    c.setData(c.index(0, 4), "hunter2", Qt::EditRole);
    c.setData(c.index(5, 4), "s3cret!", Qt::EditRole);
    ASSERT_TRUE(c.onClose().ok());
  }
  const QByteArray plain = readPlain(path);
  EXPECT_TRUE(plain.startsWith("Office\t"));
  EXPECT_FALSE(plain.contains("hunter2"));
  EXPECT_FALSE(plain.contains("s3cret!"));
  EXPECT_TRUE(plain.endsWith(QByteArray(99, '\t'))); // the password line: 100 empty values
  QString pw;
  ASSERT_EQ(store.readPassword(path, 5, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, "s3cret!");

  SiteEntryController again(store, path);
  again.onOpen();
  EXPECT_EQ(again.getEntryResult(0), QStringList({"Office", "10.0.0.7", "", "", "hunter2"}));
  EXPECT_EQ(again.value(5, 4), "s3cret!");

  // Emptying a password removes its entry.
  again.setValue(5, 4, "");
  ASSERT_TRUE(again.onClose().ok());
  EXPECT_EQ(store.readPassword(path, 5, pw), CredentialStore::Result::NotFound);
  EXPECT_EQ(store.size(), 1u);
}

TEST_F(SiteEntryControllerTest, PasswordOfAnOlderFileMovesToTheStore) {
  writeScrambled(path, "Old\r\n1.2.3.4\r\n5445\r\nadmin\r\nfromfile");
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 4), "fromfile");
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_FALSE(readPlain(path).contains("fromfile"));
  QString pw;
  ASSERT_EQ(store.readPassword(path, 0, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, "fromfile");
}

TEST_F(SiteEntryControllerTest, FileValueWinsOverTheStore) {
  store.writePassword(path, 0, "stored");
  store.writePassword(path, 1, "alsostored");
  writeScrambled(path, "a\tb\r\n\r\n\r\n\r\nfile");
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 4), "file");
  EXPECT_EQ(c.value(1, 4), "alsostored");
}

TEST_F(SiteEntryControllerTest, FileThatIsNotUtf8OpensEmptyAndIsOverwritten) {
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
  const qint64 before = QFile(path).size();
  c.setValue(0, 0, "Short");
  ASSERT_TRUE(c.onClose().ok());
  site::SiteTable expected;
  expected[0][0] = "Short";
  expected[1][7] = "dvr.example.net";
  EXPECT_EQ(QFile(path).size(), site::plainText(expected).size());
  EXPECT_LT(QFile(path).size(), before);
  EXPECT_EQ(readPlain(path), site::plainText(expected));
}

TEST_F(SiteEntryControllerTest, MissingFileOpensEmptyAndTheFirstCloseCreatesIt) {
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.getEntryResult(0), QStringList({"", "", "", "", ""}));
  EXPECT_EQ(c.getEntryResult(-1), QStringList({"", "", "", "", ""})); // no selection
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_EQ(readPlain(path), site::plainText(site::SiteTable{}));
}

TEST_F(SiteEntryControllerTest, EditedSeparatorsCannotShiftOtherValues) {
  SiteEntryController c(store, path);
  c.onOpen();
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
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  c.setValue(0, 0, "Lost");
  const auto result = c.onClose();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.message().startsWith("The site list could not be saved: "))
      << result.message().toStdString();
  EXPECT_EQ(readPlain(path), old);
}

TEST_F(SiteEntryControllerTest, FolderThatCannotBeMadeIsReported) {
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
