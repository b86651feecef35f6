/*
 * Writes the open windows as an array in QSettings and reads them back, and keeps two reconnect
 * preferences beside them. saveWindows replaces the whole array; loadWindows rebuilds each entry
 * as a SavedWindow and passes it to problem(), which names the first rule it breaks or gives null.
 * An entry that fails is logged and skipped, so one damaged window doesn't cost the others. Both
 * sides must use the same key names, since a key that isn't found is read as its fallback.
 */
#include "app/window_restore.h"

#include "app/start_options.h"
#include "live/split_layout.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"

#include <QSettings>

namespace dvr {
namespace {

constexpr char kWindows[] = "windows";
constexpr char kReconnect[] = "preferences/reconnectRestoredWindows";
constexpr char kAutoReconnect[] = "preferences/reconnectAutomatically";

bool validGroup(int layout, int group) { return group >= 0 && group < split::groupsOf(layout); }

// Why a saved window cannot come back, or nothing when it can.
const char *problem(const SavedWindow &w) {
  const LiveViewState &s = w.live;
  if (w.kind != "live" && w.kind != "playback")
    return "unknown window kind";
  if (w.kind == "playback" && s.tourSeconds != 0)
    return "a tour in a playback window";
  // isLayout comes first in the chain, so groupsOf is only asked about a layout that exists.
  if (!split::isLayout(s.layout) || !validGroup(s.layout, s.group))
    return "layout or group out of range";
  // The previous layout has one more rule than the present one: it may not be 1.
  if (!split::isLayout(s.prevLayout) || s.prevLayout == 1 || !validGroup(s.prevLayout, s.prevGroup))
    return "previous layout or group out of range";
  if (s.selected < 0 || s.selected >= split::kTiles)
    return "selected channel out of range";
  // Port 0 passes, and is also what loadWindows puts in when the key is missing.
  if (s.port < 0 || s.port > 65535)
    return "port out of range";
  // The entry fields take 259 characters, the session 259 bytes of UTF-8.
  if (s.address.toUtf8().size() >= qsizetype(kTextFieldSize) ||
      s.id.toUtf8().size() >= qsizetype(kTextFieldSize))
    return "address or ID too long";
  if (s.tourSeconds < 0 || s.tourSeconds > kMaxTourSeconds)
    return "tour interval out of range";
  return nullptr;
}

} // namespace

void saveWindows(QSettings &settings, const std::vector<SavedWindow> &windows) {
  // Writing a shorter array doesn't delete the old tail: going from five windows to two would
  // leave the keys of entries 3 to 5 in the settings.
  settings.remove(kWindows);
  settings.beginWriteArray(kWindows, static_cast<int>(windows.size()));
  for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
    const SavedWindow &w = windows[static_cast<size_t>(i)];
    const LiveViewState &s = w.live;
    settings.setArrayIndex(i);
    settings.setValue("kind", w.kind);
    settings.setValue("geometry", w.geometry);
    settings.setValue("layout", s.layout);
    settings.setValue("group", s.group);
    settings.setValue("previousLayout", s.prevLayout);
    settings.setValue("previousGroup", s.prevGroup);
    settings.setValue("selectedChannel", s.selected);
    settings.setValue("address", s.address);
    settings.setValue("port", s.port);
    settings.setValue("id", s.id);
    settings.setValue("connected", s.connected);
    settings.setValue("videoFullScreen", s.videoFullScreen);
    settings.setValue("tourSeconds", s.tourSeconds);
  }
  settings.endArray();
  settings.sync();
  dvr_log("remembered %d window(s)", static_cast<int>(windows.size()));
}

std::vector<SavedWindow> loadWindows(QSettings &settings) {
  std::vector<SavedWindow> out;
  const int count = settings.beginReadArray(kWindows);
  if (count > kMaxRestoredWindows)
    dvr_log("restore: %d windows remembered; the first %d come back", count, kMaxRestoredWindows);
  // Entries left out count towards the limit too: with 40 remembered and 2 bad ones among the
  // first 32, 30 come back.
  for (int i = 0; i < count && i < kMaxRestoredWindows; ++i) {
    settings.setArrayIndex(i);
    SavedWindow w;
    LiveViewState &s = w.live;
    bool ok = true;
    // A missing key gives the fallback, which converts; text such as abc gives 0 and clears ok,
    // which then stays false for the rest of this window.
    const auto number = [&](const char *key, int fallback) {
      const QVariant v = settings.value(key, fallback);
      bool converted = false;
      const int n = v.toInt(&converted);
      ok = ok && converted;
      return n;
    };
    w.kind = settings.value("kind").toString();
    w.geometry = settings.value("geometry").toByteArray();
    s.layout = number("layout", 16);
    s.group = number("group", 0);
    s.prevLayout = number("previousLayout", 16);
    s.prevGroup = number("previousGroup", 0);
    s.selected = number("selectedChannel", 0);
    s.address = settings.value("address").toString();
    s.port = number("port", 0);
    s.id = settings.value("id").toString();
    s.connected = settings.value("connected", false).toBool();
    s.videoFullScreen = settings.value("videoFullScreen", false).toBool();
    s.tourSeconds = number("tourSeconds", 0);
    // ok is looked at first, because a failed conversion leaves 0, which the range checks could
    // take for a good group or port.
    const char *why = ok ? problem(w) : "a number that is none";
    if (why != nullptr) {
      dvr_log("restore: window %d left out: %s", i + 1, why);
      continue;
    }
    out.push_back(std::move(w));
  }
  settings.endArray();
  return out;
}

// Without a stored value this one is off, while reconnectAutomatically is on.
bool reconnectRestoredWindows(QSettings &settings) {
  return settings.value(kReconnect, false).toBool();
}

void setReconnectRestoredWindows(QSettings &settings, bool on) {
  settings.setValue(kReconnect, on);
  settings.sync();
}

bool reconnectAutomatically(QSettings &settings) {
  return settings.value(kAutoReconnect, true).toBool();
}

void setReconnectAutomatically(QSettings &settings, bool on) {
  settings.setValue(kAutoReconnect, on);
  settings.sync();
}

} // namespace dvr
