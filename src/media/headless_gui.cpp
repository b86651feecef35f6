/*
 * Defaults QT_QPA_PLATFORM before building the QGuiApplication, whose constructor reads it; an
 * empty value counts as unset.
 */
#include "media/headless_gui.h"

namespace dvr {

std::unique_ptr<QGuiApplication> makeHeadlessGuiApplication(int &argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace dvr
