/*
 * Shows a wall of video tiles, one for each cell, and keeps each fed from its recorder channel or
 * camera. m_cells holds what the cells should show and m_cellViews what they are subscribed to; an
 * edit changes m_cells first, then rebuildTiles() adjusts the tiles, subscribes where the two
 * differ and places everything again. When a cell cannot be fed for a reason known here, a fixed
 * line says so; otherwise a timer refreshes its line from the session's state. The selected cell
 * decides the steered camera, the sound, the frame and the decode priorities. Drops and keys lead
 * to the same edit methods that callers use.
 */
#include "app/wall/wall_view.h"

#include "live/video_ci_view.h"
#include "protocol/dvr_log.h"
#include "protocol/live_session.h"
#include "protocol/recorder_session.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>

// The logo is compiled into the live library; a static library's resources are registered by hand,
// outside any namespace.
static void initWallLogoResource() { Q_INIT_RESOURCE(dvr_client); }

namespace dvr {

// What a tile asks of its holder, for one cell: the click selects the cell, the double click shows
// it alone and back. The tile names its recorder channel; the cell is what counts here.
class WallView::CellController final : public SplitController {
public:
  CellController(WallView &view, int cell) : m_view(view), m_cell(cell) {}
  void setSelectChannel(int) override { m_view.select(m_cell); }
  // Mode 1 means that one cell is shown alone, whichever it is, and 0 the whole wall.
  // setSplitMode() treats each mode other than 1 as the whole wall.
  int getSplitMode() const override { return m_view.singleCell() >= 0 ? 1 : 0; }
  int getPrevSplitMode() const override { return 0; }
  int getGroupCount() const override { return 0; }
  int getPrevGroupCount() const override { return 0; }
  void setPrevGroupCount(int) override {}
  bool setSplitMode(int mode, int, int) override {
    if (mode == 1)
      m_view.showSingle(m_cell);
    else
      m_view.showAll();
    return true;
  }

private:
  WallView &m_view;
  int m_cell;
};

QByteArray WallView::encodeSource(const RecorderKey &key, int channel) {
  QJsonObject o{{"address", key.address}, {"port", key.port}, {"id", key.id}, {"channel", channel}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The outputs are written before they are checked, so after a false return their contents mean
// nothing.
bool WallView::decodeSource(const QByteArray &bytes, RecorderKey &key, int &channel) {
  // Drag data can come from another program, so its size is bounded before it is parsed.
  if (bytes.size() > 4096)
    return false;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject())
    return false;
  const QJsonObject o = doc.object();
  key.address = o.value("address").toString();
  key.port = o.value("port").toInt();
  key.id = o.value("id").toString();
  // A channel that is missing or not a number becomes -2, just outside the accepted range, so that
  // it is not mistaken for channel 0 or for -1, the whole recorder.
  channel = o.value("channel").toInt(-2);
  return recorderKeyProblem(key) == nullptr && channel >= -1 && channel < kMaxChannels;
}

std::optional<QString> WallView::decodeCamera(const QByteArray &bytes) {
  // A character takes at most four bytes in UTF-8. This only bounds the conversion;
  // sourceProblem() judges the decoded id.
  if (bytes.size() > wall::kMaxCameraIdLength * 4)
    return std::nullopt;
  const QString id = QString::fromUtf8(bytes);
  if (id.isEmpty() || wall::sourceProblem(wall::CameraSource{id}) != nullptr)
    return std::nullopt;
  return id;
}

void WallView::setCameras(CameraHub &hub, CameraFor cameraFor) {
  m_cameraHub = &hub;
  m_cameraFor = std::move(cameraFor);
  // Camera cells set before the hub was known have no feed and say "not shown here"; they are
  // subscribed now, so this may be called after the cells are set.
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    if (std::holds_alternative<wall::CameraSource>(m_cellViews[static_cast<size_t>(i)]->source))
      subscribe(i);
  }
  refreshLines();
}

WallView::WallView(ConnectionHub &hub, PasswordFor passwordFor, InSiteList inSiteList,
                   QWidget *parent)
    : QWidget(parent), m_hub(hub), m_passwordFor(std::move(passwordFor)),
      m_inSiteList(std::move(inSiteList)), m_cells(wall::WallLayout{}) {
  // The resource has to be registered before the image is loaded from its path.
  initWallLogoResource();
  m_logo = QImage(":/orvana.bmp", "BMP");
  setAcceptDrops(true);
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(24, 24, 24));
  setPalette(p);
  // Made before rebuildTiles(), which places the frame and so needs it to exist.
  m_frame = new QFrame(this); // owned
  m_frame->setStyleSheet("border: 2px solid red; background: transparent;");
  // The frame lies over the selected tile and must let clicks and drags through to it.
  m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  rebuildTiles();
  // The lines are polled, so a change of a session's state or its countdown shows within about
  // half a second.
  m_lineTimer.setInterval(500);
  connect(&m_lineTimer, &QTimer::timeout, this, &WallView::refreshLines);
  m_lineTimer.start();
}

