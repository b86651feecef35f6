#pragma once

#include "app/wall/site_recorders.h"
#include "camera/camera_list.h"

#include <QTreeWidget>

#include <vector>

namespace dvr {

// The wall's side panel: the site list's recorders, each with its channels and the state of its
// connection, and the cameras, each with the state of its session. A channel, a whole recorder or
// a camera is dragged from here onto the wall's cells. Its context menu adds, edits and removes
// cameras (the window does it).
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
  // The cameras, under their own row after the recorders.
  void setCameras(const std::vector<camera::CameraEntry> &cameras);
  const std::vector<camera::CameraEntry> &cameras() const { return m_cameras; }
  // "idle", "connecting", "streaming", "Disconnected - reconnecting in 4 s", a refusal's text.
  void setCameraState(const QString &id, const QString &state);
  QString cameraState(const QString &id) const;
  // The row of a camera (nullptr when it is not listed).
  QTreeWidgetItem *cameraItem(const QString &id) const;
  // The drag data of a row (a recorder: channel -1; a camera: its id).
  QMimeData *dragData(QTreeWidgetItem *item) const;

signals:
  void addCameraRequested();
  void editCameraRequested(const QString &id);
  void removeCameraRequested(const QString &id);

protected:
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
  QStringList mimeTypes() const override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  QTreeWidgetItem *itemOf(const RecorderKey &key) const;
  void listCameras();

  std::vector<SiteRecorder> m_recorders;
  std::vector<camera::CameraEntry> m_cameras;
  QTreeWidgetItem *m_cameraRoot = nullptr; // owned by the tree
};

} // namespace dvr
