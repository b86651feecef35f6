#pragma once

#include "app/site_list/site_file_codec.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <optional>

namespace dvr {

class CredentialStore;

// The site list's table: 100 rows of name, address, port, ID and password, loaded from the site
// file when the list opens and saved to it when the list closes. Passwords live in the credential
// store; the table shows them as one "*" per character. An address or a port that no recorder can
// have is not stored when typed: the cell keeps its value and is marked with the reason.
class SiteEntryController : public QAbstractTableModel {
  Q_OBJECT

public:
  // The outcome of a save, for the user when something went wrong.
  struct SaveResult {
    bool fileSaved = false;
    QString fileError;                             // why the file was not written
    std::bitset<site::kRowCap> passwordRowsFailed; // rows whose password the store refused
    std::bitset<site::kRowCap> removalRowsFailed;  // emptied rows whose entry stayed in the store
    // Rows whose password came from an older site file and could not be moved into the store:
    // the file keeps it as it was, so that it is not lost.
    std::bitset<site::kRowCap> fileRowsKept;
    QString storeError;
    bool ok() const {
      return fileSaved && passwordRowsFailed.none() && removalRowsFailed.none() &&
             fileRowsKept.none();
    }
    // One text for an alert, empty when everything was saved.
    QString message() const;
  };

  // `filePath` is the site file; getAppPath() in the program.
  SiteEntryController(CredentialStore &store, QString filePath, QObject *parent = nullptr);

  // The site file in the application data folder, the folder created when missing.
  static QString getAppPath();

  // Loads the file (and the passwords the file does not carry) into the table.
  void onOpen();
  // Saves the table: everything but the passwords to the file, atomically; to the store only the
  // passwords the user changed (or that an older file still carried).
  SaveResult onClose();
  // Empties the table.
  void clear();

  // The five values of `row` in column order, five empty strings for a row outside the table
  // (no selection).
  QStringList getEntryResult(int row) const;

  const QString &value(int row, int column) const;
  void setValue(int row, int column, const QString &text);
  // Why the address or port cell holds no recorder's value, or why the last text typed into it
  // was not stored; empty when there is nothing to say. Marked cells show it as their tooltip.
  QString cellProblem(int row, int column) const;
  const QString &filePath() const { return m_filePath; }

  // QAbstractTableModel
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
  // Reads the store's password of every row the file left empty.
  void readStoredPasswords();
  // Brings the store in line with one row's password; true when the file must keep the
  // password because the store would not take it (an older file's value only).
  bool savePassword(int row, const QString &password, SaveResult &result);

  CredentialStore &m_store;
  QString m_filePath;
  site::SiteTable m_data;
  // What the store holds for each row as far as this list knows: the password, an empty text
  // for none, nothing when the entry could not be read. An entry that could not be read is left
  // alone unless the user types a new password for its row.
  std::array<std::optional<QString>, site::kRowCap> m_stored;
  // The password an older site file carried for each row (empty for none): it moves to the store
  // at the next save, and stays in the file while the store refuses it.
  std::array<QString, site::kRowCap> m_inFile;
  // Per row, the reason an edit of the address or the port was refused (empty: none).
  std::array<QString, site::kRowCap> m_refusedAddress;
  std::array<QString, site::kRowCap> m_refusedPort;
};

} // namespace dvr
