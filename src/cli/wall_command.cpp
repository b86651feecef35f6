// dvr-cli wall: runs a wall's connections without a window for a while and prints what each cell
// showed. The connections are the hubs' shared ones, as the wall window uses them: one per
// recorder, streaming only the channels the wall shows, and one per camera, each tried again
// when it is lost.
#include "app/site_list/credential_store.h"
#include "camera/camera_store.h"
#include "cli/cell_meter.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/wall_source.h"
#include "connections/camera_hub.h"
#include "connections/connection_hub.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

namespace dvr::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_interrupted{false};
// A handler may interrupt a thread anywhere, so an atomic built on a lock could wait for a lock
// that the interrupted thread holds itself.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Only sets the flag; the run's loop polls it. The two signals are not told apart, so SIGTERM also
// ends the command with exit code 130.
extern "C" void interruptWall(int) { g_interrupted.store(true); }

// While it lives, Ctrl-C and SIGTERM end the run early instead of the process: the figures so
// far are still printed and the connections end in order.
class InterruptibleRun {
public:
  InterruptibleRun() {
    // Cleared before the handlers go in: the other way round, a Ctrl-C arriving between the two
    // steps would be wiped out.
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = interruptWall;
    // No further signals are held back while the handler runs. The flags stay zero, so SA_RESTART
    // is off and a blocking system call may return early with EINTR.
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
  }
  ~InterruptibleRun() {
    // Puts back what the constructor found, so a later Ctrl-C acts as it did before the run.
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
  }
  InterruptibleRun(const InterruptibleRun &) = delete;
  InterruptibleRun &operator=(const InterruptibleRun &) = delete;
  bool interrupted() const { return g_interrupted.load(); }

private:
  // The word `struct` is needed because a function named sigaction exists too and would hide the
  // type.
  struct sigaction m_oldInt {};
  struct sigaction m_oldTerm {};
};

struct RecorderRun {
  RecorderKey key;
  LiveConnection claim; // for the picture path's figures of its channels
  // Set at the first comeback seen, so that the cells are marked once and later reconnects do not
  // move the mark.
  bool reconnected = false;
  // Filled in after the loop has ended, just before the connections are released; the printing
  // reads this copy.
  SharedState state;
};

struct CameraRun {
  std::string id;
  std::string url; // as shown: never with credentials
  // False when the camera list has no entry for the id. Such a camera is never subscribed, and its
  // text is printed as "camera removed".
  bool listed = false;
  bool reconnected = false;
  SharedState state;
};

struct CellRun {
  // Counted from 0 and printed from 1, so cell 0 appears as "cell: 1".
  int cell = 0;
  // Recorder 0 and camera 0 are different sources with the same index, so `camera` must be looked
  // at before this is used.
  size_t recorder = 0; // index into the recorders, or into the cameras for a camera cell
  bool camera = false;
  // Counted from 0 like the cell. A camera cell keeps 0 and is printed as channel 1.
  int channel = 0;
  // Declared before the subscriptions that are given a reference to it: members are destroyed in
  // reverse order, so the subscriptions go first and the meter outlives them.
  CellMeter meter;
  TileSubscription subscription;
  CameraSubscription cameraSubscription;
  // This and `stats` are copies taken at the end of the run, so printing needs no live connection.
  CellFigures figures;
  ChannelStatsSnapshot stats;
};

// What a cell shows, for the printout: a recorder's address or a camera's id.
std::string sourceOf(const CellRun &c, const std::vector<RecorderRun> &recorders,
                     const std::vector<CameraRun> &cameras) {
  return c.camera ? cameras[c.recorder].id : recorders[c.recorder].key.text().toStdString();
}

SharedKind kindOf(const CellRun &c, const std::vector<RecorderRun> &recorders,
                  const std::vector<CameraRun> &cameras) {
  return c.camera ? cameras[c.recorder].state.kind : recorders[c.recorder].state.kind;
}

// Recorders and cameras share one set of states but have their own words for them.
const char *kindName(const CellRun &c, SharedKind kind) {
  return c.camera ? cameraKindName(kind) : sharedKindName(kind);
}

