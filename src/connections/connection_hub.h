#pragma once

#include "connections/recorder_key.h"
#include "connections/shared_keeper.h"
#include "connections/shared_state.h"
#include "connections/shared_tiles.h"
#include "media/live_media_pipeline.h"
#include "media/session_owner.h"
#include "protocol/live_session.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dvr {

class ConnectionHub;

// A connection the hub owns: a session with its picture path, ended in SessionOwner's order when
// the hub lets it go.
class HeldConnection {
public:
  virtual ~HeldConnection() = default;
  virtual RecorderSession &recorder() = 0;
};

template <typename Session, typename Pipeline> class OwnedConnection final : public HeldConnection {
public:
  template <typename View, typename... Extra>
  explicit OwnedConnection(View &view, Extra &&...extra)
      : m_owner(view, std::forward<Extra>(extra)...) {}
  RecorderSession &recorder() override { return m_owner.session().recorder(); }
  Session &session() { return m_owner.session(); }
  Pipeline &pipeline() { return m_owner.pipeline(); }
  const Session &session() const { return m_owner.session(); }
  const Pipeline &pipeline() const { return m_owner.pipeline(); }

private:
  SessionOwner<Session, Pipeline> m_owner;
};

// A holder's claim on one of the hub's connections: the connection stays while a handle to it
// lives, and the last handle to let go stops it (in SessionOwner's order) and frees it. Moving a
// handle moves the claim. Use it on one thread at a time.
template <typename Session, typename Pipeline> class ConnectionHandle {
public:
  ConnectionHandle() = default;
  ConnectionHandle(ConnectionHandle &&other) noexcept { *this = std::move(other); }
  ConnectionHandle &operator=(ConnectionHandle &&other) noexcept;
  ConnectionHandle(const ConnectionHandle &) = delete;
  ConnectionHandle &operator=(const ConnectionHandle &) = delete;
  ~ConnectionHandle() { reset(); }

  // Lets go of the claim; returns once a connection that nobody holds any more has ended.
  void reset();
  explicit operator bool() const { return m_connection != nullptr; }

  Session &session() { return m_connection->session(); }
  Pipeline &pipeline() { return m_connection->pipeline(); }
  RecorderSession &recorder() { return m_connection->recorder(); }
  const Session &session() const { return m_connection->session(); }
  const Pipeline &pipeline() const { return m_connection->pipeline(); }

private:
  friend class ConnectionHub;
  ConnectionHandle(ConnectionHub &hub, uint64_t id, OwnedConnection<Session, Pipeline> &connection)
      : m_hub(&hub), m_id(id), m_connection(&connection) {}

  ConnectionHub *m_hub = nullptr;
  uint64_t m_id = 0;
  OwnedConnection<Session, Pipeline> *m_connection = nullptr;
};

using LiveConnection = ConnectionHandle<LiveSession, LiveMediaPipeline>;

// A tile's claim on one channel of a recorder's shared connection: the channel's pictures reach
// the tile and its video flows while the claim lives.
class TileSubscription {
public:
  TileSubscription() = default;
  TileSubscription(TileSubscription &&other) noexcept { *this = std::move(other); }
  TileSubscription &operator=(TileSubscription &&other) noexcept;
  TileSubscription(const TileSubscription &) = delete;
  TileSubscription &operator=(const TileSubscription &) = delete;
  ~TileSubscription() { reset(); }

  // The tile leaves (it gets nothing more once this returns) and the claim on the connection
  // goes with it.
  void reset();
  explicit operator bool() const { return static_cast<bool>(m_connection); }
  int channel() const { return m_channel; }
  RecorderSession &recorder() { return m_connection.recorder(); }
  LiveSession &session() { return m_connection.session(); }
  // The shared picture path, for the tile's statistics.
  LiveMediaPipeline &pipeline() { return m_connection.pipeline(); }

private:
  friend class ConnectionHub;
  LiveConnection m_connection;
  ConnectionHub *m_hub = nullptr;
  RecorderKey m_key;
  int m_channel = -1;
  TileSink *m_tile = nullptr;
};

