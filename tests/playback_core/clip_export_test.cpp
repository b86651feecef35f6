// What an export checks before it connects: an MP4 name and a folder that takes the file.
#include "playback_core/clip_export.h"
#include "support/scripted_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace dvr::test {
namespace {

TEST(ClipExport, OnlyMp4NamesAreExported) {
  // The suffix counts in upper or lower case and needs a name before it within the last path part,
  // so /tmp/.mp4 is refused.
  const std::pair<const char *, bool> cases[] = {
      {"clip.mp4", true},   {"/tmp/a/CLIP.MP4", true}, {"x.Mp4", true},
      {".mp4", false},      {"/tmp/.mp4", false},      {"clip.avi", false},
      {"clip.mp4/", false}, {"clip", false},           {"mp4", false},
  };
  for (const auto &[name, ok] : cases) {
    EXPECT_EQ(namesAnMp4(name), ok) << name;
    ClipRequest r;
    // A valid ten-second span leaves the name as the only thing to refuse.
    r.from = 1394027130;
    r.to = r.from + 10;
    r.path = name;
    // A value from checkClipRequest is a refusal, hence the negation.
    EXPECT_EQ(checkClipRequest(r).has_value(), !ok) << name;
  }
}

TEST(ClipExport, AFolderThatCannotTakeTheFileIsSaidBeforeConnecting) {
  // mkdtemp writes the final name over the X's in place, so the folder is copied from pattern only
  // afterwards.
  std::string pattern = ::testing::TempDir() + "clipfolderXXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  EXPECT_EQ(checkClipFolder(folder + "/clip.mp4"), std::nullopt);
  DIR *d = ::opendir(folder.c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  while (dirent *e = ::readdir(d))
    entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  ::closedir(d);
  EXPECT_EQ(entries, 0) << "the check leaves nothing behind";
  // The message names the folder rather than the clip and ends with the system's reason.
  EXPECT_EQ(checkClipFolder(folder + "/missing/clip.mp4"),
            "cannot write into " + folder + "/missing: No such file or directory");

  // The export says so without opening a connection.
  ScriptedRecorder recorder;
  ClipRequest r;
  r.address = "127.0.0.1";
  r.port = recorder.port();
  r.id = "admin";
  r.password = "1111";
  r.from = 1394027130;
  r.to = r.from + 10;
  r.path = folder + "/missing/clip.mp4";
  const std::atomic<bool> cancel{false};
  const ClipOutcome out = exportClip(r, {}, cancel);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message,
            "cannot write into " + folder + "/missing: No such file or directory; no file written");
  // The recorder is listening on the port given, so zero connections means the folder was checked
  // before any connect.
  EXPECT_EQ(recorder.connectionCount(), 0);
  ::rmdir(folder.c_str());
}

} // namespace
} // namespace dvr::test
