#pragma once

#include "media/tile_sink.h"
#include "protocol/session_view.h"

namespace dvr {

// A window with one tile, for the picture path.
class OneTileView : public SessionView {
public:
  OneTileView(int channel, TileSink &tile) : m_channel(channel), m_tile(tile) {}
  TileSink *getView(int channel) override { return channel == m_channel ? &m_tile : nullptr; }
  int selectedChannel() const override { return selected; }
  int selected = 0;

private:
  int m_channel;
  TileSink &m_tile;
};

} // namespace dvr
