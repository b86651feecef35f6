/*
 * Keeps passwords under a pair of file path and key, either in a map or through QtKeychain. Each
 * keychain method builds a job with the path as its service and gives it to runJob, which turns
 * the asynchronous job into a blocking call. The method then maps the job's error to a Result and,
 * on Failed, keeps the job's text for lastError().
 */
#include "app/site_list/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace dvr {

CredentialStore::Result MemoryCredentialStore::readSecret(const QString &filePath,
                                                          const QString &key, QString &password) {
  // A lookup with find adds no empty entry on a miss, and `password` keeps the caller's value on
  // NotFound.
  const auto it = m_entries.find({filePath, key});
  if (it == m_entries.end())
    return Result::NotFound;
  password = it->second;
  return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::writeSecret(const QString &filePath,
                                                           const QString &key,
                                                           const QString &password) {
  m_entries[{filePath, key}] = password;
  return Result::Ok;
}

CredentialStore::Result MemoryCredentialStore::removeSecret(const QString &filePath,
                                                            const QString &key) {
  m_entries.erase({filePath, key});
  return Result::Ok;
}

namespace {

// Runs a QtKeychain job to its end. The job lives on this stack frame, so it must not delete
// itself when it finishes.
QKeychain::Error runJob(QKeychain::Job &job, const QString &key) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false); // a password never goes to a plain-text fallback file
  job.setKey(key);
  QEventLoop loop;
  // Set by the handler because quit() does nothing to a loop that is not running yet: without the
  // flag, exec() would wait for a signal that has already passed.
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job.start();
  // User input stays queued during the wait, so a click cannot start a second action in the middle
  // of the caller's; timers and other events still run.
  if (!finished) // a job may also finish inside start()
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error();
}

} // namespace

CredentialStore::Result KeychainCredentialStore::readSecret(const QString &filePath,
                                                            const QString &key, QString &password) {
  QKeychain::ReadPasswordJob job(filePath);
  switch (runJob(job, key)) {
  case QKeychain::NoError:
    password = job.textData();
    return Result::Ok;
  case QKeychain::EntryNotFound:
    return Result::NotFound;
  default:
    // A later success does not clear this text, so it means something only right after a Failed.
    m_lastError = job.errorString();
    return Result::Failed;
  }
}

CredentialStore::Result KeychainCredentialStore::writeSecret(const QString &filePath,
                                                             const QString &key,
                                                             const QString &password) {
  QKeychain::WritePasswordJob job(filePath);
  job.setTextData(password);
  if (runJob(job, key) == QKeychain::NoError)
    return Result::Ok;
  m_lastError = job.errorString();
  return Result::Failed;
}

CredentialStore::Result KeychainCredentialStore::removeSecret(const QString &filePath,
                                                              const QString &key) {
  QKeychain::DeletePasswordJob job(filePath);
  const QKeychain::Error e = runJob(job, key);
  // EntryNotFound counts as success, since the entry is gone either way.
  if (e == QKeychain::NoError || e == QKeychain::EntryNotFound)
    return Result::Ok;
  m_lastError = job.errorString();
  return Result::Failed;
}

} // namespace dvr
