/*
 * Shows recorders with their channels, and cameras under one heading row, in a two-column tree,
 * and turns a dragged row into the data a wall accepts. Rows carry their identity in item data
 * roles; a recorder's or channel's row holds an index into m_recorders, so rows and vector are
 * replaced together in setRecorders(). States arrive by recorder key or camera id, are matched to
 * a row by a search and live only as the text of the second column, from which they are read back.
 * The context menu changes nothing itself: it emits signals and leaves the work to whoever is
 * connected.
 */
#include "app/wall/recorder_panel.h"

#include "app/wall/wall_view.h"
#include "protocol/recorder_session.h"

#include <map>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

namespace dvr {
namespace {

constexpr int kRecorderRole = Qt::UserRole;    // index into m_recorders
constexpr int kChannelRole = Qt::UserRole + 1; // 0..15, or -1 on a recorder's row
constexpr int kCameraRole = Qt::UserRole + 2;  // a camera's id on its row

} // namespace

RecorderPanel::RecorderPanel(QWidget *parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({"Recorder", "State"});
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void RecorderPanel::setRecorders(const std::vector<SiteRecorder> &recorders) {
  // clear() deletes the cameras' heading along with the recorders' rows, so the pointer to it must
  // be reset before listCameras() tests it. The heading is then made anew, after the recorders.
  clear();
  m_cameraRoot = nullptr;
  m_recorders = recorders;
  for (int r = 0; r < static_cast<int>(recorders.size()); ++r) {
    auto *item = new QTreeWidgetItem(this); // owned by the tree
    item->setText(0, recorders[static_cast<size_t>(r)].name);
    item->setToolTip(0, recorders[static_cast<size_t>(r)].key.text());
    item->setText(1, "idle");
    item->setData(0, kRecorderRole, r);
    item->setData(0, kChannelRole, -1);
    // A row is made for each possible channel, so a child's position is its channel number.
    // setChannelCount() relies on this and hides rows instead of deleting them.
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      auto *channel = new QTreeWidgetItem(item); // owned by its recorder's row
      channel->setText(0, QString("CH-%1").arg(ch + 1));
      channel->setData(0, kRecorderRole, r);
      channel->setData(0, kChannelRole, ch);
    }
  }
  listCameras();
}

void RecorderPanel::setCameras(const std::vector<camera::CameraEntry> &cameras) {
  m_cameras = cameras;
  listCameras();
}

void RecorderPanel::listCameras() {
  if (m_cameraRoot == nullptr) {
    m_cameraRoot = new QTreeWidgetItem(this); // owned by the tree
    m_cameraRoot->setText(0, "Cameras");
    // A role that was never set reads as 0 through toInt(), which would pass for the first
    // recorder. The -1 keeps the heading and the camera rows out of itemOf() and dragData().
    m_cameraRoot->setData(0, kRecorderRole, -1);
    // Enabled but neither selectable nor draggable: the heading names no single source that a cell
    // could show.
    m_cameraRoot->setFlags(Qt::ItemIsEnabled);
    m_cameraRoot->setExpanded(true);
  }
  // Rows of cameras still listed keep their state.
  std::map<QString, QString> states;
  // takeChildren() detaches the rows without deleting them, so this loop owns them and frees each
  // one after noting its state under the camera's id.
  for (QTreeWidgetItem *row : m_cameraRoot->takeChildren()) {
    states[row->data(0, kCameraRole).toString()] = row->text(1);
    delete row;
  }
  for (const camera::CameraEntry &c : m_cameras) {
    auto *row = new QTreeWidgetItem(m_cameraRoot); // owned by the cameras' row
    row->setText(0, c.name);
    row->setToolTip(0, c.url); // never with credentials: the list keeps none
    row->setData(0, kRecorderRole, -1);
    row->setData(0, kCameraRole, c.id);
    // A camera that had no row before has no state to carry over and begins as "idle".
    const auto known = states.find(c.id);
    row->setText(1, known != states.end() ? known->second : QString("idle"));
  }
  m_cameraRoot->setExpanded(true);
}

QTreeWidgetItem *RecorderPanel::cameraItem(const QString &id) const {
  // The heading does not exist until listCameras() has run once; until then no camera is found.
  for (int i = 0; m_cameraRoot != nullptr && i < m_cameraRoot->childCount(); ++i) {
    if (m_cameraRoot->child(i)->data(0, kCameraRole).toString() == id)
      return m_cameraRoot->child(i);
  }
  return nullptr;
}

void RecorderPanel::setCameraState(const QString &id, const QString &state) {
  if (QTreeWidgetItem *row = cameraItem(id); row != nullptr && row->text(1) != state)
    row->setText(1, state);
}

QString RecorderPanel::cameraState(const QString &id) const {
  const QTreeWidgetItem *row = cameraItem(id);
  return row != nullptr ? row->text(1) : QString();
}

void RecorderPanel::contextMenuEvent(QContextMenuEvent *event) {
  // The event is the viewport's: its position is in the viewport, as itemAt takes it.
  const QTreeWidgetItem *row = itemAt(event->pos());
  // The id is empty on blank space, on the heading and on a recorder's or channel's row, so only
  // "Add Camera..." is offered there. The actions capture the id by value because the row may be
  // rebuilt while the menu is open.
  const QString id = row != nullptr ? row->data(0, kCameraRole).toString() : QString();
  QMenu menu(this);
  connect(menu.addAction("Add Camera..."), &QAction::triggered, this,
          &RecorderPanel::addCameraRequested);
  if (!id.isEmpty()) {
    connect(menu.addAction("Edit Camera..."), &QAction::triggered, this,
            [this, id] { emit editCameraRequested(id); });
    connect(menu.addAction("Remove Camera"), &QAction::triggered, this,
            [this, id] { emit removeCameraRequested(id); });
  }
  menu.exec(event->globalPos());
}

void RecorderPanel::setChannelCount(const RecorderKey &key, int count) {
  QTreeWidgetItem *item = itemOf(key);
  // A count of 0 or less leaves the rows as they are. With a count of 4, rows 0 to 3 show and the
  // rest are hidden; a larger count later shows rows again.
  if (item == nullptr || count <= 0)
    return;
  for (int ch = 0; ch < item->childCount(); ++ch)
    item->child(ch)->setHidden(ch >= count);
}

int RecorderPanel::channelsListed(const RecorderKey &key) const {
  const QTreeWidgetItem *item = itemOf(key);
  int listed = 0;
  for (int ch = 0; item != nullptr && ch < item->childCount(); ++ch)
    listed += item->child(ch)->isHidden() ? 0 : 1;
  return listed;
}

QTreeWidgetItem *RecorderPanel::itemOf(const RecorderKey &key) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = topLevelItem(i);
    const int r = item->data(0, kRecorderRole).toInt();
    if (r >= 0 && r < static_cast<int>(m_recorders.size()) &&
        m_recorders[static_cast<size_t>(r)].key == key)
      return item;
  }
  return nullptr;
}