// The one owner of the program's connections to recorders. A window of the Parts (the live and
// the playback window), dvr-cli and an export open a connection of their own, which they fill
// from their own entry fields and start and stop themselves; walls share one live connection per
// recorder (address, port, ID), to which each tile subscribes for its channel. A shared
// connection streams the channels some tile shows, and stays while anything holds it: when it is
// lost, or a try fails, it is tried again by itself (SharedKeeper) and its tiles stay subscribed
// and get pictures again once it is back.
class ConnectionHub {
public:
  ConnectionHub() = default;
  ~ConnectionHub(); // ends every connection still held, in order
  ConnectionHub(const ConnectionHub &) = delete;
  ConnectionHub &operator=(const ConnectionHub &) = delete;

  // The hub of this process (the program's windows and commands use it).
  static ConnectionHub &process();

  // A connection of the caller's own, made now and never shared.
  template <typename Session, typename Pipeline, typename View, typename... Extra>
  ConnectionHandle<Session, Pipeline> open(View &view, Extra &&...extra);

  // The shared live connection of `key`: made on first use and started with `password` (later
  // passwords are not used while it lives). The tile gets the channel's pictures; the channel's
  // video flows while some tile shows it.
  TileSubscription subscribe(const RecorderKey &key, const std::string &password, int channel,
                             TileSink &tile);
  // A claim on the shared connection of `key` without a tile (to watch its status, to steer a
  // camera), made and started as by subscribe. Its keeper starts and restarts the session;
  // a holder that stops it ends the retries.
  LiveConnection share(const RecorderKey &key, const std::string &password);
  // One more claim on the shared connection of `key` when there is one now; an empty handle
  // otherwise (nothing is made).
  LiveConnection shareExisting(const RecorderKey &key);

  // Recorders with a shared connection now, and how many connections the hub holds in all.
  std::vector<RecorderKey> sharedRecorders() const;
  int connectionCount() const;
  // The channels the shared connection of `key` streams (empty when there is none).
  std::vector<int> sharedChannels(const RecorderKey &key) const;
  // Where the shared connection of `key` stands (Idle when there is none). Any thread.
  SharedState sharedState(const RecorderKey &key) const;

private:
  template <typename Session, typename Pipeline> friend class ConnectionHandle;
  friend class TileSubscription;

  struct Entry {
    std::unique_ptr<SharedTiles> tiles; // a shared connection's tiles: they outlive it
    std::unique_ptr<HeldConnection> connection;
    int holders = 0;
    bool shared = false;
    RecorderKey key;
    // A shared connection's retries: last, so that they end before the connection does.
    std::unique_ptr<SharedKeeper> keeper;
  };

  // One more claim on the shared connection of `key`, made and started when there is none.
  LiveConnection claimShared(const RecorderKey &key, const std::string &password);
  void join(const RecorderKey &key, int channel, TileSink &tile);
  void leave(const RecorderKey &key, int channel, TileSink &tile);
  // The shared connection streams the channels its tiles show (m_lock held).
  void updateLayout(Entry &entry);
  // One claim less; the connection's end, when it was the last, happens after m_lock is let go.
  void release(uint64_t id);

  mutable std::mutex m_lock; // guards the fields below
  uint64_t m_nextId = 1;
  std::map<uint64_t, Entry> m_entries;
  std::map<RecorderKey, uint64_t> m_shared; // shared connections by recorder
};

template <typename Session, typename Pipeline, typename View, typename... Extra>
ConnectionHandle<Session, Pipeline> ConnectionHub::open(View &view, Extra &&...extra) {
  auto connection =
      std::make_unique<OwnedConnection<Session, Pipeline>>(view, std::forward<Extra>(extra)...);
  auto &made = *connection;
  std::lock_guard guard(m_lock);
  const uint64_t id = m_nextId++;
  Entry &entry = m_entries[id];
  entry.connection = std::move(connection);
  entry.holders = 1;
  return ConnectionHandle<Session, Pipeline>(*this, id, made);
}

template <typename Session, typename Pipeline>
ConnectionHandle<Session, Pipeline> &
ConnectionHandle<Session, Pipeline>::operator=(ConnectionHandle &&other) noexcept {
  if (this != &other) {
    reset();
    m_hub = std::exchange(other.m_hub, nullptr);
    m_id = std::exchange(other.m_id, 0);
    m_connection = std::exchange(other.m_connection, nullptr);
  }
  return *this;
}

template <typename Session, typename Pipeline> void ConnectionHandle<Session, Pipeline>::reset() {
  if (m_hub != nullptr)
    m_hub->release(m_id);
  m_hub = nullptr;
  m_id = 0;
  m_connection = nullptr;
}

} // namespace dvr
