// The site list's passwords in a real Secret Service: gnome-keyring-daemon inside a D-Bus
// session of the test's own, with HOME and the XDG folders in a private folder, so no real
// keyring is touched. The outer test starts the session and runs the inner ones in it.

#include "app/app_test_env.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_entry_controller.h"
#include "app/site_list/site_file_codec.h"
#include "protocol/settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace dvr {
namespace {
struct Secret { // the Secret Service's (oayays)
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};
} // namespace
} // namespace dvr
Q_DECLARE_METATYPE(dvr::Secret)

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

// The login keyring of the test's own Secret Service, locked and unlocked as a screen lock and
// the user's password would.
const QString kLoginCollection = "/org/freedesktop/secrets/collection/login";

QDBusArgument &operator<<(QDBusArgument &out, const Secret &s) {
  out.beginStructure();
  out << s.session << s.parameters << s.value << s.contentType;
  out.endStructure();
  return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, Secret &s) {
  in.beginStructure();
  in >> s.session >> s.parameters >> s.value >> s.contentType;
  in.endStructure();
  return in;
}

QDBusInterface secretService() {
  return QDBusInterface("org.freedesktop.secrets", "/org/freedesktop/secrets",
                        "org.freedesktop.Secret.Service", QDBusConnection::sessionBus());
}

bool lockLoginKeyring() {
  QDBusInterface service = secretService();
  const QDBusMessage reply = service.call(
      "Lock", QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)}));
  return reply.type() == QDBusMessage::ReplyMessage;
}

// gnome-keyring's own unlock with the keyring's password, without a prompt.
bool unlockLoginKeyring(const QByteArray &password) {
  qDBusRegisterMetaType<Secret>();
  QDBusInterface service = secretService();
  const QDBusMessage opened =
      service.call("OpenSession", "plain", QVariant::fromValue(QDBusVariant(QString())));
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
    return false;
  Secret secret{opened.arguments().at(1).value<QDBusObjectPath>(), {}, password, "text/plain"};
  QDBusInterface internal("org.freedesktop.secrets", "/org/freedesktop/secrets",
                          "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                          QDBusConnection::sessionBus());
  const QDBusMessage reply = internal.call("UnlockWithMasterPassword",
                                           QVariant::fromValue(QDBusObjectPath(kLoginCollection)),
                                           QVariant::fromValue(secret));
  return reply.type() == QDBusMessage::ReplyMessage;
}

TEST(SiteListKeyring, InOwnSecretService) {
  if (test::inKeyringSession())
    GTEST_SKIP() << "this is the inner run";
  test::TempFolder home;
  ASSERT_FALSE(home.path().empty());
  EXPECT_EQ(test::runInKeyringSession("SiteListOnSecretService.*", home.path()), 0);
}

class SiteListOnSecretService : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::inKeyringSession())
      GTEST_SKIP() << "runs inside the D-Bus session started by SiteListKeyring";
  }
  test::TempFolder folder;
  QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  KeychainCredentialStore store;
};