void RecorderPanel::setState(const RecorderKey &key, const QString &state) {
  if (QTreeWidgetItem *item = itemOf(key); item != nullptr && item->text(1) != state)
    item->setText(1, state);
}

QString RecorderPanel::state(const RecorderKey &key) const {
  const QTreeWidgetItem *item = itemOf(key);
  return item != nullptr ? item->text(1) : QString();
}

QMimeData *RecorderPanel::dragData(QTreeWidgetItem *item) const {
  if (item == nullptr)
    return nullptr;
  // Cameras are tested first, since their recorder index of -1 would be refused below.
  if (const QString id = item->data(0, kCameraRole).toString(); !id.isEmpty()) {
    auto *mime = new QMimeData; // owned by the caller (the drag)
    mime->setData(WallView::kCameraMime, id.toUtf8());
    return mime;
  }
  const int r = item->data(0, kRecorderRole).toInt();
  if (r < 0 || r >= static_cast<int>(m_recorders.size()))
    return nullptr;
  // A recorder's own row carries channel -1, which the wall reads as the whole recorder.
  auto *mime = new QMimeData; // owned by the caller (the drag)
  mime->setData(WallView::kSourceMime,
                WallView::encodeSource(m_recorders[static_cast<size_t>(r)].key,
                                       item->data(0, kChannelRole).toInt()));
  return mime;
}

// Single selection means there is one item at most. A null result makes Qt start no drag.
QMimeData *RecorderPanel::mimeData(const QList<QTreeWidgetItem *> &items) const {
  return items.isEmpty() ? nullptr : dragData(items.first());
}

QStringList RecorderPanel::mimeTypes() const {
  return {WallView::kSourceMime, WallView::kCameraMime};
}

} // namespace dvr
