#pragma once

#include "app/wall/camera_catalog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dvr {

namespace camera {
class CameraTrial;
}

// Add Camera / Edit Camera: name, URL, user, password and transport, with a Test button that
// streams the camera briefly and shows its first picture with the stream's codec, size and frame
// rate, or the server's answer ("401 Unauthorized", "404 Not Found", "no answer within 10 s").
// The password field is never filled from the keyring: left empty while editing, the stored
// password stays.
class CameraDialog : public QDialog {
  Q_OBJECT

public:
  explicit CameraDialog(QWidget *parent = nullptr);
  ~CameraDialog() override;

  // Fills the fields from a kept camera (Edit Camera).
  void setCamera(const camera::CameraEntry &entry);
  TypedCamera typed() const;

  // Starts the test of what the fields say now (the Test button).
  void startTest();
  bool testRunning() const { return m_trial != nullptr; }
  // The test's line and picture (empty until it has an answer).
  QString testLine() const;
  QImage testPicture() const;

  // The fields, for tests.
  QLineEdit &nameField() const { return *m_name; }
  QLineEdit &urlField() const { return *m_url; }
  QLineEdit &userField() const { return *m_user; }
  QLineEdit &passwordField() const { return *m_password; }
  QComboBox &transportField() const { return *m_transport; }

private:
  void pollTest();

  QLineEdit *m_name = nullptr; // all owned by the dialog's layout
  QLineEdit *m_url = nullptr;
  QLineEdit *m_user = nullptr;
  QLineEdit *m_password = nullptr;
  QComboBox *m_transport = nullptr;
  QPushButton *m_test = nullptr;
  QLabel *m_result = nullptr;
  QLabel *m_picture = nullptr;
  QImage m_shot;
  QTimer m_poll;
  QElapsedTimer m_testTime;
  std::unique_ptr<camera::CameraTrial> m_trial;
};

} // namespace dvr
