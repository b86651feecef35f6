#include "media/headless_gui.h"

#include <gtest/gtest.h>

namespace {

// The labels need Qt's fonts, which exist only inside a QGuiApplication. It is made once, on the
// main thread, with the offscreen platform, before any test runs.
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { m_app = dvr::makeHeadlessGuiApplication(m_argc, m_argv); }
  void TearDown() override { m_app.reset(); }

private:
  int m_argc = 1;
  char m_name[10] = "dvr_tests";
  char *m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QGuiApplication> m_app;
};

// gtest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment *const kGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
