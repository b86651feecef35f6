#include "app/site_list/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace dvr {

CredentialStore::Result MemoryCredentialStore::readPassword(const QString &filePath, int row,
                                                            QString &password) {
  const auto it = m_entries.find({filePath, row});
  if (it == m_entries.end())
    return Result::NotFound;
  password = it->second;
  return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::writePassword(const QString &filePath, int row,
                                                             const QString &password) {
  m_entries[{filePath, row}] = password;
  return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::removePassword(const QString &filePath, int row) {
  m_entries.erase({filePath, row});
  return Result::Ok;
}

namespace {

// Runs a QtKeychain job to its end. The job lives on this stack frame, so it must not delete
// itself when it finishes.
QKeychain::Error runJob(QKeychain::Job &job, int row) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false); // a password never goes to a plain-text fallback file
  job.setKey(QString::number(row));
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job.start();
  if (!finished) // a job may also finish inside start()
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

} // namespace

CredentialStore::Result KeychainCredentialStore::readPassword(const QString &filePath, int row,
                                                              QString &password) {
  QKeychain::ReadPasswordJob job(filePath);
  switch (runJob(job, row)) {
  case QKeychain::NoError:
    password = job.textData();
    return Result::Ok;
  case QKeychain::EntryNotFound:
    return Result::NotFound;
  default:
    m_lastError = job.errorString();
    return Result::Failed;
  }
}

CredentialStore::Result KeychainCredentialStore::writePassword(const QString &filePath, int row,
                                                               const QString &password) {
  QKeychain::WritePasswordJob job(filePath);
  job.setTextData(password);
  if (runJob(job, row) == QKeychain::NoError)
    return Result::Ok;
  m_lastError = job.errorString();
  return Result::Failed;
}

CredentialStore::Result KeychainCredentialStore::removePassword(const QString &filePath, int row) {
  QKeychain::DeletePasswordJob job(filePath);
  const QKeychain::Error e = runJob(job, row);
  if (e == QKeychain::NoError || e == QKeychain::EntryNotFound)
    return Result::Ok;
  m_lastError = job.errorString();
  return Result::Failed;
}

} // namespace dvr
