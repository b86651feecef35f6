#pragma once

// Where the site list keeps its passwords: never in the site file, but in a store keyed by the
// site file's path and the row. The desktop's Secret Service in the program; a map in tests
// that do not need the real one.

#include <QString>

#include <map>

namespace dvr {

class CredentialStore {
public:
  virtual ~CredentialStore() = default;

  enum class Result { Ok, NotFound, Failed };

  // The password of `row` under the site file `filePath`. NotFound when none is stored.
  virtual Result readPassword(const QString &filePath, int row, QString &password) = 0;
  virtual Result writePassword(const QString &filePath, int row, const QString &password) = 0;
  // Removing an entry that does not exist is Ok.
  virtual Result removePassword(const QString &filePath, int row) = 0;
  // The store's reason for the last failure, for the user.
  virtual QString lastError() const = 0;
};

// Keeps the passwords in memory, for tests and for a run without any desktop store.
class MemoryCredentialStore : public CredentialStore {
public:
  Result readPassword(const QString &filePath, int row, QString &password) override;
  Result writePassword(const QString &filePath, int row, const QString &password) override;
  Result removePassword(const QString &filePath, int row) override;
  QString lastError() const override { return {}; }

  size_t size() const { return m_entries.size(); }

private:
  std::map<std::pair<QString, int>, QString> m_entries;
};

// The desktop's Secret Service through QtKeychain: service = the site file's path, key = the row
// index. Each call waits for its job in a local event loop.
class KeychainCredentialStore : public CredentialStore {
public:
  Result readPassword(const QString &filePath, int row, QString &password) override;
  Result writePassword(const QString &filePath, int row, const QString &password) override;
  Result removePassword(const QString &filePath, int row) override;
  QString lastError() const override { return m_lastError; }

private:
  QString m_lastError;
};

} // namespace dvr
