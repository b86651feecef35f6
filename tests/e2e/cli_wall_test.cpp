// dvr-cli wall against two real emulators told apart by their names and picture sizes: each cell's
// figures name its recorder and channel and count its pictures; a recorder that goes down and
// comes back during the run is counted as reconnected and its cells show pictures after it; an
// unreachable recorder's cell shows its state and the run still ends.
#include "camera/rtsp_test_server.h"
#include "support/cli_run.h"
#include "support/emulator_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dvr::test {
namespace {

struct CellSpec {
  int cell;
  int port;
  int channel; // 0-based, as the file keeps it
};

std::string wallJson(const std::string &name, const std::string &form,
                     const std::vector<CellSpec> &cells) {
  std::string json = "{\"name\": \"" + name + "\", \"form\": \"" + form +
                     "\", \"screen\": 0, \"fullScreen\": false, \"cells\": [";
  for (size_t i = 0; i < cells.size(); ++i) {
    json +=
        (i ? ", " : "") + std::string("{\"cell\": ") + std::to_string(cells[i].cell) +
        ", \"recorder\": {\"address\": \"127.0.0.1\", \"port\": " + std::to_string(cells[i].port) +
        ", \"id\": \"admin\"}, \"channel\": " + std::to_string(cells[i].channel) + "}";
  }
  return json + "]}";
}

std::string wallsFile(const std::vector<std::string> &walls) {
  std::string json = "{\"version\": 1, \"walls\": [";
  for (size_t i = 0; i < walls.size(); ++i)
    json += (i ? ", " : "") + walls[i];
  return json + "]}";
}

int deadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

QJsonObject parse(const CliRun &r) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
  return doc.object();
}

std::string recorderText(int port) { return "admin@127.0.0.1:" + std::to_string(port); }

QJsonObject cellOf(const QJsonObject &o, int cell) {
  for (const auto &c : o["cells"].toArray()) {
    if (c.toObject()["cell"].toInt() == cell)
      return c.toObject();
  }
  return {};
}

QJsonObject recorderOf(const QJsonObject &o, int port) {
  for (const auto &r : o["recorders"].toArray()) {
    if (r.toObject()["port"].toInt() == port)
      return r.toObject();
  }
  return {};
}

class CliWall : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "cli_wallXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::remove((folder + "/walls.json").c_str());
    std::remove((folder + "/one.json").c_str());
    std::remove((folder + "/cameras.json").c_str());
    std::remove((folder + "/dvr-client/walls.json").c_str());
    ::rmdir((folder + "/dvr-client").c_str());
    ::rmdir(folder.c_str());
  }
  void write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string folder;
};

