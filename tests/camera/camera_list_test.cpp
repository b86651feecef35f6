// The cameras file: its codec (bad files keep their good cameras and say what was left out) and
// the store that writes it whole.
#include "camera/camera_list.h"
#include "camera/camera_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dvr::camera {
namespace {

CameraEntry door() {
  return {"door-2", "Door 2", "rtsp://10.0.0.9:554/stream1", "viewer", CameraTransport::Tcp};
}
// Differs from door() where the codec could slip: a bracketed IPv6 host, a query, an empty user
// and the other transport.
CameraEntry yard() {
  return {"yard", "Yard", "rtsp://[fe80::1]/live?ch=1", "", CameraTransport::Udp};
}

TEST(CameraList, EncodedCamerasReadBackTheSameAndWholly) {
  const std::vector<CameraEntry> cameras = {door(), yard()};
  const DecodedCameras decoded = decodeCameras(encodeCameras(cameras));
  EXPECT_TRUE(decoded.problems.isEmpty()) << decoded.problems.join("; ").toStdString();
  // Comparing the vectors checks the order of the cameras as well as their fields.
  EXPECT_EQ(decoded.cameras, cameras);
}

// One damaged file and what must survive it. A row can keep cameras and still expect a problem,
// because decoding reports what it drops without giving up the rest.
struct BadFile {
  const char *what;
  const char *json;
  std::vector<QString> keptIds; // the good cameras that stay
  const char *problem;          // a fragment of the problem line
};

class CameraListBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(CameraListBadFile, KeepsTheGoodCamerasAndSaysWhatWasLeftOut) {
  const BadFile &c = GetParam();
  const DecodedCameras decoded = decodeCameras(QByteArray(c.json));
  std::vector<QString> ids;
  for (const CameraEntry &e : decoded.cameras)
    ids.push_back(e.id);
  EXPECT_EQ(ids, c.keptIds) << c.what;
  // Fatal, so a file that was accepted without complaint ends the case here, before its problem
  // text is searched.
  ASSERT_FALSE(decoded.problems.isEmpty()) << c.what;
  EXPECT_TRUE(decoded.problems.join("\n").contains(c.problem))
      << c.what << ": " << decoded.problems.join("; ").toStdString();
  // Whatever is kept must pass the entry check by itself, and its URL must be free of the password
  // that the last two rows plant.
  for (const CameraEntry &e : decoded.cameras) {
    EXPECT_FALSE(e.url.contains("secret")) << c.what;
    EXPECT_TRUE(cameraEntryProblem(e).isEmpty()) << c.what;
  }
}

// A macro and not a constant, because adjacent string literals are joined at compile time and the
// rows splice this entry between raw literals.
#define GOOD R"({"id": "good", "name": "Good", "url": "rtsp://10.0.0.1/a"})"
// The first three rows fail as whole files and keep nothing. The others lose a single entry or
// field: of the twice-used id the first camera stays, and the last two rows keep their camera
// while the password or the credentials are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraListBadFile,
    ::testing::Values(
        BadFile{"not JSON", "{\"version\": 1, \"cameras\": [", {}, "not a cameras file"},
        BadFile{"no version", R"({"cameras": [)" GOOD "]}", {}, "no version"},
        BadFile{"no list", R"({"version": 1, "cameras": 3})", {}, "no list of cameras"},
        BadFile{"newer version read for what it knows",
                R"({"version": 7, "cameras": [)" GOOD "]}",
                {"good"},
                "newer"},
        BadFile{"an entry that is no object",
                R"({"version": 1, "cameras": [5, )" GOOD "]}",
                {"good"},
                "not an object"},
        BadFile{"a number for a name",
                R"({"version": 1, "cameras": [{"id": "x", "name": 3, "url": "rtsp://h/"}, )" GOOD
                "]}",
                {"good"},
                "not a text"},
        BadFile{
            "an id with a slash",
            R"({"version": 1, "cameras": [{"id": "a/b", "name": "A", "url": "rtsp://h/"}, )" GOOD
            "]}",
            {"good"},
            "camera id"},
        BadFile{"an http URL",
                R"({"version": 1, "cameras": [{"id": "h", "name": "H", "url": "http://h/"}, )" GOOD
                "]}",
                {"good"},
                "camera 1"},
        BadFile{"an unknown transport",
                R"({"version": 1, "cameras": [{"id": "t", "name": "T", "url": "rtsp://h/",
                    "transport": "sctp"}, )" GOOD "]}",
                {"good"},
                "transport"},
        BadFile{"a twice-used id",
                R"({"version": 1, "cameras": [)" GOOD ", " GOOD "]}",
                {"good"},
                "earlier camera"},
        BadFile{
            "a name too long",
            R"({"version": 1, "cameras": [{"id": "l", "name": "01234567890123456789012345678901234567890123456789012345678901234", "url": "rtsp://h/"}, )" GOOD
            "]}",
            {"good"},
            "name"},
        BadFile{"a password written by hand is not used",
                R"({"version": 1, "cameras": [{"id": "p", "name": "P", "url": "rtsp://h/",
                    "password": "secret"}]})",
                {"p"},
                "password in the file"},
        BadFile{"credentials in the URL are dropped",
                R"({"version": 1, "cameras": [{"id": "u", "name": "U",
                    "url": "rtsp://bob:secret@h/x"}]})",
                {"u"},
                "credentials in the url"}));
