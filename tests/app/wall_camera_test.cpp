// A wall mixing a recorder's channel with a standard camera, offscreen: the emulator and
// GStreamer's RTSP server (a one-colour stream) side by side, each cell told apart by what its
// picture shows; the camera list keeps no password in its file; camera cells come back with a
// named wall, and say so when their camera is removed or refuses.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_file_codec.h"
#include "app/wall/camera_catalog.h"
#include "app/wall/camera_dialog.h"
#include "app/wall/recorder_panel.h"
#include "app/wall/wall_view.h"
#include "app/wall/wall_window.h"
#include "camera/camera_sound.h"
#include "camera/rtsp_test_server.h"
#include "connections/camera_hub.h"
#include "live/emulator_tint.h"
#include "live/sound_controls.h"
#include "live/video_ci_view.h"
#include "protocol/settings.h"
#include "support/emulator_process.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace dvr {
namespace {

using test::EmulatorProcess;

// The camera's colour: a strong orange, far from every emulator tint's grey-ish picture.
constexpr QRgb kCameraColour = qRgb(0xe0, 0x60, 0x10);
const char *const kCameraMount = "/door=solid:160x120@10@e06010:h264";

// Whether most of the middle of `shot` is near `colour` (the encoder and the conversion move it
// by a few steps).
bool mostlyColour(const QImage &shot, QRgb colour) {
  if (shot.isNull())
    return false;
  int near = 0;
  int all = 0;
  for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 2) {
    for (int x = shot.width() / 4; x < shot.width() * 3 / 4; x += 2) {
      const QRgb p = shot.pixel(x, y);
      ++all;
      near += std::abs(qRed(p) - qRed(colour)) < 40 && std::abs(qGreen(p) - qGreen(colour)) < 40 &&
                      std::abs(qBlue(p) - qBlue(colour)) < 40
                  ? 1
                  : 0;
    }
  }
  return all > 0 && near * 10 >= all * 9;
}

