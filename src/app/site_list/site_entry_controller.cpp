#include "app/site_list/site_entry_controller.h"

#include "app/site_list/credential_store.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_address.h"
#include "protocol/settings.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace dvr {

namespace {

const QString kEmpty;

bool inTable(int row, int column) {
  return row >= 0 && row < site::kRowCap && column >= 0 && column < site::kColumns;
}

// "The password of row 3", "The passwords of rows 3 and 7", "The passwords of rows 1, 3 and 7":
// the user counts rows from 1.
QString passwordsOfRows(const std::bitset<site::kRowCap> &rows) {
  QStringList numbers;
  for (int r = 0; r < site::kRowCap; ++r) {
    if (rows.test(static_cast<size_t>(r)))
      numbers << QString::number(r + 1);
  }
  if (numbers.size() == 1)
    return "The password of row " + numbers.front();
  const QString last = numbers.takeLast();
  return "The passwords of rows " + numbers.join(", ") + " and " + last;
}

// Why a site list value cannot be a recorder's address or port; empty when it can. An empty cell
// is an unused one.
QString valueProblem(int column, const QString &text) {
  if (text.isEmpty())
    return {};
  if (column == site::kAddressColumn) {
    const QByteArray utf8 = text.toUtf8();
    if (auto why = checkRecorderHost(std::string_view(utf8.constData(), utf8.size())))
      return QString::fromStdString(*why);
  }
  if (column == site::kPortColumn) {
    bool number = false;
    const qlonglong port = text.toLongLong(&number);
    if (!number)
      return QString("\"%1\" is not a port number").arg(text);
    if (auto why = checkRecorderPort(port))
      return QString::fromStdString(*why);
  }
  return {};
}

} // namespace

QString SiteEntryController::SaveResult::message() const {
  QStringList parts;
  if (!fileSaved)
    parts << QString("The site list could not be saved: %1").arg(fileError);
  if (passwordRowsFailed.any()) {
    const bool one = passwordRowsFailed.count() == 1;
    parts << QString("%1 could not be kept in the keyring (%2); %3 not written to the site file "
                     "either.")
                 .arg(passwordsOfRows(passwordRowsFailed), storeError, one ? "it is" : "they are");
  }
  if (fileRowsKept.any()) {
    const bool one = fileRowsKept.count() == 1;
    parts << QString("%1 could not be moved into the keyring (%2); %3 in the site file as before.")
                 .arg(passwordsOfRows(fileRowsKept), storeError, one ? "it stays" : "they stay");
  }
  if (passwordRowsFailed.none() && removalRowsFailed.any())
    parts << QString("Passwords emptied in the list could not be removed from the keyring (%1).")
                 .arg(storeError);
  return parts.join("\n\n");
}

SiteEntryController::SiteEntryController(CredentialStore &store, QString filePath, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_filePath(std::move(filePath)) {}

QString SiteEntryController::getAppPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder); // a failure shows when the file is saved
  return folder + "/siteEntry.ndi";
}

void SiteEntryController::clear() {
  beginResetModel();
  m_data = {};
  m_refusedAddress = {};
  m_refusedPort = {};
  endResetModel();
}

void SiteEntryController::onOpen() {
  clear();
  dvr_log("onOpen");
  beginResetModel();
  m_stored.fill(std::nullopt);
  QFile file(m_filePath);
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray bytes = file.readAll();
    site::scramble(bytes, settings().siteKey);
    if (auto table = site::parsePlainText(bytes))
      m_data = *table;
    else
      dvr_log("site file is not UTF-8; the list opens empty");
  }
  m_inFile = m_data[site::kPasswordColumn];
  readStoredPasswords();
  endResetModel();
}

void SiteEntryController::readStoredPasswords() {
  auto &passwords = m_data[site::kPasswordColumn];
  int unread = 0;
  for (int r = 0; r < site::kRowCap; ++r) {
    const auto row = static_cast<size_t>(r);
    if (!m_inFile[row].isEmpty())
      continue; // a password from an older file wins; the store is not asked
    // After one failed read the rest stay unread: a locked keyring would ask to be unlocked for
    // every row, and a store that does not answer costs its time-out per row.
    if (unread > 0) {
      ++unread;
      continue;
    }
    QString stored;
    switch (m_store.readPassword(m_filePath, r, stored)) {
    case CredentialStore::Result::Ok:
      passwords[row] = stored;
      m_stored[row] = stored;
      break;
    case CredentialStore::Result::NotFound:
      m_stored[row] = QString();
      break;
    case CredentialStore::Result::Failed:
      ++unread;
      break;
    }
  }
  if (unread > 0)
    dvr_log("site list: the keyring could not be read (%s); the stored passwords of %d row(s) "
            "are left as they are",
            qPrintable(m_store.lastError()), unread);
}