void printText(const wall::Wall &w, double elapsed, const std::vector<RecorderRun> &recorders,
               const std::vector<CameraRun> &cameras, const std::deque<CellRun> &cells) {
  // The byte arrays and strings made inside a printf call live until that call returns, so the
  // pointers taken from them stay valid for its duration.
  std::printf("wall: %s\nseconds: %.2f\n", w.name.toUtf8().constData(), elapsed);
  for (const RecorderRun &r : recorders) {
    std::printf("recorder: %s state: %s reconnects: %d text: %s\n",
                r.key.text().toUtf8().constData(), sharedKindName(r.state.kind), r.state.reconnects,
                sharedStateText(r.state).c_str());
  }
  for (const CameraRun &k : cameras) {
    std::printf("camera: %s url: %s state: %s reconnects: %d text: %s\n", k.id.c_str(),
                k.url.c_str(), cameraKindName(k.state.kind), k.state.reconnects,
                k.listed ? sharedStateText(k.state).c_str() : "camera removed");
  }
  for (const CellRun &c : cells) {
    const SharedKind kind = kindOf(c, recorders, cameras);
    // The rate uses the measured time, not the --seconds asked for: 100 pictures in 4 seconds
    // print 25.00. The integer casts are needed because printf does not convert its arguments to
    // the type the format names.
    std::printf("cell: %d %s: %s channel: %d pictures: %llu pictures_per_second: %.2f "
                "longest_gap_ms: %lld pictures_after_reconnect: %llu size: %dx%d "
                "latency_p50_ms: %.2f latency_p99_ms: %.2f state: %s\n",
                c.cell + 1, c.camera ? "camera" : "recorder",
                sourceOf(c, recorders, cameras).c_str(), c.channel + 1,
                static_cast<unsigned long long>(c.figures.pictures),
                elapsed > 0 ? static_cast<double>(c.figures.pictures) / elapsed : 0.0,
                static_cast<long long>(c.figures.longestGap.count()),
                static_cast<unsigned long long>(c.figures.picturesAfterMark), c.stats.width,
                c.stats.height, c.stats.latencyMedianMs, c.stats.latencyP99Ms, kindName(c, kind));
  }
}

// Writes the same figures as printText as one JSON object on one line. Strings passed through
// jsonString have no quotes in the format, since that function supplies them; the state names are
// placed between quotes as they stand.
void printJson(const wall::Wall &w, double elapsed, const std::vector<RecorderRun> &recorders,
               const std::vector<CameraRun> &cameras, const std::deque<CellRun> &cells) {
  std::printf("{\"wall\": %s, \"seconds\": %.2f, \"recorders\": [",
              jsonString(w.name.toStdString()).c_str(), elapsed);
  // Puts the comma before each element but the first, so two elements give "A, B" and an empty
  // list gives "[]". It must be set again before each array.
  bool first = true;
  for (const RecorderRun &r : recorders) {
    std::printf("%s{\"recorder\": %s, \"address\": %s, \"port\": %d, \"id\": %s, \"state\": "
                "\"%s\", \"text\": %s, \"reconnects\": %d, \"seconds_to_retry\": %d}",
                first ? "" : ", ", jsonString(r.key.text().toStdString()).c_str(),
                jsonString(r.key.address.toStdString()).c_str(), r.key.port,
                jsonString(r.key.id.toStdString()).c_str(), sharedKindName(r.state.kind),
                jsonString(sharedStateText(r.state)).c_str(), r.state.reconnects,
                r.state.secondsToRetry());
    first = false;
  }
  std::printf("], \"cameras\": [");
  first = true;
  for (const CameraRun &k : cameras) {
    std::printf("%s{\"camera\": %s, \"url\": %s, \"state\": \"%s\", \"text\": %s, "
                "\"reconnects\": %d, \"seconds_to_retry\": %d}",
                first ? "" : ", ", jsonString(k.id).c_str(), jsonString(k.url).c_str(),
                cameraKindName(k.state.kind),
                jsonString(k.listed ? sharedStateText(k.state) : "camera removed").c_str(),
                k.state.reconnects, k.state.secondsToRetry());
    first = false;
  }
  std::printf("], \"cells\": [");
  first = true;
  for (const CellRun &c : cells) {
    const SharedKind kind = kindOf(c, recorders, cameras);
    // The key itself changes with the kind of cell: "camera" with the camera's id, or "recorder"
    // with the recorder's address text.
    std::printf("%s{\"cell\": %d, \"%s\": %s, \"channel\": %d, \"pictures\": %llu, "
                "\"pictures_per_second\": %.2f, \"longest_gap_ms\": %lld, "
                "\"pictures_after_reconnect\": %llu, \"width\": %d, \"height\": %d, "
                "\"latency_p50_ms\": %.2f, \"latency_p99_ms\": %.2f, \"state\": \"%s\"}",
                first ? "" : ", ", c.cell + 1, c.camera ? "camera" : "recorder",
                jsonString(sourceOf(c, recorders, cameras)).c_str(), c.channel + 1,
                static_cast<unsigned long long>(c.figures.pictures),
                elapsed > 0 ? static_cast<double>(c.figures.pictures) / elapsed : 0.0,
                static_cast<long long>(c.figures.longestGap.count()),
                static_cast<unsigned long long>(c.figures.picturesAfterMark), c.stats.width,
                c.stats.height, c.stats.latencyMedianMs, c.stats.latencyP99Ms, kindName(c, kind));
    first = false;
  }
  std::printf("]}\n");
}

} // namespace