#undef GOOD

TEST(CameraList, NoMoreThanTheCapIsRead) {
  QByteArray json = R"({"version": 1, "cameras": [)";
  // Three entries beyond the cap, each valid and with its own id, so the cap is the one reason to
  // leave any out.
  for (int i = 0; i < kMaxCameras + 3; ++i) {
    // arg() fills the lowest-numbered marker wherever it occurs: the first call puts in the
    // separator, empty before the first entry, and the second replaces all three %2 with the
    // index.
    json += QStringLiteral(R"(%1{"id": "c%2", "name": "C %2", "url": "rtsp://h/%2"})")
                .arg(i == 0 ? "" : ", ")
                .arg(i)
                .toUtf8();
  }
  json += "]}";
  const DecodedCameras decoded = decodeCameras(json);
  EXPECT_EQ(static_cast<int>(decoded.cameras.size()), kMaxCameras);
  EXPECT_TRUE(decoded.problems.join("\n").contains("the rest left out"));
}

// Letters are lowered and a run of other characters becomes one hyphen, with none left at the end.
// A taken id gets the first free number from 2 on, and a name with nothing usable falls back to
// "camera". A name of 500 characters must still give an id that passes the check.
TEST(CameraList, NewIdsComeFromTheNameAndNeverRepeat) {
  EXPECT_EQ(newCameraId("Door 2", {}), "door-2");
  EXPECT_EQ(newCameraId("Door 2", {"door-2"}), "door-2-2");
  EXPECT_EQ(newCameraId("Door 2", {"door-2", "door-2-2"}), "door-2-3");
  EXPECT_EQ(newCameraId("  ***  ", {}), "camera");
  EXPECT_EQ(newCameraId("Hall / East!", {}), "hall-east");
  EXPECT_TRUE(cameraIdProblem(newCameraId(QString(500, 'x'), {})).isEmpty());
}

class CameraStoreTest : public ::testing::Test {
protected:
  // Declared before `path`, whose initialiser uses it. The "data" folder does not exist yet, so
  // the first write has to create it.
  QTemporaryDir dir;
  QString path = dir.filePath("data/cameras.json");
};

TEST_F(CameraStoreTest, ChangesAreWrittenAndReadBack) {
  CameraStore store(path);
  EXPECT_TRUE(store.load().isEmpty()) << "no file is no cameras";
  QString first;
  QString second;
  ASSERT_TRUE(store.add(door(), &first).ok());
  // The same entry again, with the same id inside: the store hands out a free id and reports it
  // through the pointer.
  ASSERT_TRUE(store.add(door(), &second).ok());
  EXPECT_EQ(first, "door-2");
  EXPECT_EQ(second, "door-2-2");
  // A copy is edited, and its unchanged id tells update() which camera to replace.
  CameraEntry changed = *store.find(second);
  changed.name = "Back door";
  changed.transport = CameraTransport::Udp;
  ASSERT_TRUE(store.update(changed).ok());
  ASSERT_TRUE(store.remove(first).ok());

  // A second store on the same path knows just what reached the disk.
  CameraStore again(path);
  EXPECT_TRUE(again.load().isEmpty());
  ASSERT_EQ(again.cameras().size(), 1u);
  EXPECT_EQ(again.cameras()[0], changed);
  EXPECT_FALSE(again.remove("no-such").ok());
  CameraEntry withCredentials = door();
  withCredentials.url = "rtsp://bob:pw@10.0.0.9/";
  EXPECT_FALSE(again.add(withCredentials).ok()) << "a URL with a password is never stored";
}

TEST_F(CameraStoreTest, AFileNotReadWholeIsKeptAsideBeforeTheFirstChange) {
  // The file is written here without the store, so its folder has to be made by hand.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray original =
      R"({"version": 1, "cameras": [{"id": "x", "name": "X", "url": "ftp://h/"},
          {"id": "good", "name": "Good", "url": "rtsp://10.0.0.1/a"}]})";
  {
    // The inner block closes the file, which flushes it before the store reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(original);
  }
  CameraStore store(path);
  // One problem, for the ftp entry; the good camera is loaded.
  EXPECT_EQ(store.load().size(), 1);
  ASSERT_EQ(store.cameras().size(), 1u);
  ASSERT_TRUE(store.add(yard()).ok());
  // Saving writes the cameras the store holds, which would lose the ftp entry, so the backup must
  // equal the old file byte for byte.
  QFile backup(store.backupPath());
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), original);
  CameraStore again(path);
  // The rewritten file holds the good camera and the added one, so nothing is left to complain
  // about.
  EXPECT_TRUE(again.load().isEmpty());
  EXPECT_EQ(again.cameras().size(), 2u);
}

} // namespace
} // namespace dvr::camera