TEST_F(CliWall, EachCellNamesItsRecorderAndChannelAndShowsItsPictures) {
  // Told apart by their pictures' sizes as well as their names.
  EmulatorProcess lobby(
      {"--name", "Lobby", "--channels", "2", "--width", "176", "--height", "120", "--fps", "10"});
  EmulatorProcess yard(
      {"--name", "Yard", "--channels", "4", "--width", "160", "--height", "112", "--fps", "10"});
  ASSERT_GT(lobby.port(), 0);
  ASSERT_GT(yard.port(), 0);
  const std::string wall = wallJson(
      "Front desk", "2x2", {{0, lobby.port(), 0}, {1, lobby.port(), 1}, {3, yard.port(), 3}});
  write(folder + "/walls.json", wallsFile({wallJson("Other", "1x1", {{0, deadPort(), 0}}), wall}));

  // Until every cell has shown 5 pictures, however long a busy machine takes.
  const CliRun r = runShell("DVR_PASSWORD=1111 dvr-cli wall 'Front desk' --walls " + folder +
                            "/walls.json --seconds 120 --pictures 5 --json");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject o = parse(r);
  EXPECT_EQ(o["wall"].toString().toStdString(), "Front desk") << r.out;
  EXPECT_EQ(o["cells"].toArray().size(), 3) << "the empty cell has no figures: " << r.out;
  EXPECT_EQ(o["recorders"].toArray().size(), 2) << "one connection per recorder: " << r.out;
  struct Expect {
    int cell;
    int port;
    int channel; // as labelled
    int width;
    int height;
  };
  for (const Expect &e :
       {Expect{1, lobby.port(), 1, 176, 120}, Expect{2, lobby.port(), 2, 176, 120},
        Expect{4, yard.port(), 4, 160, 112}}) {
    const QJsonObject c = cellOf(o, e.cell);
    SCOPED_TRACE("cell " + std::to_string(e.cell));
    EXPECT_EQ(c["recorder"].toString().toStdString(), recorderText(e.port)) << r.out;
    EXPECT_EQ(c["channel"].toInt(), e.channel) << r.out;
    EXPECT_GE(c["pictures"].toInt(), 5) << r.out;
    EXPECT_GT(c["pictures_per_second"].toDouble(), 0) << r.out;
    EXPECT_EQ(c["width"].toInt(), e.width) << "pictures of another recorder: " << r.out;
    EXPECT_EQ(c["height"].toInt(), e.height) << r.out;
    EXPECT_EQ(c["state"].toString().toStdString(), "connected") << r.out;
  }
  // Only the channels the wall shows were streamed.
  int videoOn = 0;
  for (const auto &line : yard.lines()) {
    if (lineEvent(line) == "live video on") {
      ++videoOn;
      EXPECT_EQ(lineChannel(line), 3) << line;
    }
  }
  EXPECT_GT(videoOn, 0);

  // The same wall through the client's own walls file, in text form.
  ::mkdir((folder + "/dvr-client").c_str(), 0700);
  write(folder + "/dvr-client/walls.json", wallsFile({wall}));
  const CliRun named =
      runShell("XDG_DATA_HOME=" + folder + " dvr-cli wall 'Front desk' --seconds 120 --pictures 1");
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_NE(named.out.find("wall: Front desk\n"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("cell: 4 recorder: " + recorderText(yard.port()) + " channel: 4 "),
            std::string::npos)
      << named.out;
}

// Nothing listens for one cell's recorder: the cell shows its state, the others their pictures,
// and the run ends on time. A walls file of its own runs its first wall.
TEST_F(CliWall, AnUnreachableRecorderShowsItsStateAndTheRunStillEnds) {
  EmulatorProcess lobby(
      {"--name", "Lobby", "--channels", "2", "--width", "176", "--height", "120", "--fps", "10"});
  ASSERT_GT(lobby.port(), 0);
  const int dead = deadPort();
  write(folder + "/one.json",
        wallsFile({wallJson("Hall", "1x2", {{0, dead, 0}, {1, lobby.port(), 1}}),
                   wallJson("Not run", "1x1", {{0, lobby.port(), 0}})}));
  const CliRun r = runShell("dvr-cli wall " + folder + "/one.json --seconds 3 --json");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject o = parse(r);
  EXPECT_EQ(o["wall"].toString().toStdString(), "Hall") << r.out;
  EXPECT_NE(r.err.find("running the first, \"Hall\""), std::string::npos) << r.err;
  const QJsonObject unreachable = cellOf(o, 1);
  EXPECT_EQ(unreachable["recorder"].toString().toStdString(), recorderText(dead)) << r.out;
  EXPECT_EQ(unreachable["pictures"].toInt(), 0) << r.out;
  const std::string state = unreachable["state"].toString().toStdString();
  EXPECT_TRUE(state == "reconnecting" || state == "connecting") << r.out;
  const QJsonObject deadRecorder = recorderOf(o, dead);
  EXPECT_EQ(deadRecorder["reconnects"].toInt(), 0) << r.out;
  EXPECT_NE(deadRecorder["text"].toString().toStdString().find("Connection Failed"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(recorderOf(o, lobby.port())["state"].toString().toStdString(), "connected") << r.out;
  EXPECT_GE(o["seconds"].toDouble(), 3.0) << r.out;
}

TEST_F(CliWall, ARecorderThatGoesDownAndComesBackIsCountedAndShowsPicturesAfter) {
  EmulatorProcess steady(
      {"--name", "Steady", "--channels", "2", "--width", "176", "--height", "120", "--fps", "10"});
  EmulatorProcess flaky({"--name", "Flaky", "--channels", "2", "--width", "176", "--height", "120",
                         "--fps", "10", "--down-after", "3", "--down-for", "2"});
  ASSERT_GT(steady.port(), 0);
  ASSERT_GT(flaky.port(), 0);
  write(folder + "/one.json",
        wallsFile({wallJson("Gate", "1x3",
                            {{0, steady.port(), 0}, {1, flaky.port(), 0}, {2, flaky.port(), 1}})}));
  // Long enough for the first outage (after 3 s, for 2 s) and the back-off (1 s, then 2 s) with
  // room to spare on a busy machine.
  const CliRun r = runShell("dvr-cli wall " + folder + "/one.json --seconds 20 --json");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject o = parse(r);
  EXPECT_GE(recorderOf(o, flaky.port())["reconnects"].toInt(), 1) << r.out;
  EXPECT_EQ(recorderOf(o, steady.port())["reconnects"].toInt(), 0) << r.out;
  for (int cell : {2, 3}) {
    const QJsonObject c = cellOf(o, cell);
    EXPECT_GT(c["pictures_after_reconnect"].toInt(), 0) << "cell " << cell << ": " << r.out;
    // The outage shows as the cell's longest gap: the recorder was down 2 s.
    EXPECT_GE(c["longest_gap_ms"].toInt(), 1500) << "cell " << cell << ": " << r.out;
  }
  EXPECT_GT(cellOf(o, 1)["pictures"].toInt(), 0) << r.out;
}

// Ctrl-C ends a long run early: the figures so far are printed and the exit status says so.
TEST_F(CliWall, CtrlCEndsTheRunWithTheFiguresSoFar) {
  const int dead = deadPort();
  write(folder + "/one.json", wallsFile({wallJson("Hall", "1x1", {{0, dead, 0}})}));
  // The interrupt comes once the command is well under way (it needs well under a second to get
  // there); the figures show that it was the command, not the signal's default, that ended it.
  const CliRun r = runShell("timeout --preserve-status -s INT 5 dvr-cli wall " + folder +
                            "/one.json --seconds 600 --json");
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  const QJsonObject o = parse(r);
  EXPECT_LT(o["seconds"].toDouble(), 600) << r.out;
  EXPECT_EQ(cellOf(o, 1)["recorder"].toString().toStdString(), recorderText(dead)) << r.out;
}

TEST_F(CliWall, BadArgumentsAndUnreadableFilesEndWithAReason) {
  write(folder + "/walls.json", wallsFile({wallJson("Lobby", "1x1", {{0, 1234, 0}})}));
  write(folder + "/one.json", "not json");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"wall --seconds 1", "missing argument"},
      {"wall Lobby --walls %/walls.json", "--seconds is required"},
      {"wall Lobby --walls %/walls.json --seconds 0", "--seconds 0: not a number of seconds above"},
      {"wall Lobby --walls %/walls.json --seconds 1 --id admin", "--id"},
      {"wall Hall --walls %/walls.json --seconds 1", "no wall named \"Hall\""},
      {"wall Lobby --walls %/missing.json --seconds 1", "missing.json: no such file"},
      {"wall %/missing.json --seconds 1", "missing.json: no such file"},
      {"wall Lobby --walls % --seconds 1", ": not a file"},
      {"wall %/one.json --seconds 1", "one.json: holds no wall"},
      {"wall %/one.json --walls %/walls.json --seconds 1", "--walls: "},
      {"wall Lobby --walls %/walls.json --seconds 1 --pictures 0",
       "--pictures 0: not a whole number from 1"},
  };
  for (const Case &c : cases) {
    std::string args = c.args;
    for (auto at = args.find('%'); at != std::string::npos; at = args.find('%'))
      args.replace(at, 1, folder);
    const CliRun r = runShell("dvr-cli " + args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << args << "\n" << r.err;
    const CliRun json = runShell("dvr-cli " + args + " --json");
    EXPECT_EQ(parse(json)["status"].toString().toStdString(), "Invalid Argument") << args << "\n"
                                                                                  << json.out;
  }
  const CliRun help = runShell("dvr-cli wall --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: dvr-cli wall NAME|FILE.json --seconds S", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--password-stdin"), std::string::npos) << help.out;
}

// A recorder's channel and a camera side by side: the camera's cell has the same figures, its
// own picture size, the camera's state; its password is the command's, never in any file.
TEST_F(CliWall, ACameraCellRunsBesideARecorderCellWithTheSameFigures) {
  EmulatorProcess lobby(
      {"--name", "Lobby", "--channels", "1", "--width", "176", "--height", "120", "--fps", "10"});
  ASSERT_GT(lobby.port(), 0);
  RtspTestServer camera;
  ASSERT_TRUE(
      camera.start({"--mount", "/door=solid:160x96@10@2060e0:h264", "--auth", "viewer:1111"}));
  // Cell 3 shows a camera the list no longer has.
  std::string wall = wallJson("Mixed", "3x1", {{0, lobby.port(), 0}});
  wall.replace(wall.rfind("]}"), 2,
               ", {\"cell\": 1, \"camera\": \"door\"}, {\"cell\": 2, \"camera\": \"gone\"}]}");
  write(folder + "/walls.json", wallsFile({wall}));
  write(folder + "/cameras.json",
        "{\"version\": 1, \"cameras\": [{\"id\": \"door\", \"name\": \"Door\", \"url\": \"" +
            camera.url("/door") + "\", \"user\": \"viewer\", \"transport\": \"tcp\"}]}");

  const CliRun r =
      runShell("DVR_PASSWORD=1111 dvr-cli wall Mixed --walls " + folder + "/walls.json --cameras " +
               folder + "/cameras.json --seconds 120 --pictures 5 --json");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject o = parse(r);
  ASSERT_EQ(o["cells"].toArray().size(), 3) << r.out;
  const QJsonObject recorderCell = cellOf(o, 1);
  EXPECT_EQ(recorderCell["recorder"].toString().toStdString(), recorderText(lobby.port()));
  EXPECT_EQ(recorderCell["width"].toInt(), 176) << r.out;
  const QJsonObject cameraCell = cellOf(o, 2);
  EXPECT_EQ(cameraCell["camera"].toString().toStdString(), "door") << r.out;
  EXPECT_GE(cameraCell["pictures"].toInt(), 5) << r.out;
  EXPECT_GT(cameraCell["pictures_per_second"].toDouble(), 0) << r.out;
  EXPECT_EQ(cameraCell["width"].toInt(), 160) << "the camera's own pictures: " << r.out;
  EXPECT_EQ(cameraCell["height"].toInt(), 96) << r.out;
  EXPECT_GT(cameraCell["latency_p50_ms"].toDouble(), 0) << r.out;
  EXPECT_EQ(cameraCell["state"].toString().toStdString(), "streaming") << r.out;
  ASSERT_EQ(o["cameras"].toArray().size(), 2) << r.out;
  const QJsonObject door = o["cameras"].toArray()[0].toObject();
  EXPECT_EQ(door["url"].toString().toStdString(), camera.url("/door"));
  EXPECT_EQ(door["state"].toString().toStdString(), "streaming") << r.out;
  // The removed camera's cell is reported empty and did not hold up --pictures.
  const QJsonObject gone = o["cameras"].toArray()[1].toObject();
  EXPECT_EQ(gone["camera"].toString().toStdString(), "gone") << r.out;
  EXPECT_EQ(gone["text"].toString().toStdString(), "camera removed") << r.out;
  EXPECT_EQ(cellOf(o, 3)["pictures"].toInt(), 0) << r.out;
  EXPECT_LT(o["seconds"].toDouble(), 60) << r.out;
  EXPECT_NE(r.err.find("camera \"gone\""), std::string::npos) << r.err;

  // Without the password the camera refuses, and the run says so in text form.
  const CliRun refused = runShell("env -u DVR_PASSWORD dvr-cli wall Mixed --walls " + folder +
                                  "/walls.json --cameras " + folder + "/cameras.json --seconds 3");
  EXPECT_EQ(refused.status, 0) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("camera: door url: " + camera.url("/door") +
                             " state: refused reconnects: 0 text: 401 Unauthorized\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("1111"), std::string::npos);
}

} // namespace
} // namespace dvr::test
