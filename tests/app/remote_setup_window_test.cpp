// The entry / remote-setup button and the remote setup window against the real dvr-emulator:
// the admin check and its alert, the page picked by the login reply's device type, the web port
// it announced, and the emulator's setup page shown in the web view (screenshot). The web view
// runs on a real X server (Xvfb); the outer test starts this binary again under xvfb-run.

#include "app/app_test_env.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/remote_setup/remote_setup_window.h"
#include "app/site_list/credential_store.h"
#include "live/main_dialog.h"
#include "protocol/live_session.h"
#include "support/emulator_process.h"
#include "ui_Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace dvr {
namespace {

std::string screenshotDir() {
  const char *d = std::getenv("DVR_APP_SCREENSHOT_DIR");
  return d != nullptr ? d : ".";
}

RemoteSetupWindow *openSetupWindow() {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (auto *w = qobject_cast<RemoteSetupWindow *>(top); w && w->isVisible())
      return w;
  }
  return nullptr;
}

// The page's text, read from the web view.
QString pageText(QWebEngineView *view) {
  QString text;
  bool done = false;
  view->page()->toPlainText([&](const QString &t) {
    text = t;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 20000))
    return "(no text after 20 s)";
  return text;
}

class RemoteSetupOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::onRealDisplay())
      GTEST_SKIP() << "runs under Xvfb, started by RemoteSetupScreenshot";
  }
  void TearDown() override {
    while (RemoteSetupWindow *w = openSetupWindow())
      w->close();
    if (window)
      window->close();
    QTest::qWait(0);
  }

  // A live window connected to an emulator that reports `deviceType` and a web port of its own.
  void connect(int deviceType) {
    emu = std::make_unique<test::EmulatorProcess>(std::vector<std::string>{
        "--channels", "1", "--width", "176", "--height", "144", "--fps", "5", "--device-type",
        std::to_string(deviceType), "--web-port", "0"});
    ASSERT_GT(emu->port(), 0);
    window = menu.newWindow();
    dlg = window->dialog();
    dlg->setEntryFields("127.0.0.1", emu->port(), "admin", "1111");
    QTest::mouseClick(dlg->form().m_connectButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dlg->form().m_entryAndSetupButton->text() == "Remote Setup"; }, 10000));
    webPort = dlg->session().login().web_port;
    ASSERT_GT(webPort, 0);
    ASSERT_NE(webPort, 8080); // the port the emulator picked and announced
  }

  // Presses the button; answers an alert, if one comes, and returns its title and text.
  QStringList pressEntryButton() {
    QStringList alert;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        alert = {box->windowTitle(), box->text()};
        box->accept();
      }
    });
    answer.start(50);
    QTest::mouseClick(dlg->form().m_entryAndSetupButton, Qt::LeftButton);
    return alert;
  }

  // Waits for the view's page to finish loading; false when it failed or did not finish.
  static bool waitLoaded(QWebEngineView *view) {
    bool finished = false;
    bool ok = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool success) {
      finished = true;
      ok = success;
    });
    return QTest::qWaitFor([&] { return finished; }, 20000) && ok;
  }

  void screenshot(QWidget *w, const std::string &name) {
    QTest::qWait(300); // the compositor's first frame of the loaded page
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const std::string file = screenshotDir() + "/" + name;
    ASSERT_TRUE(shot.save(QString::fromStdString(file))) << file;
    std::printf("screenshot: %s\n", file.c_str());
    // The page's blue header band (#1f6feb) fills the top of the view.
    int blue = 0;
    for (int x = 10; x < shot.width() - 10; x += 10) {
      const QColor c = shot.pixelColor(x, 20);
      blue += (std::abs(c.red() - 0x1f) < 12 && std::abs(c.green() - 0x6f) < 12 &&
               std::abs(c.blue() - 0xeb) < 12)
                  ? 1
                  : 0;
    }
    EXPECT_GT(blue, (shot.width() - 20) / 10 / 2) << "the setup page is not on screen";
  }

  test::TempFolder folder;
  MemoryCredentialStore store;
  MainMenu menu{store, QString::fromStdString(folder.path()) + "/siteEntry.ndi"};
  std::unique_ptr<test::EmulatorProcess> emu;
  QPointer<MainWindow> window;
  Main_Dialog *dlg = nullptr;
  int webPort = 0;
};

