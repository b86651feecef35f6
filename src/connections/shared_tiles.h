#pragma once

#include "media/tile_sink.h"
#include "protocol/session_view.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace dvr {

// The tiles of a shared connection: every channel's pictures go to each tile that shows the
// channel, in any window. The picture path sees one tile per channel (a channel nobody shows has
// none, so nothing is converted for it); it converts each picture once, for the largest of the
// channel's tiles. Subscribing and leaving may happen on any thread while pictures arrive.
class SharedTiles final : public SessionView {
public:
  SharedTiles();
  ~SharedTiles() override;
  SharedTiles(const SharedTiles &) = delete;
  SharedTiles &operator=(const SharedTiles &) = delete;

  // A tile starts or stops showing a channel. A tile that leaves gets nothing more once leave()
  // has returned.
  void join(int channel, TileSink &tile);
  void leave(int channel, TileSink &tile);
  // The channels some tile shows, lowest first.
  std::vector<int> shownChannels() const;
  int tileCount(int channel) const;

  // SessionView: the picture path's view of the tiles.
  TileSink *getView(int channel) override;
  // No channel is selected: a shared picture is labelled the same for every window.
  int selectedChannel() const override { return -1; }

private:
  class Channel;
  std::array<std::unique_ptr<Channel>, 16> m_channels; // fixed for the object's life
};

} // namespace dvr
