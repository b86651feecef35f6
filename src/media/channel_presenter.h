#pragma once

#include "media/channel_label.h"
#include "media/ffmpeg_handles.h"
#include "media/picture_scaler.h"
#include "media/tile_sink.h"

#include <QImage>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace dvr {

class SessionView;
class StreamStats;

// Settings that every channel's presenter of a session reads.
struct PresenterSettings {
  std::atomic<bool> burnLabels{true}; // off gives the tiles the bare pictures
};

// Makes a channel's decoded pictures into the labelled images its tile shows and hands each one to
// the tile: converted once, straight to the size and pixel format the tile asks for, with the
// "CH-n" label drawn at that size. One hand-over per picture, on the channel's decoder thread.
//
// Only the channel's decoder thread calls present(), refresh() and forget(); the render thread
// opens the channel's tile to pictures when it starts and puts the logo back when it ends
// (closeWithLogo). A lock between the two keeps a late picture from covering that logo.
class ChannelPresenter {
public:
  // The largest image a tile is given at its own size; a larger tile gets the picture's size.
  static constexpr int kMaxPaintWidth = 3840;
  static constexpr int kMaxPaintHeight = 2160;

  ChannelPresenter(int channel, SessionView &view, StreamStats &stats,
                   const PresenterSettings &settings);
  ChannelPresenter(const ChannelPresenter &) = delete;
  ChannelPresenter &operator=(const ChannelPresenter &) = delete;

  // Decoder thread: a new decoded picture whose frame arrived at arrivalNs (steady clock).
  // False when it could not be converted (no memory); a tile that is closed or missing just
  // does not get it.
  bool present(const AVFrame &frame, int64_t arrivalNs);
  // Decoder thread, while no frame comes: draws the last picture again if the tile's size, the
  // label's colour or the label switch has changed since it was drawn (a still picture keeps
  // following the window and the selection).
  void refresh();
  // Decoder thread: the channel has no picture any more (the no-video rule): the tile shows the
  // logo and nothing is redrawn until the next picture.
  void showLogo();
  // Decoder thread: drops the last picture (the thread ends).
  void forget();

  // How long the channel's tile has been holding pictures it has not painted (0: none waiting).
  int64_t displayBacklogNs(int64_t nowNs) const;
  // How the channel's tile wants its channel decoded under load.
  DecodePriority decodePriority() const;

  // Render thread.
  void open();
  void closeWithLogo();

private:
  struct Drawn {
    PictureRequest request;
    bool selected = false;
    bool labelled = false;
    double tileWidth = 0;
  };

  // Converts and labels the last picture for the tile's present wishes into a free image.
  bool draw(const Drawn &wanted, QImage &out);
  Drawn wanted(const TileSink &tile) const;
  QImage *freeImage(int width, int height, QImage::Format format);
  // A new picture (its decoded frame given) is counted, carries its arrival time and is offered
  // to the tile at full size; a redraw of one already shown (nullptr) is not.
  void handOver(TileSink &tile, const QImage &image, const AVFrame *newPicture, int64_t arrivalNs);

  const int m_channel;
  SessionView &m_view;
  StreamStats &m_stats;
  const PresenterSettings &m_settings;

  // The part of the last picture `crop` asks for (whole pixels, even offsets for 4:2:0), as a
  // reference with moved plane pointers; the last picture itself when it asks for all of it.
  const AVFrame *cropped(const QRectF &crop);

  // Decoder thread only.
  PictureScaler m_scaler;
  ff::Frame m_last; // the last picture, kept (by reference) for redraws
  ff::Frame m_crop; // the part of it a zoomed tile shows
  bool m_hasLast = false;
  Drawn m_drawn;                  // how the last image handed over was made
  std::array<QImage, 3> m_images; // reused while the tile no longer holds them
  QString m_family;               // the label's font family, found at the first label
  LabelSprite m_label;            // the label as last drawn, laid over each new picture

  std::mutex m_tileLock; // guards m_open and orders hand-overs with the render thread's logo
  bool m_open = false;
};

} // namespace dvr