int wallCommand(const std::vector<std::string> &args) {
  CommonOptions options;
  // The target is a wall's name or a walls file, so it must not be read as a recorder's address.
  options.targetIsRecorder = false;
  // A value here is the exit code of a command that is already over; without one, `options` is
  // filled and the run goes on.
  if (auto exit = parseCommon("wall", args, {}, {"--seconds", "--walls", "--pictures", "--cameras"},
                              options))
    return *exit;
  // Searched for in the raw arguments, because each recorder's key comes from the wall and a login
  // ID given here would have no use.
  if (std::find(args.begin(), args.end(), "--id") != args.end())
    return argumentError(options, "--id: the wall names each recorder's login ID");
  std::string secondsText;
  if (auto why = requiredOption(options, "--seconds", secondsText))
    return argumentError(options, *why);
  double seconds = 0;
  // 604800 seconds, the upper limit handed to the check of --seconds.
  constexpr double kWeek = 7 * 86400;
  if (auto why = secondsOption(options, "--seconds", 0, true, kWeek, seconds))
    return argumentError(options, *why);
  long enough = 0; // 0: the whole --seconds
  if (auto why = wholeNumberOption(options, "--pictures", 1, 1'000'000'000, enough))
    return argumentError(options, *why);
  // A .json target names the file and --walls would name a second one, so the two together are
  // refused. The case is ignored here as it is in findWall.
  if (options.extra.count("--walls") &&
      QString::fromStdString(options.target).endsWith(".json", Qt::CaseInsensitive))
    return argumentError(options, "--walls: " + options.target + " is a walls file itself");
  const QString wallsPath = options.extra.count("--walls")
                                ? QString::fromStdString(options.extra["--walls"])
                                : defaultWallsPath();

  WallSource source = findWall(options.target, wallsPath);
  // Printed before the error is looked at, so problems found in the file are shown even when no
  // wall comes out of it. They go to stderr, which keeps the JSON on stdout whole.
  for (const std::string &note : source.notes)
    std::fprintf(stderr, "dvr-cli wall: %s\n", note.c_str());
  if (!source.wall)
    return argumentError(options, source.error);
  // Refers into `source`, which therefore has to live until the printing is done.
  const wall::Wall &w = *source.wall;

  // The cameras of the client's list (or --cameras FILE): their URLs and users; a camera's
  // password is the one given to this command (--password, --password-stdin, DVR_PASSWORD),
  // else the one the client keeps in the keyring, never a built-in default.
  bool cameraCells = false;
  // Looks for at least one camera cell, as only then is the camera list read.
  for (int i = 0; i < w.cells.count(); ++i)
    cameraCells = cameraCells || std::holds_alternative<wall::CameraSource>(w.cells.source(i));
  // Absolute: the keyring keeps a camera's password under the file's full path.
  camera::CameraStore cameraList(QFileInfo(options.extra.count("--cameras")
                                               ? QString::fromStdString(options.extra["--cameras"])
                                               : defaultCamerasPath())
                                     .absoluteFilePath());
  // A wall of recorders alone never loads the list, so a damaged cameras file causes no messages
  // there. Problems in it are reported but do not stop the run.
  if (cameraCells) {
    for (const QString &problem : cameraList.load())
      std::fprintf(stderr, "dvr-cli wall: %s: %s\n", cameraList.filePath().toUtf8().constData(),
                   problem.toUtf8().constData());
  }
  // For DVR_PASSWORD being set is enough: an empty value still counts as given and keeps the
  // keyring from being asked.
  const bool passwordGiven = std::any_of(args.begin(), args.end(),
                                         [](const std::string &a) {
                                           return a == "--password" || a == "--password-stdin";
                                         }) ||
                             std::getenv("DVR_PASSWORD") != nullptr;

  // The recorders first (one claim each, for the figures of their picture paths), then a meter
  // per cell.
  ConnectionHub &hub = ConnectionHub::process();
  CameraHub &cameraHub = CameraHub::process();
  KeychainCredentialStore keyring;
  std::vector<CameraRun> cameras;
  std::vector<RecorderRun> recorders;
  for (const RecorderKey &key : w.cells.recorders()) {
    RecorderRun r;
    r.key = key;
    recorders.push_back(std::move(r));
  }
  std::deque<CellRun> cells; // a deque: the meters stay where they are while cells are added
  for (int i = 0; i < w.cells.count(); ++i) {
    // Cells showing the same camera share one CameraRun. If the first and third cells show one
    // camera, both get the same index and the camera is printed once.
    if (const auto *shown = std::get_if<wall::CameraSource>(&w.cells.source(i))) {
      const std::string id = shown->cameraId.toStdString();
      auto found = std::find_if(cameras.begin(), cameras.end(),
                                [&](const CameraRun &k) { return k.id == id; });
      if (found == cameras.end()) {
        CameraRun k;
        k.id = id;
        const std::optional<camera::CameraEntry> entry = cameraList.find(shown->cameraId);
        // Kept for the printout. A camera that is not listed still gets its run and its cell, so
        // the figures show the cell with 0 pictures instead of leaving it out.
        k.listed = entry.has_value();
        k.url = entry ? entry->url.toStdString() : std::string();
        if (!entry)
          std::fprintf(stderr,
                       "dvr-cli wall: cell %d shows camera \"%s\", which %s does not list\n", i + 1,
                       id.c_str(), cameraList.filePath().toUtf8().constData());
        cameras.push_back(std::move(k));
        // push_back may move the whole vector, which makes the old iterator invalid, so it is
        // taken anew.
        found = cameras.end() - 1;
      }
      CellRun &c = cells.emplace_back();
      c.cell = i;
      c.camera = true;
      // Stored as an index, not a pointer, because `cameras` can still grow and move.
      c.recorder = static_cast<size_t>(found - cameras.begin());
      continue;
    }
    const auto *channel = std::get_if<wall::RecorderChannel>(&w.cells.source(i));
    // Neither a camera nor a channel: the cell is left out, so `cells` can be shorter than the
    // wall. That is why each CellRun carries its own cell number.
    if (channel == nullptr)
      continue;
    // The index is used without a further check, so w.cells.recorders() must name the recorder of
    // each channel cell.
    const auto found = std::find_if(recorders.begin(), recorders.end(), [&](const RecorderRun &r) {
      return r.key == channel->recorder;
    });
    CellRun &c = cells.emplace_back();
    c.cell = i;
    c.recorder = static_cast<size_t>(found - recorders.begin());
    c.channel = channel->channel;
  }
  if (cells.empty())
    return argumentError(options, "wall \"" + w.name.toStdString() +
                                      "\" shows no recorder channel and no camera");

  // From here on connections are used; the argument and wall errors above all return before this
  // point.
  for (RecorderRun &r : recorders)
    r.claim = hub.share(r.key, options.password);
  for (CellRun &c : cells) {
    // The meter is handed over by reference, so `cells` must not lose or move elements after this
    // loop starts.
    if (!c.camera) {
      c.subscription =
          hub.subscribe(recorders[c.recorder].key, options.password, c.channel, c.meter);
      continue;
    }
    const CameraRun &k = cameras[c.recorder];
    const std::optional<camera::CameraEntry> entry = cameraList.find(QString::fromStdString(k.id));
    // The subscription stays empty, and the wait for pictures and the reading of stats both test
    // for that.
    if (!entry)
      continue; // a removed camera's cell shows nothing
    camera::CameraConfig config;
    config.name = entry->name.toStdString();
    config.url = entry->url.toStdString();
    config.user = entry->user.toStdString();
    config.transport = entry->transport;
    // One given password serves all cameras of the wall. Otherwise the keyring is asked, and only
    // for entries with a user name; when it has nothing, the reason is printed and the camera is
    // tried without a password from here.
    if (passwordGiven) {
      config.password = options.password;
    } else if (!entry->user.isEmpty()) {
      QString kept;
      if (keyring.readSecret(cameraList.filePath(), camera::cameraKeyringKey(entry->id), kept) ==
          CredentialStore::Result::Ok)
        config.password = kept.toStdString();
      else
        std::fprintf(stderr, "dvr-cli wall: camera \"%s\": no password in the keyring%s%s\n",
                     k.id.c_str(), keyring.lastError().isEmpty() ? "" : ": ",
                     keyring.lastError().toUtf8().constData());
    }
    c.cameraSubscription = cameraHub.subscribe(k.id, config, c.meter);
  }

  // Lives to the end of the function, so a Ctrl-C during the closing and printing is caught too
  // and still changes the exit code.
  const InterruptibleRun run;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // With --pictures the run ends as soon as every cell has shown that many.
  auto everyCellShown = [&] {
    // Without --pictures only the time or a signal ends the run.
    if (enough == 0)
      return false;
    for (const CellRun &c : cells) {
      // A removed camera's cell has nothing to wait for.
      const bool shows = !c.camera || static_cast<bool>(c.cameraSubscription);
      if (shows && c.meter.figures().pictures < static_cast<uint64_t>(enough))
        return false;
    }
    // Also reached when no cell has anything to wait for: with --pictures, a wall showing nothing
    // but removed cameras ends at once.
    return true;
  };
  while (Clock::now() < end && !everyCellShown() && !run.interrupted()) {
    // The end conditions are polled, so a signal or the last needed picture is noticed after about
    // 50 ms at most. Near the end the sleep shrinks to the time left; if that has just turned
    // negative, sleep_for returns immediately.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(50), end - Clock::now()));
    // A recorder's or camera's first comeback: its cells count the pictures after it apart.
    for (size_t i = 0; i < recorders.size(); ++i) {
      RecorderRun &r = recorders[i];
      // Looked up in each round until the first reconnect shows, then skipped. Several reconnects
      // between two rounds still give one mark.
      if (r.reconnected || hub.sharedState(r.key).reconnects == 0)
        continue;
      r.reconnected = true;
      for (CellRun &c : cells) {
        // The test of `camera` keeps a camera cell with the same index from being marked for this
        // recorder.
        if (!c.camera && c.recorder == i)
          c.meter.markReconnected();
      }
    }
    for (size_t i = 0; i < cameras.size(); ++i) {
      CameraRun &k = cameras[i];
      if (k.reconnected || cameraHub.state(k.id).reconnects == 0)
        continue;
      k.reconnected = true;
      for (CellRun &c : cells) {
        if (c.camera && c.recorder == i)
          c.meter.markReconnected();
      }
    }
  }
  // Taken before the figures are collected and the connections closed, so that work does not lower
  // the pictures per second.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // States, figures and stats are all read while the claims and subscriptions still exist; after
  // the resets below there is no pipeline to ask.
  for (RecorderRun &r : recorders)
    r.state = hub.sharedState(r.key);
  for (CameraRun &k : cameras)
    k.state = cameraHub.state(k.id);
  for (CellRun &c : cells) {
    c.figures = c.meter.figures();
    // A recorder's pipeline is reached through its claim and asked for the cell's channel; a
    // camera's comes from the cell's own subscription, as channel 0. A removed camera's stats stay
    // as they were created.
    if (!c.camera)
      c.stats = recorders[c.recorder].claim.pipeline().stats(c.channel);
    else if (c.cameraSubscription)
      c.stats = c.cameraSubscription.pipeline().stats(0);
  }
  // Every cell leaves (a camera's session ends with its last cell), then the recorders'
  // connections end.
  for (CellRun &c : cells) {
    // One of the two is empty in each cell, as a cell has either a recorder or a camera.
    c.subscription.reset();
    c.cameraSubscription.reset();
  }
  for (RecorderRun &r : recorders)
    r.claim.reset();

  if (options.json)
    printJson(w, elapsed, recorders, cameras, cells);
  else
    printText(w, elapsed, recorders, cameras, cells);
  // As a shell reports a command ended by Ctrl-C.
  return run.interrupted() ? 130 : 0;
}

} // namespace dvr::cli