class WallCameraTest : public ::testing::Test {
protected:
  void SetUp() override {
    emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{
        "--channels", "4", "--width", "64", "--height", "48", "--fps", "10", "--name", "ALPHA"});
    ASSERT_TRUE(emulator->running());
    key = RecorderKey{"127.0.0.1", emulator->port(), "admin"};
    site::SiteTable table;
    table[0][0] = "Alpha";
    table[1][0] = key.address;
    table[2][0] = QString::number(key.port);
    table[3][0] = key.id;
    QByteArray bytes = site::plainText(table);
    site::scramble(bytes, settings().siteKey);
    QFile f(siteFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(store.writePassword(siteFile, 0, "1111"), CredentialStore::Result::Ok);
    ASSERT_TRUE(camera.start({"--mount", kCameraMount, "--auth", "viewer:s3cret"}))
        << "GStreamer's RTSP server did not start";
  }
  void TearDown() override {
    for (QPointer<WallWindow> &w : walls) {
      if (w)
        w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  WallWindow &newWall(MainMenu &m, const QString &name = {}) {
    WallWindow *w = m.newWall(name);
    walls.push_back(w);
    return *w;
  }
  static bool showsPicture(const WallView &view, int cell) {
    return QTest::qWaitFor([&] { return !view.tile(cell)->showingLogo(); }, 30000);
  }
  // The camera typed as a user would: the credentials in the URL.
  TypedCamera typedDoor() const {
    TypedCamera t;
    t.name = "Door";
    t.url = QString::fromStdString(
        "rtsp://viewer:s3cret@127.0.0.1:" + std::to_string(camera.port()) + "/door");
    return t;
  }

  test::TempFolder folder;
  QString siteFile = QString::fromStdString(folder.path()) + "/siteEntry.ndi";
  MemoryCredentialStore store;
  std::unique_ptr<EmulatorProcess> emulator;
  test::RtspTestServer camera;
  RecorderKey key;
  MainMenu menu{store, siteFile};
  std::vector<QPointer<WallWindow>> walls;
};

TEST_F(WallCameraTest, ARecorderChannelAndACameraSideBySideEachShowItsOwnPicture) {
  WallWindow &w = newWall(menu);
  QString id;
  ASSERT_TRUE(w.addCamera(typedDoor(), &id).ok());
  EXPECT_EQ(id, "door");
  ASSERT_NE(w.panel().cameraItem(id), nullptr) << "the panel lists the camera";
  // Dragged from the panel, the camera row carries its id and nothing else.
  const std::unique_ptr<QMimeData> drag(w.panel().dragData(w.panel().cameraItem(id)));
  ASSERT_NE(drag, nullptr);
  EXPECT_FALSE(drag->hasFormat(WallView::kSourceMime));
  EXPECT_EQ(WallView::decodeCamera(drag->data(WallView::kCameraMime)), id);
  EXPECT_EQ(WallView::decodeCamera(QByteArray("bad\nid")), std::nullopt);

  // The list keeps the URL and user, the keyring the password; the file never sees it.
  const camera::CameraEntry kept = *menu.cameras().list().find(id);
  EXPECT_EQ(kept.user, "viewer");
  EXPECT_EQ(kept.url.toStdString(), "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/door");
  QFile file(menu.cameras().list().filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_FALSE(bytes.contains("s3cret")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("\"door\""));
  QString password;
  ASSERT_EQ(
      store.readSecret(menu.cameras().list().filePath(), CameraCatalog::keyringKey(id), password),
      CredentialStore::Result::Ok);
  EXPECT_EQ(password, "s3cret");

  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 1));
  ASSERT_TRUE(view.dropSource(0, key, 3));
  ASSERT_TRUE(view.dropCamera(1, id));
  ASSERT_TRUE(showsPicture(view, 0));
  ASSERT_TRUE(showsPicture(view, 1)) << view.cellLine(1).toStdString();
  // The recorder's cell shows its channel's tint, the camera's its colour.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.tile(1)->fullPicture().isNull(); }, 10000));
  const QImage recorderShot = view.tile(0)->fullPicture();
  EXPECT_EQ(test::channelOfTint(recorderShot,
                                QRect(0, 0, recorderShot.width(), recorderShot.height() / 2)),
            3);
  EXPECT_FALSE(mostlyColour(recorderShot, kCameraColour));
  const QImage cameraShot = view.tile(1)->fullPicture();
  EXPECT_EQ(cameraShot.size(), QSize(160, 120));
  EXPECT_TRUE(mostlyColour(cameraShot, kCameraColour));
  EXPECT_TRUE(view.cellLine(1).isEmpty()) << view.cellLine(1).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.panel().cameraState(id) == "streaming"; }, 5000))
      << w.panel().cameraState(id).toStdString();
  EXPECT_EQ(view.cellSession(1), nullptr) << "no recorder behind a camera cell: no PTZ";
  // The tile menu's playback is a recorder's only.
  const auto playBackOf = [&](int cell) {
    for (QAction *a : view.tile(cell)->findChildren<QAction *>()) {
      if (a->text() == "Play Back From 30 s Ago")
        return a;
    }
    return static_cast<QAction *>(nullptr);
  };
  ASSERT_NE(playBackOf(0), nullptr);
  ASSERT_NE(playBackOf(1), nullptr);
  EXPECT_TRUE(playBackOf(0)->isEnabled());
  EXPECT_FALSE(playBackOf(1)->isEnabled());
  EXPECT_EQ(view.cellCamera(1), id);

  // Swapped, each picture moves with its source.
  ASSERT_TRUE(view.swapCells(0, 1));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return mostlyColour(view.tile(0)->fullPicture(), kCameraColour) &&
               !view.tile(1)->showingLogo() &&
               !mostlyColour(view.tile(1)->fullPicture(), kCameraColour);
      },
      30000));
  EXPECT_EQ(CameraHub::process().sharedCameras(), std::vector<std::string>{id.toStdString()});

  // Saved and opened again in another run: the camera cell comes back and streams.
  ASSERT_TRUE(w.saveAs("Entrance").ok());
  w.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(CameraHub::process().sharedCameras().empty()) << "the last cell let go";
  MainMenu again{store, siteFile};
  WallWindow &reopened = newWall(again, "Entrance");
  EXPECT_EQ(reopened.view().cellCamera(0), id);
  ASSERT_TRUE(showsPicture(reopened.view(), 0)) << reopened.view().cellLine(0).toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return mostlyColour(reopened.view().tile(0)->fullPicture(), kCameraColour); }, 10000));

  // Removed, the camera leaves its cell saying so, and its password leaves the keyring.
  ASSERT_TRUE(reopened.removeCamera(id).ok());
  EXPECT_EQ(reopened.view().cellLine(0), "camera removed");
  EXPECT_EQ(reopened.panel().cameraItem(id), nullptr);
  EXPECT_EQ(
      store.readSecret(again.cameras().list().filePath(), CameraCatalog::keyringKey(id), password),
      CredentialStore::Result::NotFound);
}

