#pragma once

// Where the program keeps its passwords: never in its files, but in a store keyed by the file's
// path (the service) and an entry of it (the key): the site list's rows, the cameras' ids. The
// desktop's Secret Service in the program; a map in tests that do not need the real one.

#include <QString>

#include <map>

namespace dvr {

class CredentialStore {
public:
  virtual ~CredentialStore() = default;

  enum class Result { Ok, NotFound, Failed };

  // The password of `key` under the file `filePath`. NotFound when none is stored.
  virtual Result readSecret(const QString &filePath, const QString &key, QString &password) = 0;
  virtual Result writeSecret(const QString &filePath, const QString &key,
                             const QString &password) = 0;
  // Removing an entry that does not exist is Ok.
  virtual Result removeSecret(const QString &filePath, const QString &key) = 0;

  // The site list's: the key of a row is its index.
  Result readPassword(const QString &filePath, int row, QString &password) {
    return readSecret(filePath, QString::number(row), password);
  }
  Result writePassword(const QString &filePath, int row, const QString &password) {
    return writeSecret(filePath, QString::number(row), password);
  }
  Result removePassword(const QString &filePath, int row) {
    return removeSecret(filePath, QString::number(row));
  }
  // The store's reason for the last failure, for the user.
  virtual QString lastError() const = 0;
};

// Keeps the passwords in memory, for tests and for a run without any desktop store.
class MemoryCredentialStore : public CredentialStore {
public:
  Result readSecret(const QString &filePath, const QString &key, QString &password) override;
  Result writeSecret(const QString &filePath, const QString &key, const QString &password) override;
  Result removeSecret(const QString &filePath, const QString &key) override;
  QString lastError() const override { return {}; }

  size_t size() const { return m_entries.size(); }

private:
  std::map<std::pair<QString, QString>, QString> m_entries;
};

// The desktop's Secret Service through QtKeychain: service = the file's path, key = the entry
// (a site row's index, a camera's id). Each call waits for its job in a local event loop.
class KeychainCredentialStore : public CredentialStore {
public:
  Result readSecret(const QString &filePath, const QString &key, QString &password) override;
  Result writeSecret(const QString &filePath, const QString &key, const QString &password) override;
  Result removeSecret(const QString &filePath, const QString &key) override;
  QString lastError() const override { return m_lastError; }

private:
  QString m_lastError;
};

} // namespace dvr