TEST_F(RemoteSetupOnDisplay, OnlyAnAdminOpensTheSetupPage) {
  ASSERT_NO_FATAL_FAILURE(connect(199));
  for (const char *refused : {" admin", "admin ", "guest"}) {
    dlg->form().m_textField_ID->setText(refused);
    EXPECT_EQ(pressEntryButton(),
              QStringList({"Remote Setup - Unauthorized ID", "Please log in as an admin."}))
        << refused;
    EXPECT_EQ(openSetupWindow(), nullptr) << refused;
  }
  dlg->form().m_textField_ID->setText("ADMIN");
  EXPECT_EQ(pressEntryButton(), QStringList());
  RemoteSetupWindow *w = openSetupWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
}

TEST_F(RemoteSetupOnDisplay, DeviceType199LoadsTheClientPage) {
  ASSERT_NO_FATAL_FAILURE(connect(199));
  dlg->form().m_textField_IPDNS->setText("my recorder"); // the name: the field as it stands
  EXPECT_EQ(pressEntryButton(), QStringList());
  RemoteSetupWindow *w = openSetupWindow();
  ASSERT_NE(w, nullptr);
  const QString expected = QString("http://127.0.0.1:%1/index.html?client").arg(webPort);
  EXPECT_EQ(w->pageUrl().toString(), expected);
  EXPECT_EQ(w->windowTitle(), QString("Remote Setup - my recorder:%1").arg(webPort));
  ASSERT_TRUE(waitLoaded(w->remoteSetupView()));
  EXPECT_EQ(w->remoteSetupView()->title(), "DVR Web Setup");
  EXPECT_TRUE(pageText(w->remoteSetupView()).contains("/index.html"));
  screenshot(w, "remote-setup-199.png");
}

TEST_F(RemoteSetupOnDisplay, DeviceType200LoadsTheWebSetupCgi) {
  ASSERT_NO_FATAL_FAILURE(connect(200));
  EXPECT_EQ(pressEntryButton(), QStringList());
  RemoteSetupWindow *w = openSetupWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->pageUrl().toString(),
            QString("http://127.0.0.1:%1/cgi-bin/websetup.cgi").arg(webPort));
  EXPECT_EQ(w->windowTitle(), QString("Remote Setup - 127.0.0.1:%1").arg(webPort));
  ASSERT_TRUE(waitLoaded(w->remoteSetupView()));
  const QString text = pageText(w->remoteSetupView());
  EXPECT_TRUE(text.contains("/cgi-bin/websetup.cgi")) << text.toStdString();
  EXPECT_TRUE(text.contains("200")) << text.toStdString(); // the device type it reported
  screenshot(w, "remote-setup-200.png");
}

TEST_F(RemoteSetupOnDisplay, AddressThatIsNoHostShowsAnErrorAndLoadsNothing) {
  RemoteSetupWindow *w =
      menu.remoteSetup().OpenRemoteSetupDevType(1, "127.0.0.1/evil?", 8080, "127.0.0.1/evil?");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->pageUrl().isValid());
  ASSERT_TRUE(waitLoaded(w->remoteSetupView()));
  EXPECT_NE(w->remoteSetupView()->url().scheme(), "http");
  EXPECT_TRUE(pageText(w->remoteSetupView()).contains("does not form a valid page address"));
  EXPECT_EQ(w->windowTitle(), "Remote Setup - 127.0.0.1/evil?:8080");
}

// Starts this binary again under xvfb-run for the tests above.
TEST(RemoteSetupScreenshot, SetupPagesUnderXvfb) {
  if (test::onRealDisplay())
    GTEST_SKIP() << "this is the child run";
  ASSERT_EQ(::access("/usr/bin/xvfb-run", X_OK), 0) << "xvfb-run is not installed";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = std::getenv("DVR_APP_SCREENSHOT_DIR") ? screenshotDir() : cwd;
  EXPECT_EQ(test::runThisBinary("RemoteSetupOnDisplay.*",
                                {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24"},
                                {{"DVR_APP_TEST_ON_DISPLAY", "1"},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"DVR_APP_SCREENSHOT_DIR", dir}}),
            0);
}

} // namespace
} // namespace dvr
