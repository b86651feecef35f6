#pragma once

#include <QString>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace dvr::test {

// Whether this run is the one under Xvfb (started by a screenshot test); otherwise the widgets
// use the offscreen platform.
bool onRealDisplay();
// Whether this run is the one inside its own D-Bus session with gnome-keyring-daemon.
bool inKeyringSession();

// A private folder for one test, removed with the object.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::string &path() const { return m_path; }

private:
  std::string m_path;
};

// Runs this test binary again with `--gtest_filter=filter`, behind the command `prefix` (for
// example xvfb-run ...) and with `env` added; returns its exit status (-1 when it did not exit).
int runThisBinary(const std::string &filter, const std::vector<std::string> &prefix,
                  const std::vector<std::pair<std::string, std::string>> &env);

// Runs the tests matching `filter` inside a D-Bus session of their own with an unlocked
// gnome-keyring (the desktop's Secret Service), HOME and XDG folders in `home`.
int runInKeyringSession(const std::string &filter, const std::string &home);

} // namespace dvr::test

// Readable QString values in test failures (found by argument lookup).
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}
