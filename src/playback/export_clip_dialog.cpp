/*
 * Collects a channel, a time span and a file name, checks them, and hands the copied request to a
 * worker thread that exports the clip. The worker never touches a widget: progress and outcome
 * come back as queued calls on the UI thread. Two atomics link the threads: m_cancel carries the
 * wish to stop to the worker, m_done tells the UI thread that the export call has returned. Each
 * path that starts a new worker or ends the dialog joins the old thread first.
 */
#include "playback/export_clip_dialog.h"

#include "protocol/dvr_log.h"
#include "protocol/worker_thread.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeZone>
#include <QVBoxLayout>

namespace dvr {
namespace {

constexpr char kFormat[] = "yyyy-MM-dd HH:mm:ss";

QDateTimeEdit *utcEdit(int64_t t, QWidget *parent) {
  auto *edit = new QDateTimeEdit(parent); // owned by the dialog
  edit->setTimeSpec(Qt::UTC);             // the recorder's wall clock is read as UTC everywhere
  edit->setDisplayFormat(kFormat);
  edit->setDateTime(QDateTime::fromSecsSinceEpoch(t, Qt::UTC));
  return edit;
}

// Channel 0 from second 0 gives CH1_19700101_000000.mp4: the channel is counted from 1 as in the
// box, and the stamp is UTC like the time fields.
QString defaultFile(int channel, int64_t from) {
  const QString stamp = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).toString("yyyyMMdd_HHmmss");
  return QDir::home().filePath(QString("CH%1_%2.mp4").arg(channel + 1).arg(stamp));
}

} // namespace

ExportClipDialog::ExportClipDialog(const ClipRequest &defaults, QWidget *parent)
    : QDialog(parent), m_defaults(defaults) {
  setObjectName("exportClipDialog");
  setWindowTitle("Export Clip");
  m_channel = new QSpinBox(this); // widgets below are owned by the dialog
  m_channel->setRange(1, 16);
  m_channel->setValue(defaults.channel + 1);
  m_channel->setPrefix("CH-");
  m_from = utcEdit(defaults.from, this);
  // An end that is not after the start is replaced: from 1000 to 0 becomes 1000 to 1060.
  m_to = utcEdit(defaults.to > defaults.from ? defaults.to : defaults.from + 60, this);
  m_proposedFile = defaultFile(defaults.channel, defaults.from);
  m_file = new QLineEdit(m_proposedFile, this);
  // Connected only now that both fields hold their defaults and m_file exists, because the slot
  // reads all three.
  connect(m_from, &QDateTimeEdit::dateTimeChanged, this, &ExportClipDialog::proposeFileName);
  connect(m_channel, &QSpinBox::valueChanged, this, &ExportClipDialog::proposeFileName);
  m_browse = new QPushButton("Browse...", this);
  connect(m_browse, &QPushButton::clicked, this, &ExportClipDialog::browse);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(m_file);
  fileRow->addWidget(m_browse);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_result = new QLabel(this);
  m_result->setWordWrap(true);
  m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_export = new QPushButton("Export", this);
  m_export->setDefault(true);
  m_cancelButton = new QPushButton("Close", this);
  connect(m_export, &QPushButton::clicked, this, &ExportClipDialog::startExport);
  connect(m_cancelButton, &QPushButton::clicked, this, &ExportClipDialog::cancelExport);

  auto *form = new QFormLayout;
  form->addRow("Channel:", m_channel);
  form->addRow("From (UTC):", m_from);
  form->addRow("To (UTC):", m_to);
  form->addRow("File:", fileRow);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_export);
  buttons->addWidget(m_cancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_progress);
  layout->addWidget(m_result);
  layout->addLayout(buttons);
  resize(520, sizeHint().height());
}

ExportClipDialog::~ExportClipDialog() {
  // The worker uses this object and m_cancel, so it has to end before the members go. Destroying a
  // std::thread that is still joinable would also terminate the program.
  m_cancel.store(true);
  joinWorker();
}

void ExportClipDialog::joinWorker() {
  if (m_worker.joinable())
    m_worker.join(); // the export ends its session within a poll (0.1 s) of the cancel
}

void ExportClipDialog::setChannelCount(int count) {
  // Other counts leave the range as it was. Lowering the maximum below the current channel makes
  // the spin box clamp its value, which in turn renames a proposed file.
  if (count >= 1 && count <= 16)
    m_channel->setMaximum(count);
}

void ExportClipDialog::browse() {
  // The file dialog asks before replacing a file itself.
  const QString chosen =
      QFileDialog::getSaveFileName(this, "Export Clip", m_file->text(), "MP4 video (*.mp4)");
  if (!chosen.isEmpty())
    m_file->setText(chosen);
}

