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

CameraHub::~CameraHub() {
  std::map<std::string, Entry> left;
  {
    std::lock_guard guard(m_lock);
    left.swap(m_entries);
  }
  if (!left.empty())
    dvr_log("cameras: %zu session(s) still held at the hub's end; ending them", left.size());
}

CameraSubscription CameraHub::subscribe(const std::string &id, const camera::CameraConfig &config,
                                        TileSink &tile) {
  CameraSubscription s;
  std::lock_guard guard(m_lock);
  auto found = m_entries.find(id);
  if (found == m_entries.end()) {
    // Made under the lock: a camera session starts its threads and returns at once (the
    // connect happens on the source's thread).
    Entry entry;
    entry.tiles = std::make_unique<SharedTiles>();
    entry.tiles->join(kCameraChannel, tile);
    entry.camera = std::make_unique<SharedCamera>(config, *entry.tiles);
    dvr_log("cameras: shared session of %s", id.c_str());
    found = m_entries.emplace(id, std::move(entry)).first;
  } else {
    found->second.tiles->join(kCameraChannel, tile);
  }
  ++found->second.holders;
  s.m_hub = this;
  s.m_id = id;
  s.m_tile = &tile;
  s.m_camera = found->second.camera.get();
  return s;
}

void CameraHub::release(const std::string &id, TileSink &tile) {
  Entry ending;
  {
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(id);
    if (found == m_entries.end())
      return;
    found->second.tiles->leave(kCameraChannel, tile);
    if (--found->second.holders > 0)
      return;
    ending = std::move(found->second);
    m_entries.erase(found);
  }
  // The session ends (tries, then the stream, then its picture path) without the hub's lock.
  dvr_log("cameras: last tile of %s gone; ending its session", id.c_str());
}

std::vector<std::string> CameraHub::sharedCameras() const {
  std::lock_guard guard(m_lock);
  std::vector<std::string> ids;
  for (const auto &[id, entry] : m_entries)
    ids.push_back(id);
  return ids;
}

SharedState CameraHub::state(const std::string &id) const {
  std::lock_guard guard(m_lock);
  auto found = m_entries.find(id);
  return found == m_entries.end() ? SharedState{} : found->second.camera->state();
}

std::string CameraHub::lastReason(const std::string &id) const {
  std::lock_guard guard(m_lock);
  auto found = m_entries.find(id);
  return found == m_entries.end() ? std::string() : found->second.camera->lastReason();
}

int CameraHub::tileCount(const std::string &id) const {
  std::lock_guard guard(m_lock);
  auto found = m_entries.find(id);
  return found == m_entries.end() ? 0 : found->second.tiles->tileCount(kCameraChannel);
}

CameraSubscription &CameraSubscription::operator=(CameraSubscription &&other) noexcept {
  if (this != &other) {
    reset();
    m_hub = std::exchange(other.m_hub, nullptr);
    m_id = std::move(other.m_id);
    m_tile = std::exchange(other.m_tile, nullptr);
    m_camera = std::exchange(other.m_camera, nullptr);
  }
  return *this;
}

void CameraSubscription::reset() {
  if (m_hub != nullptr && m_tile != nullptr)
    m_hub->release(m_id, *m_tile);
  m_hub = nullptr;
  m_tile = nullptr;
  m_camera = nullptr;
  m_id.clear();
}

} // namespace dvr
