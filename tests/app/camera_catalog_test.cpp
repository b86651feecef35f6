// The camera list with its passwords: the file keeps the URL and the user, the keyring the
// password, whichever way the user typed them.
#include "app/site_list/credential_store.h"
#include "app/wall/camera_catalog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dvr {
namespace {

TypedCamera typed(const char *name, const char *url, const char *user, const char *password) {
  TypedCamera t;
  t.name = name;
  t.url = url;
  t.user = user;
  t.password = password;
  return t;
}

class CameraCatalogTest : public ::testing::Test {
protected:
  QString fileText() const {
    QFile f(list.filePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QString kept(const QString &id) {
    QString password;
    return keyring.readSecret(list.filePath(), CameraCatalog::keyringKey(id), password) ==
                   CredentialStore::Result::Ok
               ? password
               : QStringLiteral("<none>");
  }

  QTemporaryDir dir;
  camera::CameraStore list{dir.filePath("cameras.json")};
  MemoryCredentialStore keyring;
  CameraCatalog catalog{list, keyring};
};

TEST_F(CameraCatalogTest, PasswordsGoToTheKeyringHoweverTheyWereTyped) {
  struct Case {
    const char *what;
    TypedCamera typed;
    QString user;     // kept in the file
    QString password; // kept in the keyring
  };
  const Case cases[] = {
      {"in the URL", typed("Door", "rtsp://bob:pa%3Ass@10.0.0.9/s1", "", ""), "bob", "pa:ss"},
      {"in the fields", typed("Yard", "rtsp://10.0.0.8/s1", "eve", "hunter2"), "eve", "hunter2"},
      {"both: the fields win", typed("Gate", "rtsp://bob:old@10.0.0.7/s1", "eve", "new"), "eve",
       "new"},
      {"none", typed("Hall", "rtsp://10.0.0.6/s1", "", ""), "", "<none>"},
  };
  for (const Case &c : cases) {
    QString id;
    ASSERT_TRUE(catalog.add(c.typed, &id).ok()) << c.what;
    const camera::CameraEntry entry = *list.find(id);
    EXPECT_EQ(entry.user, c.user) << c.what;
    EXPECT_FALSE(entry.url.contains('@')) << c.what << ": " << entry.url.toStdString();
    EXPECT_EQ(kept(id), c.password) << c.what;
    const camera::CameraConfig config = *catalog.config(id);
    EXPECT_EQ(QString::fromStdString(config.password), c.password == "<none>" ? "" : c.password);
  }
  const QString text = fileText();
  for (const char *secret : {"pa:ss", "pa%3Ass", "hunter2", "old", "\"new\""})
    EXPECT_FALSE(text.contains(secret)) << secret << " in " << text.toStdString();
}

TEST_F(CameraCatalogTest, AnEditWithoutAPasswordKeepsItAndARemovalTakesItAway) {
  QString id;
  ASSERT_TRUE(catalog.add(typed("Door", "rtsp://10.0.0.9/s1", "bob", "first"), &id).ok());
  ASSERT_TRUE(catalog.edit(id, typed("Front door", "rtsp://10.0.0.9/s2", "bob", "")).ok());
  EXPECT_EQ(kept(id), "first");
  EXPECT_EQ(list.find(id)->name, "Front door");
  EXPECT_EQ(list.find(id)->id, id) << "the id stays: walls name it";
  ASSERT_TRUE(catalog.edit(id, typed("Front door", "rtsp://10.0.0.9/s2", "bob", "second")).ok());
  EXPECT_EQ(kept(id), "second");
  EXPECT_FALSE(catalog.add(typed("Bad", "http://10.0.0.9/", "", "x")).ok());
  EXPECT_FALSE(catalog.add(typed("", "rtsp://10.0.0.9/", "", "")).ok()) << "a camera has a name";
  ASSERT_TRUE(catalog.remove(id).ok());
  EXPECT_EQ(kept(id), "<none>");
  EXPECT_FALSE(catalog.config(id).has_value());
  EXPECT_EQ(keyring.size(), 0u);
}

} // namespace
} // namespace dvr