void ExportClipDialog::proposeFileName() {
  if (m_file->text() != m_proposedFile)
    return; // a name of the user's own stays
  m_proposedFile = defaultFile(m_channel->value() - 1, m_from->dateTime().toSecsSinceEpoch());
  m_file->setText(m_proposedFile);
}

bool ExportClipDialog::startExport() {
  if (running())
    return false;
  // Assigning a new thread to a joinable m_worker would terminate the program, so the old one is
  // joined even though its work is over.
  joinWorker();      // a finished export's thread
  m_result->clear(); // the last attempt's line says nothing about this one
  // Starting from the defaults keeps whatever the fields below do not set, such as which recorder
  // to ask.
  ClipRequest request = m_defaults;
  request.channel = m_channel->value() - 1;
  request.from = m_from->dateTime().toSecsSinceEpoch();
  request.to = m_to->dateTime().toSecsSinceEpoch();
  // Cleaned once here, so that the checks, the question about replacing and the export all work on
  // the same path.
  request.path = QDir::cleanPath(m_file->text().trimmed()).toStdString();
  request.overwrite = false;
  auto why = checkClipRequest(request);
  if (!why)
    why = checkClipFolder(request.path);
  if (why) {
    m_result->setText("Cannot export: " + QString::fromStdString(*why) + ".");
    return false;
  }
  if (QFileInfo::exists(QString::fromStdString(request.path))) {
    const auto answer = QMessageBox::question(
        this, "Export Clip",
        QString("%1 exists. Replace it?").arg(QString::fromStdString(request.path)));
    if (answer != QMessageBox::Yes)
      return false;
    request.overwrite = true;
  }
  // Both flags are reset before the thread starts. A cancel left from the last export would reach
  // this one too, and an old m_done would make running() false while it works.
  m_cancel.store(false);
  m_done.store(false);
  m_progress->setValue(0);
  m_result->setText("Exporting...");
  setRunning(true);
  // The request is captured by value, so the worker reads no fields of the dialog.
  m_worker = std::thread([this, request] {
    nameThisThread("dvr-export");
    const ClipOutcome outcome = exportClip(
        request,
        [this](double fraction) {
          // The cast cuts off the fraction: 0.426 shows as 42.
          const int percent = static_cast<int>(fraction * 100.0);
          QMetaObject::invokeMethod(
              this, [this, percent] { m_progress->setValue(percent); }, Qt::QueuedConnection);
        },
        m_cancel);
    // From here running() is false although the thread can still be joined; onFinished does that.
    m_done.store(true);
    QMetaObject::invokeMethod(
        this, [this, outcome] { onFinished(outcome); }, Qt::QueuedConnection);
  });
  return true;
}

void ExportClipDialog::cancelExport() {
  if (running()) {
    // This only asks. The worker's outcome arrives later through onFinished, which enables the
    // button again and replaces the text.
    m_cancel.store(true);
    m_cancelButton->setEnabled(false); // until the session has ended
    m_result->setText("Cancelling...");
    return;
  }
  reject();
}

void ExportClipDialog::reject() {
  // Set even when nothing runs, since startExport clears it again. The join blocks the UI thread,
  // but the calls the worker posts to it are queued and do not wait for it, so the two cannot
  // block each other.
  m_cancel.store(true);
  joinWorker();
  QDialog::reject();
}

void ExportClipDialog::setRunning(bool running) {
  for (QWidget *w :
       std::initializer_list<QWidget *>{m_channel, m_from, m_to, m_file, m_browse, m_export})
    w->setEnabled(!running);
  // Enabled in both states, because cancelExport switches it off while it waits for the worker.
  m_cancelButton->setEnabled(true);
  m_cancelButton->setText(running ? "Cancel" : "Close");
}

void ExportClipDialog::onFinished(const ClipOutcome &outcome) {
  joinWorker();
  setRunning(false);
  QString message = QString::fromStdString(outcome.message);
  if (outcome.ok) {
    m_progress->setValue(100);
    message[0] = message[0].toUpper();
    m_result->setText(message + ".");
  } else {
    m_progress->setValue(0);
    if (outcome.cancelled) {
      message[0] = message[0].toUpper();
      m_result->setText(message + ".");
    } else {
      m_result->setText("Export failed: " + message + ".");
    }
  }
  // Emitted last, so a receiver finds running() false, the fields enabled and the label already
  // holding the final text.
  emit exportFinished(outcome.ok, m_result->text());
}

} // namespace dvr
