#include "app/app_test_env.h"

#include "support/private_settings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dvr::test {

bool onRealDisplay() { return std::getenv("DVR_APP_TEST_ON_DISPLAY") != nullptr; }
bool inKeyringSession() { return std::getenv("DVR_APP_TEST_KEYRING") != nullptr; }

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dvr-app-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr)
    m_path = pattern;
}

TempFolder::~TempFolder() {
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
}

int runThisBinary(const std::string &filter, const std::vector<std::string> &prefix,
                  const std::vector<std::pair<std::string, std::string>> &env) {
  std::vector<std::string> args = prefix;
  args.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  args.push_back("--gtest_filter=" + filter);
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto &kv : env)
      replaced = replaced || kv.first == name;
    if (!replaced)
      envText.push_back(entry);
  }
  for (const auto &[name, value] : env)
    envText.push_back(name + "=" + value);
  std::vector<char *> envp;
  for (std::string &e : envText)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runInKeyringSession(const std::string &filter, const std::string &home) {
  const std::string runtime = home + "/run";
  const std::string data = home + "/data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  // The daemon unlocks (and on first use creates) the login keyring with this password; then
  // the tests run with the bus of this session only.
  const std::vector<std::string> prefix = {
      "dbus-run-session",
      "--",
      "bash",
      "-c",
      "echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "
      "exec \"$@\"",
      "keyring-session"};
  return runThisBinary(filter, prefix,
                       {{"DVR_APP_TEST_KEYRING", "1"},
                        {"HOME", home},
                        {"XDG_DATA_HOME", data},
                        {"XDG_RUNTIME_DIR", runtime}});
}

namespace {

// The widgets need a QApplication, made once on the main thread before any test runs.
class WidgetEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!onRealDisplay())
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (::geteuid() == 0) // Chromium refuses to run as root with its sandbox on
      ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setApplicationName("dvr-client-tests");
  }
  void TearDown() override { m_app.reset(); }

private:
  int m_argc = 1;
  char m_name[10] = "app_tests";
  char *m_argv[2] = {m_name, nullptr};
  PrivateSettings m_settings; // before the application, which reads the settings
  std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const kWidgets =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment); // gtest owns it

} // namespace
} // namespace dvr::test
