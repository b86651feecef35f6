#pragma once

#include "app/wall/wall_steering.h"
#include "camera/camera_source.h"
#include "connections/camera_hub.h"
#include "connections/connection_hub.h"
#include "live/sound_controls.h"
#include "live/split_controller.h"
#include "wall/wall_cells.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QFrame;

namespace dvr {

class VideoCIView;

// The cells of a wall: one video tile per cell of the wall's form, each subscribed through the hub
// to the recorder channel it shows (one connection per recorder, however many cells and walls
// show it). A click selects a cell (the red frame), a double click shows it alone and back,
// Delete empties the selected cell, the arrows and + / - steer its camera while held, 1 to 8 pick
// the n x n form and 0 the 10-cell one. Channels and recorders dropped from the side panel fill
// cells; a cell dragged onto another swaps the two. A cell whose connection is not up says why
// over its last picture ("Connecting...", "Disconnected - reconnecting in 4 s", "not in the site
// list", "no password"). A camera cell joins the camera's shared session (CameraHub) the same
// way; it has no recorder to steer or play back.
class WallView : public QWidget {
  Q_OBJECT

public:
  // The password of a recorder (the keyring, or the user once); nothing when there is none.
  using PasswordFor = std::function<std::optional<QString>(const RecorderKey &)>;
  // Whether the site list has the recorder.
  using InSiteList = std::function<bool(const RecorderKey &)>;
  // A camera's settings with its password; nothing when there is no such camera (any more).
  using CameraFor = std::function<std::optional<camera::CameraConfig>(const QString &id)>;
  // What a dragged item carries, and its format.
  static constexpr const char *kSourceMime = "application/x-dvr-wall-source";
  static constexpr const char *kCameraMime = "application/x-dvr-wall-camera";
  static constexpr const char *kCellMime = "application/x-dvr-wall-cell";
  static QByteArray encodeSource(const RecorderKey &key, int channel); // channel -1: all
  static bool decodeSource(const QByteArray &bytes, RecorderKey &key, int &channel);
  // A camera's drag data is its id; nothing when it is no camera id.
  static std::optional<QString> decodeCamera(const QByteArray &bytes);

  WallView(ConnectionHub &hub, PasswordFor passwordFor, InSiteList inSiteList,
           QWidget *parent = nullptr);
  ~WallView() override;

  // Where camera cells get their pictures and settings; without it they say "not shown here".
  void setCameras(CameraHub &hub, CameraFor cameraFor);

  const wall::WallCells &cells() const { return m_cells; }
  // Shows these cells: each changed cell leaves its old channel and subscribes to its new one.
  void setCells(const wall::WallCells &cells);
  void setLayout(const wall::WallLayout &layout);
  // A channel (or with channel -1 the whole recorder, from this cell on) into a cell.
  bool dropSource(int cell, const RecorderKey &key, int channel);
  bool dropCamera(int cell, const QString &cameraId);
  // The camera was changed or removed: the cells that show it start again with what it is now.
  void refreshCamera(const QString &cameraId);
  bool swapCells(int a, int b);
  bool clearCell(int cell);

  int selectedCell() const { return m_selected; }
  void select(int cell);
  // One cell alone on the whole wall, or every cell again.
  void showSingle(int cell);
  void showAll();
  int singleCell() const { return m_single; }

  // The tile of a cell (nullptr outside the form), and the cell's state line (empty: pictures).
  VideoCIView *tile(int cell) const;
  QString cellLine(int cell) const;
  // The recorder channel of a cell, when it shows one.
  std::optional<wall::RecorderChannel> cellChannel(int cell) const;
  // The camera of a cell, when it shows one.
  std::optional<QString> cellCamera(int cell) const;
  // The live session showing a cell (for its clock and camera), nullptr when none.
  LiveSession *cellSession(int cell);
  // What the wall's speaker would play: the selected cell's channel on its shared connection, with
  // a claim on that connection; or why there is nothing to hear.
  SoundTarget selectedSound();
  // Looks at every cell's connection and updates the lines (the timer does it twice a second).
  void refreshLines();
  // Cells that could not subscribe (not in the site list, no password) try again.
  void retryWaitingCells();

signals:
  // The cells changed by the user (a drop, a swap, Delete).
  void cellsEdited();
  void selectionChanged(int cell);
  // The tile menu's "Play Back From 30 s Ago" on a cell.
  void playBackRequested(int cell);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class CellController;
  struct Cell {
    VideoCIView *tile = nullptr; // a child of this view
    std::unique_ptr<CellController> controller;
    wall::CellSource source; // what the feed shows
    TileSubscription feed;
    CameraSubscription cameraFeed;
    QAction *playBack = nullptr; // the tile's; a recorder's cells only
    QString fixedLine;           // a state that no connection changes ("not in the site list", ...)
  };

  void rebuildTiles();
  void subscribe(int cell);
  void subscribeCamera(Cell &cell, const QString &id);
  void placeTiles();
  void placeFrame();
  // Under load, small cells that are not selected may have their channels decoded at key frames
  // only, and the selected one keeps every frame it can; large cells are decoded alike.
  void setDecodePriorities();
  static constexpr int kLargeCells = 4; // forms of up to this many cells have large cells
  int cellOfTile(QObject *tile) const;
  int cellAt(const QPoint &point) const;
  // The session and channel of the selected cell's camera (nullptr when it shows none).
  RecorderSession *selectedCamera(int &channel);
  // The channels of a recorder, as far as a connection has told them (else 16).
  int channelCountOf(const RecorderKey &key);

  ConnectionHub &m_hub;
  CameraHub *m_cameraHub = nullptr;
  CameraFor m_cameraFor;
  PasswordFor m_passwordFor;
  InSiteList m_inSiteList;
  wall::WallCells m_cells;
  std::vector<std::unique_ptr<Cell>> m_cellViews;
  QImage m_logo;
  QFrame *m_frame = nullptr; // the selection's red frame, above the tiles
  int m_selected = 0;
  int m_single = -1;
  QTimer m_lineTimer;
  WallSteering m_steering;
  std::optional<QPoint> m_dragFrom;
  int m_dragCell = -1;
};

} // namespace dvr
