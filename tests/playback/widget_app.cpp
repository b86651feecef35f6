#include "playback/widget_app.h"

#include "support/private_settings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace dvr::test {

bool onRealDisplay() { return std::getenv("DVR_PLAYBACK_TEST_ON_DISPLAY") != nullptr; }

namespace {

// The calendars and the playback window are widgets: one QApplication on the main thread for the
// whole run, offscreen; the screenshot test runs this binary again under Xvfb.
class WidgetEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!onRealDisplay())
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override { m_app.reset(); }

private:
  int m_argc = 1;
  char m_name[16] = "playback_tests";
  char *m_argv[2] = {m_name, nullptr};
  PrivateSettings m_settings; // before the application, which reads the settings
  std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const kWidgets =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment); // gtest owns it

} // namespace
} // namespace dvr::test