WallView::~WallView() {
  // The feeds leave before their tiles go: nothing reaches a tile after its feed let go.
  for (auto &c : m_cellViews) {
    c->feed.reset();
    c->cameraFeed.reset();
  }
}

void WallView::setCells(const wall::WallCells &cells) {
  // Unlike the edits below, this emits no cellsEdited(): the caller supplied these cells.
  m_cells = cells;
  rebuildTiles();
}

void WallView::setLayout(const wall::WallLayout &layout) {
  const wall::LayoutChange change = m_cells.setLayout(layout);
  if (change.lostAny())
    dvr_log("wall : %d cells left the form", static_cast<int>(change.droppedCells.size()));
  rebuildTiles();
  emit cellsEdited();
}

// Brings the tiles in line with m_cells. Tiles are added and removed at the end only, so the
// others keep their index and, if their source is unchanged, their feed and picture. Going from
// nine cells to four removes cells 8 down to 4 and leaves 0 to 3 alone.
void WallView::rebuildTiles() {
  const int count = m_cells.count();
  while (static_cast<int>(m_cellViews.size()) > count) {
    std::unique_ptr<Cell> &last = m_cellViews.back();
    // The feeds go first, since they deliver to the tile. The Cell goes last, because it owns the
    // controller the tile points to.
    last->feed.reset();
    last->cameraFeed.reset();
    delete last->tile;
    m_cellViews.pop_back();
  }
  while (static_cast<int>(m_cellViews.size()) < count) {
    auto cell = std::make_unique<Cell>();
    const int index = static_cast<int>(m_cellViews.size());
    cell->controller = std::make_unique<CellController>(*this, index);
    cell->tile = new VideoCIView(this); // owned by this view
    cell->tile->init(0, m_logo);
    cell->tile->setParentDialog(cell->controller.get());
    // Lets eventFilter() see the tile's mouse events, from which it starts the drag of a cell.
    cell->tile->installEventFilter(this);
    auto *playBack = new QAction("Play Back From 30 s Ago", cell->tile); // owned by the tile
    // The index can be captured by value because a tile stays at its index for as long as it
    // lives.
    connect(playBack, &QAction::triggered, this, [this, index] { emit playBackRequested(index); });
    cell->tile->addMenuAction(playBack);
    cell->playBack = playBack;
    cell->tile->show();
    m_cellViews.push_back(std::move(cell));
  }
  for (int i = 0; i < count; ++i) {
    const Cell &c = *m_cellViews[static_cast<size_t>(i)];
    // A cell without a feed is tried again even if its source is unchanged. This also gives a
    // newly made cell its first subscription or line.
    if (c.source != m_cells.source(i) || (!c.feed && !c.cameraFeed))
      subscribe(i);
  }
  // A selected or single cell that no longer exists falls back to the first cell or to the whole
  // wall, before the tiles are placed by these values.
  if (m_selected >= count)
    m_selected = 0;
  if (m_single >= count)
    m_single = -1;
  placeTiles();
  refreshLines();
}

