/*
 * Owns the connections to recorders and counts the claims on them, ending a connection when its
 * last claim goes. A shared connection is found by its RecorderKey in m_shared, which gives the
 * number of its entry in m_entries; connections from open() are in m_entries alone. subscribe()
 * takes a claim first and then joins the tile to a channel, and each join or leave makes the
 * session's layout follow the channels that are shown.
 */
#include "connections/connection_hub.h"

#include "protocol/dvr_log.h"

namespace dvr {

ConnectionHub &ConnectionHub::process() {
  static ConnectionHub hub;
  return hub;
}

ConnectionHub::~ConnectionHub() {
  std::map<uint64_t, Entry> left;
  {
    std::lock_guard guard(m_lock);
    left.swap(m_entries);
    m_shared.clear();
  }
  if (!left.empty())
    dvr_log("hub: %zu connection(s) still held at its end; ending them", left.size());
  // Each entry's connection ends before its tiles (the member order), connections one by one.
}

// Looks for the key twice, before building a connection and again before storing it, because the
// lock is free in between. If two threads both find nothing, each builds one; the second to lock
// drops its own and takes a claim on the first's, which then has 2 holders.
LiveConnection ConnectionHub::claimShared(const RecorderKey &key, const std::string &password) {
  // Declared ahead of the second guard, so that a connection that turns out not to be needed is
  // destroyed after the unlock, and before the tiles it was built on.
  std::unique_ptr<SharedTiles> tiles;
  std::unique_ptr<OwnedConnection<LiveSession, LiveMediaPipeline>> made;
  {
    std::lock_guard guard(m_lock);
    if (auto found = m_shared.find(key); found != m_shared.end()) {
      Entry &entry = m_entries.at(found->second);
      ++entry.holders;
      // The cast holds because m_shared is filled by this function alone, always with a connection
      // of this type.
      return LiveConnection(
          *this, found->second,
          static_cast<OwnedConnection<LiveSession, LiveMediaPipeline> &>(*entry.connection));
    }
  }
  // Made outside the lock: a session's construction takes its time, and others may use the hub.
  tiles = std::make_unique<SharedTiles>();
  made = std::make_unique<OwnedConnection<LiveSession, LiveMediaPipeline>>(*tiles);
  std::lock_guard guard(m_lock);
  if (m_shared.count(key) != 0) {
    // Another thread made it meanwhile: take a claim on that one; this one was never started.
    Entry &entry = m_entries.at(m_shared.at(key));
    ++entry.holders;
    return LiveConnection(
        *this, m_shared.at(key),
        static_cast<OwnedConnection<LiveSession, LiveMediaPipeline> &>(*entry.connection));
  }
  const uint64_t id = m_nextId++;
  Entry &entry = m_entries[id];
  entry.tiles = std::move(tiles);
  entry.connection = std::move(made);
  entry.holders = 1;
  entry.shared = true;
  entry.key = key;
  m_shared[key] = id;
  auto &connection =
      static_cast<OwnedConnection<LiveSession, LiveMediaPipeline> &>(*entry.connection);
  // Layout and inputs are set before the keeper is made, because from then on its thread may start
  // the session.
  RecorderSession &recorder = connection.recorder();
  // Nothing streams until a tile shows a channel.
  recorder.queueLiveLayout(ChannelsOnScreen{}, LayoutSwitch::OnlyChanges);
  recorder.setInputs(key.address.toStdString(), key.port, key.id.toStdString(), password);
  dvr_log("hub: shared connection to %s", key.text().toUtf8().constData());
  // The keeper starts the session on its own thread and starts it again when it is lost.
  entry.keeper = std::make_unique<SharedKeeper>(recorder, key.text().toStdString());
  return LiveConnection(*this, id, connection);
}

LiveConnection ConnectionHub::share(const RecorderKey &key, const std::string &password) {
  return claimShared(key, password);
}

LiveConnection ConnectionHub::shareExisting(const RecorderKey &key) {
  std::lock_guard guard(m_lock);
  const auto found = m_shared.find(key);
  if (found == m_shared.end())
    return {};
  Entry &entry = m_entries.at(found->second);
  ++entry.holders;
  return LiveConnection(
      *this, found->second,
      static_cast<OwnedConnection<LiveSession, LiveMediaPipeline> &>(*entry.connection));
}

TileSubscription ConnectionHub::subscribe(const RecorderKey &key, const std::string &password,
                                          int channel, TileSink &tile) {
  TileSubscription s;
  // Valid channels run from 0 to kMaxChannels - 1; another number gives an empty subscription and
  // takes no claim.
  if (channel < 0 || channel >= kMaxChannels)
    return s;
  // The claim keeps the key in m_shared once the lock is let go, so that join() below finds the
  // same entry.
  s.m_connection = claimShared(key, password);
  s.m_hub = this;
  s.m_key = key;
  s.m_channel = channel;
  s.m_tile = &tile;
  join(key, channel, tile);
  return s;
}

void ConnectionHub::join(const RecorderKey &key, int channel, TileSink &tile) {
  std::lock_guard guard(m_lock);
  auto found = m_shared.find(key);
  if (found == m_shared.end())
    return;
  Entry &entry = m_entries.at(found->second);
  entry.tiles->join(channel, tile);
  updateLayout(entry);
}

void ConnectionHub::leave(const RecorderKey &key, int channel, TileSink &tile) {
  std::lock_guard guard(m_lock);
  auto found = m_shared.find(key);
  if (found == m_shared.end())
    return;
  Entry &entry = m_entries.at(found->second);
  entry.tiles->leave(channel, tile);
  updateLayout(entry);
}

void ConnectionHub::updateLayout(Entry &entry) {
  // A channel still shown by another tile keeps its video.
  entry.connection->recorder().queueLiveLayout(ChannelsOnScreen::of(entry.tiles->shownChannels()),
                                               LayoutSwitch::OnlyChanges);
}

void ConnectionHub::release(uint64_t id) {
  Entry ending;
  {
    std::lock_guard guard(m_lock);
    auto found = m_entries.find(id);
    // The count drops inside this test, so release() must run once per claim. With two holders the
    // first call leaves 1 and returns; the second reaches 0 and goes on.
    if (found == m_entries.end() || --found->second.holders > 0)
      return;
    // A key names one shared connection at a time, so the number needs no check before the erase.
    // A claim that comes while the old connection is still ending makes a new one.
    if (found->second.shared)
      m_shared.erase(found->second.key);
    ending = std::move(found->second);
    m_entries.erase(found);
  }
  // The last claim: the retries stop, then the session, then its picture path, then the session
  // goes (the owner's order), without the hub's lock, which other windows may need meanwhile.
  if (ending.shared)
    dvr_log("hub: last tile of %s gone; ending its connection",
            ending.key.text().toUtf8().constData());
}

std::vector<RecorderKey> ConnectionHub::sharedRecorders() const {
  std::lock_guard guard(m_lock);
  std::vector<RecorderKey> keys;
  for (const auto &[key, id] : m_shared)
    keys.push_back(key);
  return keys;
}

int ConnectionHub::connectionCount() const {
  std::lock_guard guard(m_lock);
  return static_cast<int>(m_entries.size());
}

std::vector<int> ConnectionHub::sharedChannels(const RecorderKey &key) const {
  std::lock_guard guard(m_lock);
  auto found = m_shared.find(key);
  if (found == m_shared.end())
    return {};
  return m_entries.at(found->second).tiles->shownChannels();
}

SharedState ConnectionHub::sharedState(const RecorderKey &key) const {
  std::lock_guard guard(m_lock);
  auto found = m_shared.find(key);
  if (found == m_shared.end())
    return {};
  const Entry &entry = m_entries.at(found->second);
  return entry.keeper ? entry.keeper->state() : SharedState{};
}

TileSubscription &TileSubscription::operator=(TileSubscription &&other) noexcept {
  if (this != &other) {
    // `other` already holds its own claim here, so moving a tile to another channel of the same
    // recorder does not end the shared connection.
    reset();
    m_connection = std::move(other.m_connection);
    m_hub = std::exchange(other.m_hub, nullptr);
    m_key = std::move(other.m_key);
    m_channel = std::exchange(other.m_channel, -1);
    m_tile = std::exchange(other.m_tile, nullptr);
  }
  return *this;
}

void TileSubscription::reset() {
  // This comes before m_connection.reset(): letting go of the last claim erases the entry, and
  // leave() would no longer find the tiles to take this one from.
  if (m_hub != nullptr && m_tile != nullptr)
    m_hub->leave(m_key, m_channel, *m_tile);
  m_hub = nullptr;
  m_tile = nullptr;
  m_channel = -1;
  m_connection.reset();
}

} // namespace dvr
