#pragma once

#include "app/wall/site_recorders.h"

#include <QTreeWidget>

#include <vector>

namespace dvr {

// The wall's side panel: the site list's recorders, each with its channels and the state of its
// connection. A channel or a whole recorder is dragged from here onto the wall's cells.
class RecorderPanel : public QTreeWidget {
  Q_OBJECT

public:
  explicit RecorderPanel(QWidget *parent = nullptr);

  void setRecorders(const std::vector<SiteRecorder> &recorders);
  const std::vector<SiteRecorder> &recorders() const { return m_recorders; }
  // The state shown beside a recorder ("idle", "connecting", "connected", "Disconnected -
  // reconnecting in 4 s", a refusal's text).
  void setState(const RecorderKey &key, const QString &state);
  QString state(const RecorderKey &key) const;
  // The recorder's channels as its connection told them: the rows past them are hidden (all 16
  // are listed until a connection has told).
  void setChannelCount(const RecorderKey &key, int count);
  int channelsListed(const RecorderKey &key) const;
  // The drag data of a row (a recorder: channel -1).
  QMimeData *dragData(QTreeWidgetItem *item) const;

protected:
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
  QStringList mimeTypes() const override;

private:
  QTreeWidgetItem *itemOf(const RecorderKey &key) const;

  std::vector<SiteRecorder> m_recorders;
};

} // namespace dvr
