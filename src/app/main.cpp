// dvr-client: the desktop client. Opens one live window (or, with --playback, one playback
// window); the menu opens more. The program ends with its last window.

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/quit_signals.h"
#include "app/start_options.h"
#include "app/stats_file_writer.h"
#include "app/wall/wall_stats_writer.h"
#include "app/wall/wall_window.h"
#include "live/main_dialog.h"
#include "media/build_info.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/dvr_log.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The password never goes on the command line, where other users could read it.
std::optional<std::string> startPassword() {
  if (const char *env = std::getenv("DVR_PASSWORD"))
    return std::string(env);
  if (::isatty(STDIN_FILENO))
    return std::nullopt;
  std::string line;
  if (!std::getline(std::cin, line))
    return std::nullopt;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

} // namespace

int main(int argc, char **argv) {
  // A recorder that closes while we write must give EPIPE, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Answered before Qt starts: they need no display.
  switch (dvr::earlyRequest(argc, argv)) {
  case dvr::EarlyRequest::Version:
    std::fputs(dvr::versionText("dvr-client").c_str(), stdout);
    return 0;
  case dvr::EarlyRequest::Help:
    std::fputs(dvr::startOptionsHelp(), stdout);
    return 0;
  case dvr::EarlyRequest::None:
    break;
  }

  // The setup page's web view shares OpenGL contexts with the tiles; Chromium will not start as
  // root with its sandbox on.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Takes Qt's own options (-platform, -qwindowgeometry, -style, ...) out of argv.
  QApplication app(argc, argv);
  QApplication::setApplicationName("dvr-client");
  QApplication::setApplicationVersion(dvr::programVersion());
  QApplication::setDesktopFileName("org.dvrclient.DvrClient");

  dvr::StartOptions options;
  std::string error;
  if (!dvr::parseStartOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "dvr-client: %s\n\n%s", error.c_str(), dvr::startOptionsHelp());
    return 2;
  }
  if (options.address || options.port || options.id)
    options.password = startPassword();
  QObject::connect(&app, &QApplication::aboutToQuit, [] { dvr::dvr_log("Terminate"); });
  dvr::closeWindowsOnQuitSignals();

  dvr::MainMenu menu;
  // A line that describes the first window opens that window alone; otherwise the windows of
  // the last run come back, unless asked not to.
  if (!options.describesWindow() && !options.noRestore && menu.restoreWindows() > 0)
    return app.exec();
  if (options.wall) {
    dvr::WallWindow *wall = menu.newWall(QString::fromStdString(*options.wall));
    if (wall == nullptr) {
      std::fprintf(stderr, "dvr-client: no saved wall is named \"%s\"\n", options.wall->c_str());
      return 2;
    }
    wall->placeOnScreen(options.screen, options.fullscreen);
    std::unique_ptr<dvr::WallStatsWriter> wallStats;
    if (options.statsFile)
      wallStats = std::make_unique<dvr::WallStatsWriter>(
          wall->view(), QString::fromStdString(*options.statsFile), options.statsInterval,
          options.statsWarmup);
    return app.exec();
  }
  dvr::VideoDialog *dlg = options.playback
                              ? static_cast<dvr::VideoDialog *>(menu.search()->dialog())
                              : menu.newWindow()->dialog();
  dlg->setEntryFields(options.address, options.port, options.id, options.password);
  if (options.layout != 16)
    dlg->setSplitMode(options.layout, 0, 0);
  if (options.tourSeconds > 0 && !options.playback) // a tour pages live video
    dlg->setTour(options.tourSeconds);
  if (options.fullscreen)
    dlg->setVideoFullScreen(true);
  if (options.connect)
    QTimer::singleShot(0, dlg, [dlg] { dlg->connectButtonPressed(); });
  std::unique_ptr<dvr::StatsFileWriter> stats;
  if (options.statsFile)
    stats = std::make_unique<dvr::StatsFileWriter>(*dlg, QString::fromStdString(*options.statsFile),
                                                   options.statsInterval, options.statsWarmup);
  return app.exec();
}