// Takes the cell back to a bare logo, then works out its new source. Each early return leaves a
// fixed line that explains the missing feed; retryWaitingCells() finds the cells to try again by
// that line.
void WallView::subscribe(int index) {
  Cell &cell = *m_cellViews[static_cast<size_t>(index)];
  VideoCIView &tile = *cell.tile;
  tile.setStats(nullptr); // before the feed whose figures it reads goes
  cell.feed.reset();
  cell.cameraFeed.reset();
  cell.source = m_cells.source(index);
  cell.fixedLine.clear();
  tile.setLogo();
  tile.setOfflineLine(QString());
  const auto *rc = std::get_if<wall::RecorderChannel>(&cell.source);
  // A camera has no recording to play back.
  cell.playBack->setEnabled(rc != nullptr);
  cell.playBack->setVisible(rc != nullptr);
  if (const auto *camera = std::get_if<wall::CameraSource>(&cell.source)) {
    subscribeCamera(cell, camera->cameraId);
    return;
  }
  if (rc == nullptr) {
    cell.fixedLine = "Drop a channel here";
    return;
  }
  tile.init(rc->channel, m_logo);
  // The site list is asked before the password, so no password is looked up for a recorder outside
  // the list. Without an m_inSiteList callback each recorder passes; without m_passwordFor none
  // has a password.
  if (m_inSiteList && !m_inSiteList(rc->recorder)) {
    cell.fixedLine = "not in the site list";
    return;
  }
  const std::optional<QString> password =
      m_passwordFor ? m_passwordFor(rc->recorder) : std::nullopt;
  if (!password) {
    cell.fixedLine = "no password";
    return;
  }
  cell.feed = m_hub.subscribe(rc->recorder, password->toStdString(), rc->channel, tile);
  // The figures belong to the feed's pipeline, so they are handed over only when there is a feed,
  // and subscribe() takes them back before that feed goes.
  if (cell.feed)
    tile.setStats(&cell.feed.pipeline().streamStats());
}

void WallView::subscribeCamera(Cell &cell, const QString &id) {
  VideoCIView &tile = *cell.tile;
  tile.init(0, m_logo);
  // Both are set together by setCameras(); a wall that was never given them cannot show cameras.
  if (m_cameraHub == nullptr || !m_cameraFor) {
    cell.fixedLine = "not shown here";
    return;
  }
  const std::optional<camera::CameraConfig> config = m_cameraFor(id);
  if (!config) {
    cell.fixedLine = "camera removed";
    return;
  }
  cell.cameraFeed = m_cameraHub->subscribe(id.toStdString(), *config, tile);
  tile.setStats(&cell.cameraFeed.pipeline().streamStats());
}

// A camera's source is just its id, so rebuildTiles() would see no difference after its settings
// changed. The cells that show it are therefore subscribed again here, and a camera that is gone
// gets its "camera removed" line.
void WallView::refreshCamera(const QString &cameraId) {
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    const auto *camera =
        std::get_if<wall::CameraSource>(&m_cellViews[static_cast<size_t>(i)]->source);
    if (camera != nullptr && camera->cameraId == cameraId)
      subscribe(i);
  }
  refreshLines();
}

// The fixed line comes first, as it explains why there is no session to ask. An empty result means
// that there is nothing to say, as when the source is connected.
QString WallView::cellLine(int index) const {
  if (index < 0 || index >= static_cast<int>(m_cellViews.size()))
    return {};
  const Cell &cell = *m_cellViews[static_cast<size_t>(index)];
  if (!cell.fixedLine.isEmpty())
    return cell.fixedLine;
  if (std::holds_alternative<wall::CameraSource>(cell.source)) {
    if (!cell.cameraFeed)
      return {};
    // The state of the session this cell shows (an edited camera's cells may still be on the
    // old one).
    const SharedState state = cell.cameraFeed.camera().state();
    return state.kind == SharedKind::Connected ? QString()
                                               : QString::fromStdString(sharedStateText(state));
  }
  const auto *rc = std::get_if<wall::RecorderChannel>(&cell.source);
  if (!cell.feed || rc == nullptr)
    return {};
  // The shared connection's state, with the countdown while it waits to try again.
  const SharedState state = m_hub.sharedState(rc->recorder);
  if (state.kind == SharedKind::Connected)
    return {};
  return QString::fromStdString(sharedStateText(state));
}

void WallView::refreshLines() {
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i)
    m_cellViews[static_cast<size_t>(i)]->tile->setOfflineLine(cellLine(i));
}

// Tries the cells that have a fixed line, for instance after a password was stored. Cells with a
// running feed have none and are not interrupted; empty cells just get their hint again.
void WallView::retryWaitingCells() {
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    if (!m_cellViews[static_cast<size_t>(i)]->fixedLine.isEmpty())
      subscribe(i);
  }
  refreshLines();
}

// Answers from the wanted cells and not from the feeds, so the channel is known even while nothing
// is connected.
std::optional<wall::RecorderChannel> WallView::cellChannel(int cell) const {
  if (cell < 0 || cell >= m_cells.count())
    return std::nullopt;
  if (const auto *rc = std::get_if<wall::RecorderChannel>(&m_cells.source(cell)))
    return *rc;
  return std::nullopt;
}

