#include "app/wall/recorder_panel.h"

#include "app/wall/wall_view.h"
#include "protocol/recorder_session.h"

#include <QHeaderView>
#include <QMimeData>

namespace dvr {
namespace {

constexpr int kRecorderRole = Qt::UserRole;    // index into m_recorders
constexpr int kChannelRole = Qt::UserRole + 1; // 0..15, or -1 on a recorder's row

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
  clear();
  m_recorders = recorders;
  for (int r = 0; r < static_cast<int>(recorders.size()); ++r) {
    auto *item = new QTreeWidgetItem(this); // owned by the tree
    item->setText(0, recorders[static_cast<size_t>(r)].name);
    item->setToolTip(0, recorders[static_cast<size_t>(r)].key.text());
    item->setText(1, "idle");
    item->setData(0, kRecorderRole, r);
    item->setData(0, kChannelRole, -1);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      auto *channel = new QTreeWidgetItem(item); // owned by its recorder's row
      channel->setText(0, QString("CH-%1").arg(ch + 1));
      channel->setData(0, kRecorderRole, r);
      channel->setData(0, kChannelRole, ch);
    }
  }
}

void RecorderPanel::setChannelCount(const RecorderKey &key, int count) {
  QTreeWidgetItem *item = itemOf(key);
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
  const int r = item->data(0, kRecorderRole).toInt();
  if (r < 0 || r >= static_cast<int>(m_recorders.size()))
    return nullptr;
  auto *mime = new QMimeData; // owned by the caller (the drag)
  mime->setData(WallView::kSourceMime,
                WallView::encodeSource(m_recorders[static_cast<size_t>(r)].key,
                                       item->data(0, kChannelRole).toInt()));
  return mime;
}

QMimeData *RecorderPanel::mimeData(const QList<QTreeWidgetItem *> &items) const {
  return items.isEmpty() ? nullptr : dragData(items.first());
}

QStringList RecorderPanel::mimeTypes() const { return {WallView::kSourceMime}; }

} // namespace dvr