TEST_F(WallCameraTest, ARefusingCameraSaysSoInItsCellAndTheDialogsTestTellsTheAnswer) {
  WallWindow &w = newWall(menu);
  TypedCamera wrong = typedDoor();
  wrong.url = QString::fromStdString("rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/door");
  wrong.user = "viewer";
  wrong.password = "wrong";
  QString id;
  ASSERT_TRUE(w.addCamera(wrong, &id).ok());
  ASSERT_TRUE(w.view().dropCamera(0, id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.view().cellLine(0) == "401 Unauthorized"; }, 30000))
      << w.view().cellLine(0).toStdString();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w.panel().cameraState(id) == "401 Unauthorized"; }, 5000));

  // Given the right password, the cell streams.
  TypedCamera right = wrong;
  right.password = "s3cret";
  ASSERT_TRUE(w.editCamera(id, right).ok());
  ASSERT_TRUE(showsPicture(w.view(), 0)) << w.view().cellLine(0).toStdString();

  // The dialog's Test: the stream's figures and picture, or the server's answer.
  struct Case {
    QString password;
    QString path;
    QString line;
    bool picture;
  };
  for (const Case &c : {Case{"s3cret", "/door", "h264 160x120", true},
                        Case{"nope", "/door", "401 Unauthorized", false},
                        Case{"s3cret", "/nothere", "404 Not Found", false}}) {
    CameraDialog dialog(&w);
    dialog.nameField().setText("Door");
    dialog.urlField().setText(QString::fromStdString(camera.url(c.path.toStdString())));
    dialog.userField().setText("viewer");
    dialog.passwordField().setText(c.password);
    dialog.startTest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.testRunning(); }, 30000))
        << c.path.toStdString();
    // A stream's line goes on with its frame rate, as the server announced it.
    EXPECT_TRUE(dialog.testLine().startsWith(c.line)) << dialog.testLine().toStdString();
    EXPECT_EQ(!dialog.testPicture().isNull(), c.picture) << c.line.toStdString();
    if (c.picture) {
      EXPECT_TRUE(mostlyColour(dialog.testPicture(), kCameraColour));
    }
  }
}