std::optional<QString> WallView::cellCamera(int cell) const {
  if (cell < 0 || cell >= m_cells.count())
    return std::nullopt;
  if (const auto *camera = std::get_if<wall::CameraSource>(&m_cells.source(cell)))
    return camera->cameraId;
  return std::nullopt;
}

// Null for a camera's cell as well, since its subscription is in cameraFeed and not in feed.
LiveSession *WallView::cellSession(int cell) {
  if (cell < 0 || cell >= static_cast<int>(m_cellViews.size()) ||
      !m_cellViews[static_cast<size_t>(cell)]->feed)
    return nullptr;
  return &m_cellViews[static_cast<size_t>(cell)]->feed.session();
}

// Finds what to listen to for the selected cell. On success, target.hold owns a claim on the
// source and the other pointers lead into it, so they may be used only as long as the hold is
// kept. On failure, target.none carries the text to show and the pointers are not set.
SoundTarget WallView::selectedSound() {
  SoundTarget target;
  if (cellCamera(m_selected) && m_cameraHub != nullptr) {
    const Cell &cell = *m_cellViews[static_cast<size_t>(m_selected)];
    auto claim = std::make_shared<CameraSubscription>(m_cameraHub->claimAlongside(cell.cameraFeed));
    if (!*claim) {
      target.none = tr("The camera is not streaming here");
      return target;
    }
    target.camera = &claim->camera().sound();
    // Moved last, after the pointer into the claim has been taken.
    target.hold = std::move(claim);
    return target;
  }
  const std::optional<wall::RecorderChannel> shown = cellChannel(m_selected);
  if (!shown) {
    target.none = tr("The selected cell shows no recorder channel or camera");
    return target;
  }
  auto claim = std::make_shared<LiveConnection>(m_hub.shareExisting(shown->recorder));
  if (!*claim) {
    target.none = tr("Connect to hear the selected channel");
    return target;
  }
  target.session = &claim->recorder();
  target.audio = &claim->pipeline().audio();
  target.channel = shown->channel;
  target.hold = std::move(claim);
  return target;
}

// Channel -1 asks for the whole recorder. After a change the order matters: the tiles are rebuilt
// before the selection moves to the cell, and cellsEdited() comes last, so that listeners find the
// wall finished.
bool WallView::dropSource(int cell, const RecorderKey &key, int channel) {
  bool changed = false;
  if (channel >= 0)
    changed = m_cells.put(cell, wall::RecorderChannel{key, channel});
  else
    changed = m_cells.putRecorder(cell, key, channelCountOf(key)) > 0;
  if (!changed)
    return false;
  rebuildTiles();
  select(cell);
  emit cellsEdited();
  return true;
}

bool WallView::dropCamera(int cell, const QString &cameraId) {
  if (!m_cells.put(cell, wall::CameraSource{cameraId}))
    return false;
  rebuildTiles();
  select(cell);
  emit cellsEdited();
  return true;
}

bool WallView::swapCells(int a, int b) {
  // A cell dropped on itself is no edit. Otherwise the selection goes to b, where the dragged
  // picture now is.
  if (a == b || !m_cells.swap(a, b))
    return false;
  rebuildTiles();
  select(b);
  emit cellsEdited();
  return true;
}

bool WallView::clearCell(int cell) {
  if (!m_cells.clear(cell))
    return false;
  rebuildTiles();
  emit cellsEdited();
  return true;
}

int WallView::channelCountOf(const RecorderKey &key) {
  // A recorder already connected for another cell has told its channel count.
  for (auto &c : m_cellViews) {
    const auto *rc = std::get_if<wall::RecorderChannel>(&c->source);
    if (rc != nullptr && rc->recorder == key && c->feed && c->feed.recorder().status().connected())
      return c->feed.recorder().channelCount();
  }
  // Without a connected feed the count is not known, so the largest is assumed.
  return kMaxChannels;
}

VideoCIView *WallView::tile(int cell) const {
  if (cell < 0 || cell >= static_cast<int>(m_cellViews.size()))
    return nullptr;
  return m_cellViews[static_cast<size_t>(cell)]->tile;
}

