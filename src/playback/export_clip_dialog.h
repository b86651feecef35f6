#pragma once

#include "playback_core/clip_export.h"

#include <QDialog>

#include <atomic>
#include <thread>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace dvr {

// "Export Clip...": one channel of the recorder's archive between two moments (UTC, the
// recorder's wall clock) into an MP4 file. The export runs its own playback session on a worker
// thread, so the window stays responsive and its own playback goes on; a progress bar follows
// it and Cancel ends it (the partial file is removed). Closing the dialog cancels a running
// export and waits for its session to end.
class ExportClipDialog : public QDialog {
  Q_OBJECT

public:
  // `defaults` gives the recorder, the channel (0-based) and the start; the end starts a minute
  // later, the file in the home folder named after channel and start (and renamed with them
  // until the user names it).
  ExportClipDialog(const ClipRequest &defaults, QWidget *parent = nullptr);
  ~ExportClipDialog() override;

  // The recorder's channel count, when the window knows it: the channel box offers no other.
  void setChannelCount(int count);
  // The Export button: checks the fields, asks before replacing a file, and starts the export.
  // False when it did not start (the reason is shown).
  bool startExport();
  // The Cancel button while an export runs (else the dialog closes).
  void cancelExport();
  bool running() const { return m_worker.joinable() && !m_done.load(); }

  QSpinBox *channelBox() const { return m_channel; }
  QDateTimeEdit *fromEdit() const { return m_from; }
  QDateTimeEdit *toEdit() const { return m_to; }
  QLineEdit *fileEdit() const { return m_file; }
  QProgressBar *progressBar() const { return m_progress; }
  QLabel *resultLabel() const { return m_result; }
  QPushButton *exportButton() const { return m_export; }
  QPushButton *cancelButton() const { return m_cancelButton; }

signals:
  // An export ended: ok, and what happened (as the dialog shows it).
  void exportFinished(bool ok, const QString &message);

protected:
  void reject() override;

private:
  void browse();
  // The file name follows the channel and the start while it is the one the dialog proposed.
  void proposeFileName();
  void setRunning(bool running);
  void onFinished(const ClipOutcome &outcome);
  void joinWorker();

  ClipRequest m_defaults;
  QSpinBox *m_channel;
  QDateTimeEdit *m_from;
  QDateTimeEdit *m_to;
  QLineEdit *m_file;
  QString m_proposedFile; // the name the dialog last proposed
  QPushButton *m_browse;
  QProgressBar *m_progress;
  QLabel *m_result;
  QPushButton *m_export;
  QPushButton *m_cancelButton;

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_done{false};
};

} // namespace dvr
