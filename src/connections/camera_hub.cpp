/*
 * Keeps one current session per camera id and lets tiles share it through counted claims.
 * m_current maps an id to a session number and m_entries maps the number to the session, so an
 * edited camera can run a new session while tiles on the old one stay there. subscribe() and
 * claimAlongside() add a claim and a CameraSubscription gives it back through release(). The last
 * claim takes the entry out under m_lock, and the session ends after the unlock.
 */
#include "connections/camera_hub.h"

#include "protocol/dvr_log.h"

namespace dvr {

namespace {
constexpr int kCameraChannel = 0; // a camera is channel 0 of its own picture path
}

CameraHub &CameraHub::process() {
  static CameraHub hub;
  return hub;
}

namespace {

// Settings whose change needs a new session (the name is for the log only).
bool sameStream(const camera::CameraConfig &a, const camera::CameraConfig &b) {
  // config.name is not compared, so a renamed camera keeps its session, and SharedCamera goes on
  // logging the name it was made with.
  return a.url == b.url && a.user == b.user && a.password == b.password &&
         a.transport == b.transport && a.connectTimeout == b.connectTimeout &&
         a.packetTimeout == b.packetTimeout;
}

} // namespace

CameraHub::~CameraHub() {
  std::map<uint64_t, Entry> left;
  {
    std::lock_guard guard(m_lock);
    // Swapped out under the lock but destroyed after this block, since ending a session waits for
    // its keeper thread.
    left.swap(m_entries);
    m_current.clear();
  }
  if (!left.empty())
    dvr_log("cameras: %zu session(s) still held at the hub's end; ending them", left.size());
}

CameraSubscription CameraHub::subscribe(const std::string &id, const camera::CameraConfig &config,
                                        TileSink &tile) {
  CameraSubscription s;
  std::lock_guard guard(m_lock);
  auto named = m_current.find(id);
  uint64_t number = 0;
  // at() finds the entry because a number stays in m_current only while its session is in
  // m_entries.
  if (named != m_current.end() && sameStream(m_entries.at(named->second).config, config)) {
    number = named->second;
  } else {
    // Made under the lock: a camera session starts its threads and returns at once (the
    // connect happens on the source's thread).
    number = m_nextSession++;
    Entry &entry = m_entries[number];
    entry.id = id;
    entry.config = config;
    entry.tiles = std::make_unique<SharedTiles>();
    entry.camera = std::make_unique<SharedCamera>(config, *entry.tiles);
    dvr_log("cameras: shared session of %s%s", id.c_str(),
            named != m_current.end() ? " with new settings" : "");
    // For a changed camera the id now names the new session; the old entry stays in m_entries
    // until its own claims are gone.
    m_current[id] = number;
  }
  Entry &entry = m_entries.at(number);
  entry.tiles->join(kCameraChannel, tile);
  ++entry.holders;
  s.m_hub = this;
  s.m_id = id;
  s.m_session = number;
  // Kept as a pointer until release() hands it to leave(), so the tile must outlive the claim.
  s.m_tile = &tile;
  s.m_camera = entry.camera.get();
  return s;
}

CameraSubscription CameraHub::claimAlongside(const CameraSubscription &other) {
  CameraSubscription s;
  if (other.m_hub != this)
    return s;
  std::lock_guard guard(m_lock);
  auto found = m_entries.find(other.m_session);
  if (found == m_entries.end())
    return s;
  // m_tile stays null in this claim, so release() takes off the holder without a leave().
  ++found->second.holders;
  s.m_hub = this;
  s.m_id = other.m_id;
  s.m_session = other.m_session;
  s.m_camera = found->second.camera.get();
  return s;
}

void CameraHub::release(uint64_t session, TileSink *tile) {
  Entry ending;
  {
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(session);
    if (found == m_entries.end())
      return;
    if (tile != nullptr)
      found->second.tiles->leave(kCameraChannel, *tile);
    if (--found->second.holders > 0)
      return;
    ending = std::move(found->second);
    m_entries.erase(found);
    // The name goes only with the session it still points to. If session 1 was replaced by session
    // 2, the last claim on 1 finds 2 here and leaves the name alone.
    if (auto named = m_current.find(ending.id);
        named != m_current.end() && named->second == session)
      m_current.erase(named);
  }
  // The session ends (tries, then the stream, then its picture path) without the hub's lock.
  dvr_log("cameras: last tile of %s gone; ending its session", ending.id.c_str());
}

const CameraHub::Entry *CameraHub::current(const std::string &id) const {
  auto named = m_current.find(id);
  return named == m_current.end() ? nullptr : &m_entries.at(named->second);
}

std::vector<std::string> CameraHub::sharedCameras() const {
  std::lock_guard guard(m_lock);
  std::vector<std::string> ids;
  for (const auto &[id, number] : m_current)
    ids.push_back(id);
  return ids;
}

SharedState CameraHub::state(const std::string &id) const {
  std::lock_guard guard(m_lock);
  const Entry *entry = current(id);
  // The camera's own lock is taken inside the hub's, so SharedCamera must not call the hub while
  // it holds its lock.
  return entry == nullptr ? SharedState{} : entry->camera->state();
}

std::string CameraHub::lastReason(const std::string &id) const {
  std::lock_guard guard(m_lock);
  const Entry *entry = current(id);
  return entry == nullptr ? std::string() : entry->camera->lastReason();
}

int CameraHub::tileCount(const std::string &id) const {
  std::lock_guard guard(m_lock);
  const Entry *entry = current(id);
  return entry == nullptr ? 0 : entry->tiles->tileCount(kCameraChannel);
}

CameraSubscription &CameraSubscription::operator=(CameraSubscription &&other) noexcept {
  if (this != &other) {
    // The old claim goes first, which may end its session on this thread; the emptied source then
    // has nothing to release.
    reset();
    m_hub = std::exchange(other.m_hub, nullptr);
    m_id = std::move(other.m_id);
    m_session = std::exchange(other.m_session, 0);
    m_tile = std::exchange(other.m_tile, nullptr);
    m_camera = std::exchange(other.m_camera, nullptr);
  }
  return *this;
}

void CameraSubscription::reset() {
  if (m_hub != nullptr)
    m_hub->release(m_session, m_tile);
  m_hub = nullptr;
  m_session = 0;
  m_tile = nullptr;
  m_camera = nullptr;
  m_id.clear();
}

} // namespace dvr