TEST_F(SiteListOnSecretService, PasswordsAreInTheKeyringAndNotInTheFile) {
  QElapsedTimer timer;
  timer.start();
  {
    SiteEntryController c(store, path);
    c.onOpen();
    c.setValue(0, 0, "Office");
    c.setValue(0, 4, "hunter2");
    c.setValue(5, 0, "Depot");
    c.setValue(5, 4, QString::fromUtf8("pässwörd"));
    const auto saved = c.onClose();
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
  }
  std::printf("save with 100 keyring updates: %lld ms\n", static_cast<long long>(timer.elapsed()));
  const QByteArray plain = readPlain(path);
  EXPECT_TRUE(plain.startsWith("Office\t"));
  EXPECT_FALSE(plain.contains("hunter2"));
  EXPECT_FALSE(plain.contains(QString::fromUtf8("pässwörd").toUtf8()));

  // A second store object reads what the daemon holds, keyed by the file's path and the row.
  KeychainCredentialStore other;
  QString pw;
  ASSERT_EQ(other.readPassword(path, 0, pw), CredentialStore::Result::Ok)
      << other.lastError().toStdString();
  EXPECT_EQ(pw, "hunter2");
  ASSERT_EQ(other.readPassword(path, 5, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, QString::fromUtf8("pässwörd"));
  EXPECT_EQ(other.readPassword(path, 1, pw), CredentialStore::Result::NotFound);
  EXPECT_EQ(other.readPassword(path + ".other", 0, pw), CredentialStore::Result::NotFound);

  timer.restart();
  SiteEntryController again(store, path);
  again.onOpen();
  std::printf("open with 100 keyring reads: %lld ms\n", static_cast<long long>(timer.elapsed()));
  EXPECT_EQ(again.value(0, 4), "hunter2");
  EXPECT_EQ(again.value(5, 4), QString::fromUtf8("pässwörd"));

  // A password emptied in the list leaves the keyring.
  again.setValue(0, 4, "");
  ASSERT_TRUE(again.onClose().ok());
  EXPECT_EQ(other.readPassword(path, 0, pw), CredentialStore::Result::NotFound);
}

// A keyring locked when the list opens (its unlock prompt cannot be shown, as when the user
// dismisses it) and unlocked later: no entry is lost on the way.
TEST_F(SiteListOnSecretService, LockedKeyringKeepsItsEntriesThroughOpenAndClose) {
  {
    SiteEntryController c(store, path);
    c.onOpen();
    c.setValue(0, 0, "Office");
    c.setValue(0, 4, "hunter2");
    c.setValue(3, 4, "s3cret");
    ASSERT_TRUE(c.onClose().ok());
  }
  ASSERT_TRUE(lockLoginKeyring());
  QElapsedTimer timer;
  timer.start();
  {
    SiteEntryController c(store, path);
    c.onOpen();
    std::printf("open with a locked keyring: %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(c.value(0, 4), "");
    EXPECT_EQ(c.value(0, 0), "Office");
    const auto saved = c.onClose();
    EXPECT_TRUE(saved.ok()) << saved.message().toStdString();
    EXPECT_TRUE(saved.message().isEmpty());
  }
  ASSERT_TRUE(unlockLoginKeyring("pw"));
  SiteEntryController again(store, path);
  again.onOpen();
  EXPECT_EQ(again.value(0, 4), "hunter2");
  EXPECT_EQ(again.value(3, 4), "s3cret");
}

TEST_F(SiteListOnSecretService, OlderFilePasswordMovesIntoTheKeyring) {
  QByteArray plain = "Old\r\n10.1.1.1\r\n5445\r\nadmin\r\nfromfile";
  site::scramble(plain, settings().siteKey);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(plain);
  }
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(0, 4), "fromfile");
  ASSERT_TRUE(c.onClose().ok());
  EXPECT_FALSE(readPlain(path).contains("fromfile"));
  QString pw;
  ASSERT_EQ(store.readPassword(path, 0, pw), CredentialStore::Result::Ok);
  EXPECT_EQ(pw, "fromfile");
}

TEST(SiteListKeyring, WithoutSecretService) {
  if (std::getenv("DVR_APP_TEST_NO_KEYRING") != nullptr)
    GTEST_SKIP() << "this is the inner run";
  test::TempFolder home;
  EXPECT_EQ(
      test::runThisBinary("SiteListWithoutSecretService.*", {},
                          {{"DVR_APP_TEST_NO_KEYRING", "1"},
                           {"HOME", home.path()},
                           {"XDG_DATA_HOME", home.path()},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/none"}}),
      0);
}

// No session bus at all: the passwords cannot be kept, and the user is told so; they still do
// not go into the file.
TEST(SiteListWithoutSecretService, SaveReportsThePasswordsItCouldNotKeep) {
  if (std::getenv("DVR_APP_TEST_NO_KEYRING") == nullptr)
    GTEST_SKIP() << "runs without a session bus, started by SiteListKeyring";
  test::TempFolder folder;
  const QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  KeychainCredentialStore store;
  SiteEntryController c(store, path);
  c.onOpen();
  c.setValue(2, 0, "Shop");
  c.setValue(2, 4, "hunter2");
  const auto saved = c.onClose();
  EXPECT_TRUE(saved.fileSaved);
  EXPECT_FALSE(saved.ok());
  EXPECT_TRUE(saved.passwordRowsFailed.test(2));
  EXPECT_TRUE(saved.message().startsWith("The password of row 3 could not be kept in the keyring"))
      << saved.message().toStdString();
  EXPECT_FALSE(readPlain(path).contains("hunter2"));
  EXPECT_TRUE(readPlain(path).startsWith("\t\tShop\t"));
}

// Without any keyring, closing the list unchanged (a plain Select) reports nothing.
TEST(SiteListWithoutSecretService, CloseWithoutEditsSaysNothing) {
  if (std::getenv("DVR_APP_TEST_NO_KEYRING") == nullptr)
    GTEST_SKIP() << "runs without a session bus, started by SiteListKeyring";
  test::TempFolder folder;
  const QString path = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  KeychainCredentialStore store;
  {
    SiteEntryController c(store, path);
    c.onOpen();
    c.setValue(1, 0, "Depot");
    ASSERT_TRUE(c.onClose().ok());
  }
  SiteEntryController c(store, path);
  c.onOpen();
  EXPECT_EQ(c.value(1, 0), "Depot");
  const auto saved = c.onClose();
  EXPECT_TRUE(saved.ok());
  EXPECT_EQ(saved.message(), "");
}

} // namespace
} // namespace dvr
