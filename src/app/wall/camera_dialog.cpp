/*
 * Lets the user type a camera's settings and try them before accepting. setCamera fills the fields
 * for editing and typed reads them back. A test runs while the dialog stays usable: startTest
 * creates a CameraTrial and starts a timer, and pollTest asks the trial for its result at each
 * tick until there is one or the time limit passes. m_trial is set just while a test runs, which
 * is what testLine and pollTest go by.
 */
#include "app/wall/camera_dialog.h"

#include "camera/camera_trial.h"
#include "camera/camera_url.h"
#include "protocol/dvr_log.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dvr {

namespace {
constexpr int kPictureWidth = 320;
// The connection has 10 s; a stream that has not given a picture some seconds after that never
// will (a codec the decoder cannot read, a camera that sends nothing decodable).
constexpr qint64 kTestLimitMs = 20000;
} // namespace

CameraDialog::CameraDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Add Camera");
  auto *form = new QFormLayout(this); // owned by the dialog
  m_name = new QLineEdit;
  m_name->setMaxLength(camera::kMaxCameraNameChars);
  m_url = new QLineEdit;
  m_url->setMaxLength(camera::kMaxCameraUrlChars);
  m_url->setPlaceholderText("rtsp://192.168.1.20:554/stream1");
  m_user = new QLineEdit;
  m_user->setMaxLength(camera::kMaxCameraUserChars);
  m_password = new QLineEdit;
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setMaxLength(128);
  m_transport = new QComboBox;
  // The order matters: setCamera and typed take index 1 as UDP, and typed reads any other index as
  // TCP.
  m_transport->addItems({"TCP", "UDP"});
  form->addRow("Name", m_name);
  form->addRow("URL", m_url);
  form->addRow("User", m_user);
  form->addRow("Password", m_password);
  form->addRow("Transport", m_transport);
  m_test = new QPushButton("Test");
  form->addRow(m_test);
  m_result = new QLabel;
  m_result->setWordWrap(true);
  m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(m_result);
  m_picture = new QLabel;
  m_picture->setMinimumSize(kPictureWidth, kPictureWidth * 3 / 4);
  m_picture->setAlignment(Qt::AlignCenter);
  form->addRow(m_picture);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  connect(m_test, &QPushButton::clicked, this, &CameraDialog::startTest);
  m_poll.setInterval(100);
  connect(&m_poll, &QTimer::timeout, this, &CameraDialog::pollTest);
}

// Destroying m_trial needs the complete CameraTrial type, which camera_trial.h brings in here.
CameraDialog::~CameraDialog() = default;

void CameraDialog::setCamera(const camera::CameraEntry &entry) {
  setWindowTitle("Edit Camera");
  m_name->setText(entry.name);
  m_url->setText(entry.url);
  m_user->setText(entry.user);
  m_password->clear();
  m_password->setPlaceholderText("(unchanged)");
  m_transport->setCurrentIndex(entry.transport == camera::CameraTransport::Udp ? 1 : 0);
}

TypedCamera CameraDialog::typed() const {
  TypedCamera t;
  t.name = m_name->text();
  t.url = m_url->text();
  t.user = m_user->text();
  t.password = m_password->text();
  t.transport = m_transport->currentIndex() == 1 ? camera::CameraTransport::Udp
                                                 : camera::CameraTransport::Tcp;
  return t;
}

void CameraDialog::startTest() {
  // Drops the last trial and its picture first, so a refused URL does not leave an old picture
  // beside the new message.
  m_trial.reset();
  m_shot = QImage();
  m_picture->clear();
  camera::CameraConfig config;
  const TypedCamera t = typed();
  config.name = t.name.toStdString();
  config.user = t.user.trimmed().toStdString();
  config.password = t.password.toStdString();
  config.transport = t.transport;
  if (auto error = camera::setCameraUrl(config, t.url.trimmed().toStdString())) {
    m_result->setText(QString::fromStdString(*error));
    return;
  }
  // config is moved into the trial below, so its URL has to be logged before that.
  dvr_log("cameras: testing %s", config.url.c_str());
  m_result->setText("Testing...");
  // Off while a trial runs; both ways a trial ends in pollTest switch it on again.
  m_test->setEnabled(false);
  m_trial = std::make_unique<camera::CameraTrial>(std::move(config));
  m_testTime.start();
  m_poll.start();
}

void CameraDialog::pollTest() {
  if (!m_trial) {
    m_poll.stop();
    return;
  }
  const std::optional<camera::TrialResult> result = m_trial->result();
  if (!result) {
    if (m_testTime.elapsed() < kTestLimitMs)
      return;
    m_poll.stop();
    m_trial.reset();
    m_test->setEnabled(true);
    m_result->setText(QString("no picture within %1 s").arg(kTestLimitMs / 1000));
    return;
  }
  m_poll.stop();
  // result is a local copy, so the trial can go before the summary and the picture are used.
  m_trial.reset();
  m_test->setEnabled(true);
  m_result->setText(QString::fromStdString(result->summary()));
  m_shot = result->picture;
  // Only the label gets the scaled copy; m_shot keeps the full size. A 1920x1080 picture is shown
  // as 320x180 within the 320x240 area.
  if (!m_shot.isNull())
    m_picture->setPixmap(QPixmap::fromImage(m_shot.scaled(
        kPictureWidth, kPictureWidth * 3 / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Empty while a test runs, so "Testing..." is never returned; afterwards it is the text on show,
// be it a summary, a URL error or the time limit message.
QString CameraDialog::testLine() const { return m_trial ? QString() : m_result->text(); }

QImage CameraDialog::testPicture() const { return m_shot; }

} // namespace dvr