void WallView::select(int cell) {
  if (cell < 0 || cell >= m_cells.count())
    return;
  const bool changed = cell != m_selected;
  if (changed) {
    // A camera steered by a held key stops before the keys move to another.
    int channel = 0;
    // selectedCamera() goes by m_selected, so it has to be asked before m_selected changes;
    // otherwise the stop would go to the new camera.
    RecorderSession *camera = selectedCamera(channel);
    m_steering.releaseAll(camera, channel);
  }
  m_selected = cell;
  // Done even when the cell was selected already, because the callers may have changed the tiles
  // or the single cell. Only the signal depends on a real change.
  placeFrame();
  setDecodePriorities();
  if (changed)
    emit selectionChanged(cell);
}

void WallView::showSingle(int cell) {
  if (cell < 0 || cell >= m_cells.count())
    return;
  // Set before select(), whose decode priorities depend on it.
  m_single = cell;
  select(cell);
  placeTiles();
}

void WallView::showAll() {
  m_single = -1;
  placeTiles();
}

void WallView::placeTiles() {
  const QRect area = rect();
  const wall::WallLayout &layout = m_cells.layout();
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    VideoCIView *t = m_cellViews[static_cast<size_t>(i)]->tile;
    if (m_single >= 0) {
      // The other tiles are only hidden and keep their feeds, so returning to the whole wall needs
      // no new subscription.
      t->setVisible(i == m_single);
      if (i == m_single)
        t->setGeometry(area);
      continue;
    }
    // One pixel between cells, as the live window's grid has.
    t->setGeometry(layout.cellRect(i, area).adjusted(0, 0, -1, -1));
    t->setVisible(true);
  }
  // The frame copies the selected tile's geometry, so it is placed after the tiles.
  placeFrame();
  setDecodePriorities();
}

void WallView::setDecodePriorities() {
  // The cells of a form of more than four are small; one cell shown alone hides the others. A
  // form of large cells decodes them all alike.
  const bool small = m_cells.count() > kLargeCells;
  // With nine cells the selected one is Foreground and the other eight are Background; with four
  // all are Normal. When one cell is shown alone, it is Foreground whatever the size of the form.
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    DecodePriority priority = DecodePriority::Normal;
    if (m_single >= 0)
      priority = i == m_single ? DecodePriority::Foreground : DecodePriority::Background;
    else if (small)
      priority = i == m_selected ? DecodePriority::Foreground : DecodePriority::Background;
    m_cellViews[static_cast<size_t>(i)]->tile->setDecodePriority(priority);
  }
}

void WallView::placeFrame() {
  const VideoCIView *t = tile(m_selected);
  // isVisibleTo() also holds while the wall itself is not yet shown, so the frame placed from the
  // constructor appears together with the window.
  m_frame->setVisible(t != nullptr && t->isVisibleTo(this));
  if (t != nullptr)
    m_frame->setGeometry(t->geometry());
  // Tiles created after the frame are stacked above it, so it is raised each time.
  m_frame->raise();
}

void WallView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeTiles();
}

// Sets the channel only when it returns a session; the callers start from 0. A camera's cell or
// one without a feed gives null, and then no PTZ command is queued.
RecorderSession *WallView::selectedCamera(int &channel) {
  LiveSession *session = cellSession(m_selected);
  const auto rc = cellChannel(m_selected);
  if (session == nullptr || !rc)
    return nullptr;
  channel = rc->channel;
  return &session->recorder();
}

void WallView::keyReleaseEvent(QKeyEvent *event) {
  int channel = 0;
  RecorderSession *camera = selectedCamera(channel);
  if (!m_steering.keyReleased(*event, camera, channel))
    QWidget::keyReleaseEvent(event);
}

// The release of a held key would go to the widget that now has the focus, and the camera would
// keep moving, so it is stopped here.
void WallView::focusOutEvent(QFocusEvent *event) {
  int channel = 0;
  RecorderSession *camera = selectedCamera(channel);
  m_steering.releaseAll(camera, channel);
  QWidget::focusOutEvent(event);
}

void WallView::keyPressEvent(QKeyEvent *event) {
  int channel = 0;
  RecorderSession *camera = selectedCamera(channel);
  // Steering comes first and takes its keys even when the selected cell has nothing to steer.
  if (m_steering.keyPressed(*event, camera, channel))
    return;
  if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_8 && !event->isAutoRepeat()) {
    // The digit is the number of cells along each side: key 3 gives a grid of 3 by 3. grid() must
    // accept each n from 1 to 8, because its result is dereferenced directly.
    const int n = event->key() - Qt::Key_0;
    setLayout(*wall::WallLayout::grid(n, n));
    return;
  }
  if (event->key() == Qt::Key_0 && !event->isAutoRepeat()) {
    setLayout(wall::WallLayout::tenTile());
    return;
  }
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    clearCell(m_selected);
    return;
  }
  // Escape is taken only while a cell is shown alone; otherwise it goes on to the base class.
  if (event->key() == Qt::Key_Escape && m_single >= 0) {
    showAll();
    return;
  }
  QWidget::keyPressEvent(event);
}

