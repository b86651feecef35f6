#pragma once

// Each test process keeps its settings (QSettings: the sound switch, remembered windows, ...) in
// a folder of its own, so that tests running side by side never see each other's choices. Call
// before the QApplication is made; the folder goes when the object does. Programs the test starts
// inherit the folder.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dvr::test {

class PrivateSettings {
public:
  PrivateSettings() {
    char folder[] = "/tmp/dvr-test-settings-XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
      m_folder = folder;
      ::setenv("XDG_CONFIG_HOME", folder, 1);
    }
  }
  ~PrivateSettings() {
    if (!m_folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
  }
  PrivateSettings(const PrivateSettings &) = delete;
  PrivateSettings &operator=(const PrivateSettings &) = delete;

private:
  std::string m_folder;
};

} // namespace dvr::test