// The Wall menu's Add, Edit and Remove Camera, answered as a user would: each dialog that comes up
// is filled in and accepted.
TEST_F(WallCameraTest, TheWallMenusCameraEntriesAddEditAndRemove) {
  WallWindow &w = newWall(menu);
  const auto entry = [&](const QString &text) {
    for (QAction *a : w.wallMenu().actions()) {
      if (a->text() == text)
        return a;
    }
    return static_cast<QAction *>(nullptr);
  };
  ASSERT_NE(entry("Add Camera..."), nullptr);
  ASSERT_NE(entry("Edit Camera..."), nullptr);
  ASSERT_NE(entry("Remove Camera..."), nullptr);

  // What each modal dialog gets: the camera dialog `fill`, a list its first item, a question Yes.
  std::function<void(CameraDialog &)> fill;
  QStringList seen;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *dialog = qobject_cast<CameraDialog *>(modal)) {
      seen << dialog->windowTitle();
      fill(*dialog);
      dialog->accept();
    } else if (auto *pick = qobject_cast<QInputDialog *>(modal)) {
      seen << pick->windowTitle();
      pick->accept();
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      seen << box->windowTitle();
      box->button(QMessageBox::Yes)->click();
    }
  });
  answer.start(50);

  fill = [&](CameraDialog &d) {
    d.nameField().setText("Porch");
    d.urlField().setText(typedDoor().url);
  };
  entry("Add Camera...")->trigger();
  ASSERT_EQ(menu.cameras().list().cameras().size(), 1u) << seen.join(", ").toStdString();
  const camera::CameraEntry added = menu.cameras().list().cameras()[0];
  EXPECT_EQ(added.name, "Porch");
  EXPECT_EQ(added.user, "viewer");
  EXPECT_NE(w.panel().cameraItem(added.id), nullptr);

  fill = [&](CameraDialog &d) {
    EXPECT_EQ(d.nameField().text(), "Porch");
    EXPECT_TRUE(d.passwordField().text().isEmpty()) << "the password is never shown";
    d.nameField().setText("Back porch");
    d.transportField().setCurrentIndex(1);
  };
  entry("Edit Camera...")->trigger();
  const camera::CameraEntry edited = *menu.cameras().list().find(added.id);
  EXPECT_EQ(edited.name, "Back porch");
  EXPECT_EQ(edited.transport, camera::CameraTransport::Udp);
  EXPECT_EQ(QString::fromStdString(menu.cameras().config(added.id)->password), "s3cret")
      << "an edit with an empty password keeps the kept one";

  // The side panel's context menu on the camera's row offers the same entries.
  QStringList offered;
  QTimer popup;
  QObject::connect(&popup, &QTimer::timeout, [&] {
    if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
      for (QAction *a : m->actions())
        offered << a->text();
      m->close();
    }
  });
  popup.start(50);
  QTreeWidgetItem *row = w.panel().cameraItem(added.id);
  ASSERT_NE(row, nullptr);
  const QPoint at = w.panel().visualItemRect(row).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.panel().viewport()->mapToGlobal(at));
  QApplication::sendEvent(w.panel().viewport(), &event);
  popup.stop();
  EXPECT_EQ(offered, (QStringList{"Add Camera...", "Edit Camera...", "Remove Camera"}));

  entry("Remove Camera...")->trigger();
  EXPECT_TRUE(menu.cameras().list().cameras().empty()) << seen.join(", ").toStdString();
  EXPECT_EQ(w.panel().cameraItem(added.id), nullptr);
  EXPECT_EQ(seen, (QStringList{"Add Camera", "Edit Camera", "Edit Camera", "Remove Camera",
                               "Remove Camera"}));
}

// The wall's speaker plays a camera cell's sound: decoded while the cell is selected and the sound
// is on, not once another cell is selected.
TEST_F(WallCameraTest, TheSpeakerPlaysTheSelectedCamerasSound) {
  QSettings().remove("wallSound");
  test::RtspTestServer voiced;
  ASSERT_TRUE(voiced.start({"--mount", "/voice=live:160x120@10:h264+pcmu@700"}));
  WallWindow &w = newWall(menu);
  TypedCamera t;
  t.name = "Voice";
  t.url = QString::fromStdString("rtsp://127.0.0.1:" + std::to_string(voiced.port()) + "/voice");
  QString id;
  ASSERT_TRUE(w.addCamera(t, &id).ok());
  WallView &view = w.view();
  view.setLayout(*wall::WallLayout::grid(2, 1));
  ASSERT_TRUE(view.dropCamera(0, id));
  ASSERT_TRUE(view.dropSource(1, key, 0));
  ASSERT_TRUE(showsPicture(view, 0)) << view.cellLine(0).toStdString();
  view.select(0);
  QPushButton &button = w.sound().button();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.isEnabled(); }, 10000))
      << button.toolTip().toStdString();
  EXPECT_EQ(button.toolTip(), "Sound of the selected camera");
  const SoundTarget target = view.selectedSound();
  ASSERT_NE(target.camera, nullptr);
  EXPECT_EQ(target.camera->decodedSamples(), 0u) << "nobody listens yet";

  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return target.camera->decodedSamples() > 4000; }, 10000))
      << "half a second of the camera's sound";
  // The recorder's cell (no sound there): the camera's sound stops.
  view.select(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !button.isEnabled(); }, 5000));
  const uint64_t after = target.camera->decodedSamples();
  QTest::qWait(600);
  EXPECT_EQ(target.camera->decodedSamples(), after) << "nothing decoded for nobody";
  QSettings().remove("wallSound");
}

} // namespace
} // namespace dvr
