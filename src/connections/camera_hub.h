#pragma once

#include "connections/shared_camera.h"
#include "connections/shared_tiles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dvr {

class CameraHub;

// A tile's claim on a camera's shared session: the camera's pictures reach the tile while the
// claim lives, and the last claim to let go ends the session. Use it on one thread at a time.
class CameraSubscription {
public:
  CameraSubscription() = default;
  CameraSubscription(CameraSubscription &&other) noexcept { *this = std::move(other); }
  CameraSubscription &operator=(CameraSubscription &&other) noexcept;
  CameraSubscription(const CameraSubscription &) = delete;
  CameraSubscription &operator=(const CameraSubscription &) = delete;
  ~CameraSubscription() { reset(); }

  // The tile leaves (it gets nothing more once this returns); a session nobody shows any more
  // has ended when it returns.
  void reset();
  explicit operator bool() const { return m_hub != nullptr; }
  const std::string &cameraId() const { return m_id; }
  // The camera's picture path (channel 0), for the tile's statistics.
  LiveMediaPipeline &pipeline() { return m_camera->pipeline(); }
  SharedCamera &camera() { return *m_camera; }
  const SharedCamera &camera() const { return *m_camera; }

private:
  friend class CameraHub;
  CameraHub *m_hub = nullptr;
  std::string m_id;
  uint64_t m_session = 0; // the hub's number of the session joined
  TileSink *m_tile = nullptr; // nullptr for a claim without a tile
  SharedCamera *m_camera = nullptr;
};

// The program's shared camera sessions, one per camera id for every wall, as ConnectionHub keeps
// one connection per recorder: made on the first subscription, kept up (SharedCamera) while a
// tile shows the camera, ended when the last tile leaves. A subscription that brings other
// settings (the camera was edited: its URL, user, password or transport) starts a new session
// for the id; the tiles still on the old one keep it until they leave.
class CameraHub {
public:
  CameraHub() = default;
  ~CameraHub(); // ends every session still held
  CameraHub(const CameraHub &) = delete;
  CameraHub &operator=(const CameraHub &) = delete;

  // The hub of this process (the program's windows and commands use it).
  static CameraHub &process();

  // The tile gets the pictures of camera `id` (channel 0 of the camera's picture path); the
  // session is made and started with `config` when there is none.
  CameraSubscription subscribe(const std::string &id, const camera::CameraConfig &config,
                               TileSink &tile);

  // A claim without a tile on the session `other` is on (to hear the camera's sound while the
  // tiles come and go); an empty one when that session has ended.
  CameraSubscription claimAlongside(const CameraSubscription &other);

  // Cameras with a session now.
  std::vector<std::string> sharedCameras() const;
  // Where the session of `id` stands (Idle, "Not Connected" when there is none). Any thread.
  SharedState state(const std::string &id) const;
  // Why its last stream or try ended; empty when none did or there is no session.
  std::string lastReason(const std::string &id) const;
  int tileCount(const std::string &id) const;

private:
  friend class CameraSubscription;

  struct Entry {
    std::string id;
    camera::CameraConfig config;
    std::unique_ptr<SharedTiles> tiles;   // outlive the session, which draws on them
    std::unique_ptr<SharedCamera> camera; // ends first
    int holders = 0;
  };

  void release(uint64_t session, TileSink *tile); // tile: nullptr for a claim without one
  // The session that `id` names now (m_lock held); nullptr when there is none.
  const Entry *current(const std::string &id) const;

  mutable std::mutex m_lock; // guards the fields below
  uint64_t m_nextSession = 1;
  std::map<uint64_t, Entry> m_entries;       // every session, the replaced ones too
  std::map<std::string, uint64_t> m_current; // the session of each camera id
};

} // namespace dvr