bool SiteEntryController::savePassword(int r, const QString &password, SaveResult &result) {
  const auto row = static_cast<size_t>(r);
  std::optional<QString> &stored = m_stored[row];
  QString &inFile = m_inFile[row];
  if (password.isEmpty()) {
    // Only a password the user saw and emptied has its entry removed: a row whose entry could
    // not be read shows empty, and its password must survive the list being closed.
    const bool emptied = !inFile.isEmpty() || (stored && !stored->isEmpty());
    if (!emptied)
      return false;
    if (m_store.removePassword(m_filePath, r) == CredentialStore::Result::Failed) {
      result.removalRowsFailed.set(row);
      result.storeError = m_store.lastError();
      return false;
    }
    stored = QString();
    inFile.clear();
    return false;
  }
  if (stored && *stored == password && inFile.isEmpty())
    return false; // unchanged: the store already holds it
  if (m_store.writePassword(m_filePath, r, password) == CredentialStore::Result::Failed) {
    result.storeError = m_store.lastError();
    // A typed password never goes to the file; one the file already carried stays there rather
    // than being lost.
    (password == inFile ? result.fileRowsKept : result.passwordRowsFailed).set(row);
    return !inFile.isEmpty();
  }
  stored = password;
  inFile.clear();
  return false;
}

SiteEntryController::SaveResult SiteEntryController::onClose() {
  SaveResult result;
  site::SiteTable plain = m_data;
  auto &passwords = plain[site::kPasswordColumn];
  for (int r = 0; r < site::kRowCap; ++r) {
    QString &pw = passwords[static_cast<size_t>(r)];
    const bool keepInFile = savePassword(r, pw, result);
    pw = keepInFile ? m_inFile[static_cast<size_t>(r)] : QString();
  }

  QByteArray bytes = site::plainText(plain);
  site::scramble(bytes, settings().siteKey);
  // A new file renamed over the old one: a crash or a full disk leaves the old list whole.
  // Unbuffered, so that a short write shows here: a buffered one can fail in commit()'s flush
  // unnoticed and rename a cut file over the old one.
  QSaveFile file(m_filePath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    result.fileError = file.errorString();
  } else if (const qint64 written = file.write(bytes); written != bytes.size()) {
    result.fileError = file.error() != QFileDevice::NoError
                           ? file.errorString()
                           : QString("only %1 of %2 bytes could be written (disk full?)")
                                 .arg(std::max<qint64>(written, 0))
                                 .arg(bytes.size());
    file.cancelWriting();
  } else if (!file.commit()) {
    result.fileError = file.errorString();
  }
  if (!result.fileError.isEmpty()) {
    dvr_log("site file not saved: %s", qPrintable(result.fileError));
    return result;
  }
  result.fileSaved = true;
  return result;
}

QStringList SiteEntryController::getEntryResult(int row) const {
  dvr_log("Selected Row : %d", row);
  QStringList out;
  for (int k = 0; k < site::kColumns; ++k)
    out << value(row, k);
  return out;
}

const QString &SiteEntryController::value(int row, int column) const {
  if (!inTable(row, column))
    return kEmpty;
  return m_data[static_cast<size_t>(column)][static_cast<size_t>(row)];
}

void SiteEntryController::setValue(int row, int column, const QString &text) {
  if (!inTable(row, column))
    return;
  m_data[static_cast<size_t>(column)][static_cast<size_t>(row)] = site::storableValue(text);
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i);
}

int SiteEntryController::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : site::kRowCap;
}

int SiteEntryController::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : site::kColumns;
}

QVariant SiteEntryController::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !inTable(index.row(), index.column()))
    return {};
  const QString &v = value(index.row(), index.column());
  if (role == Qt::DisplayRole) {
    if (index.column() == site::kPasswordColumn)
      return QString(v.toUcs4().size(), QChar('*')); // per character, not per UTF-16 unit
    return v;
  }
  // The editor gets the real password; it hides it itself (SiteEntryDialog's password editor).
  if (role == Qt::EditRole)
    return v;
  if (role == Qt::ToolTipRole || role == Qt::BackgroundRole) {
    const QString problem = cellProblem(index.row(), index.column());
    if (problem.isEmpty())
      return {};
    if (role == Qt::ToolTipRole)
      return problem;
    return QBrush(QColor(255, 205, 205)); // a light red that keeps the text readable
  }
  return {};
}

bool SiteEntryController::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !inTable(index.row(), index.column()))
    return false;
  const int column = index.column();
  const auto row = static_cast<size_t>(index.row());
  QString *refused = column == site::kAddressColumn ? &m_refusedAddress[row]
                     : column == site::kPortColumn  ? &m_refusedPort[row]
                                                    : nullptr;
  const QString text = site::storableValue(value.toString());
  if (refused != nullptr) {
    *refused = valueProblem(column, text);
    if (!refused->isEmpty()) {
      *refused += "; not stored";
      dvr_log("site list: row %d: %s", index.row() + 1, qPrintable(*refused));
      emit dataChanged(index, index); // the mark
      return false;
    }
  }
  setValue(index.row(), column, text);
  return true;
}

QString SiteEntryController::cellProblem(int row, int column) const {
  if (!inTable(row, column))
    return {};
  const auto r = static_cast<size_t>(row);
  if (column == site::kAddressColumn && !m_refusedAddress[r].isEmpty())
    return m_refusedAddress[r];
  if (column == site::kPortColumn && !m_refusedPort[r].isEmpty())
    return m_refusedPort[r];
  return valueProblem(column, value(row, column));
}

QVariant SiteEntryController::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < site::kColumns)
    return site::columnTitles()[static_cast<size_t>(section)];
  if (orientation == Qt::Vertical)
    return section + 1;
  return {};
}

Qt::ItemFlags SiteEntryController::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace dvr