int WallView::cellOfTile(QObject *tile) const {
  for (int i = 0; i < static_cast<int>(m_cellViews.size()); ++i) {
    if (m_cellViews[static_cast<size_t>(i)]->tile == tile)
      return i;
  }
  return -1;
}

int WallView::cellAt(const QPoint &point) const {
  // A single cell fills the whole area, so any point belongs to it, and a drop there changes that
  // cell.
  if (m_single >= 0)
    return m_single;
  return m_cells.layout().cellAt(point, rect());
}

bool WallView::eventFilter(QObject *watched, QEvent *event) {
  // A cell dragged onto another swaps them (a zoomed tile pans instead).
  const int cell = cellOfTile(watched);
  if (cell < 0)
    return QWidget::eventFilter(watched, event);
  auto *tileView = static_cast<VideoCIView *>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() == Qt::LeftButton) {
      // Only remembered here: the drag starts once the pointer has moved far enough, so clicks and
      // double clicks still reach the tile.
      m_dragFrom = e->position().toPoint();
      m_dragCell = cell;
    }
    setFocus(Qt::MouseFocusReason); // the keys (Delete) act on the wall
  } else if (event->type() == QEvent::MouseButtonRelease) {
    m_dragFrom.reset();
  } else if (event->type() == QEvent::MouseMove && m_dragFrom && !tileView->isZoomed()) {
    auto *e = static_cast<QMouseEvent *>(event);
    if ((e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - *m_dragFrom).manhattanLength() >=
            QApplication::startDragDistance()) {
      // Cleared before exec(), which runs its own event loop until the drop. The button's release
      // may never reach this filter, and the next move would then start a second drag.
      m_dragFrom.reset();
      auto *mime = new QMimeData; // owned by the drag
      mime->setData(kCellMime, QByteArray::number(m_dragCell));
      auto *drag = new QDrag(tileView); // owned by the tile
      drag->setMimeData(mime);
      drag->exec(Qt::MoveAction);
      // This move became a drag, so the tile does not get it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WallView::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasFormat(kSourceMime) || event->mimeData()->hasFormat(kCellMime) ||
      event->mimeData()->hasFormat(kCameraMime))
    event->acceptProposedAction();
}

void WallView::dragMoveEvent(QDragMoveEvent *event) {
  // Asked on each move, because the pointer may cross places that belong to no cell.
  if (cellAt(event->position().toPoint()) >= 0)
    event->acceptProposedAction();
  else
    event->ignore();
}

void WallView::dropEvent(QDropEvent *event) {
  const int cell = cellAt(event->position().toPoint());
  if (cell < 0)
    return;
  const QMimeData *mime = event->mimeData();
  if (mime->hasFormat(kCellMime)) {
    // A cell's number means something in its own wall only: a cell of another wall is not
    // swapped in.
    if (event->source() == nullptr || event->source()->parent() != this) {
      // The drag was made with a tile as its source, and a tile's parent is its wall. The source
      // is null when the drag comes from another program.
      event->ignore();
      return;
    }
    bool ok = false;
    // toInt() gives 0 for text that is no number, and ok keeps that from being taken for cell 0.
    const int from = mime->data(kCellMime).toInt(&ok);
    if (ok)
      swapCells(from, cell);
    event->acceptProposedAction();
    return;
  }
  if (mime->hasFormat(kCameraMime)) {
    const std::optional<QString> id = decodeCamera(mime->data(kCameraMime));
    if (!id) {
      dvr_log("wall : a drop that names no camera is ignored");
      return;
    }
    dropCamera(cell, *id);
    event->acceptProposedAction();
    return;
  }
  // The format needs no test of its own: if it is absent, the data is empty, which is no JSON
  // object, and decodeSource() refuses it.
  RecorderKey key;
  int channel = 0;
  if (!decodeSource(mime->data(kSourceMime), key, channel)) {
    dvr_log("wall : a drop that names no recorder channel is ignored");
    return;
  }
  dropSource(cell, key, channel);
  event->acceptProposedAction();
}

} // namespace dvr
