/*
 * Finds one recorder's password by undoing the site file's XOR, parsing the table and comparing
 * rows from the top. A password in the file itself wins over the credential store, which is asked
 * by row number.
 */
#include "app/site_list/site_password.h"

#include "app/site_list/credential_store.h"
#include "app/site_list/site_file_codec.h"
#include "live/recorder_clock.h"
#include "protocol/settings.h"

#include <QFile>

namespace dvr {

std::optional<QString> sitePassword(CredentialStore &store, const QString &siteFile,
                                    const QString &address, int port, const QString &id) {
  QFile file(siteFile);
  if (address.isEmpty() || !file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QByteArray bytes = file.readAll();
  site::scramble(bytes, settings().siteKey);
  const std::optional<site::SiteTable> table = site::parsePlainText(bytes);
  if (!table)
    return std::nullopt;
  const auto &column = [&](int k) -> const auto & { return (*table)[static_cast<size_t>(k)]; };
  for (int r = 0; r < site::kRowCap; ++r) {
    const auto row = static_cast<size_t>(r);
    // Spaces around the address are ignored, but the ID must match exactly; the port text goes
    // through leadingInteger first.
    if (column(1)[row].trimmed() != address.trimmed() || column(3)[row] != id ||
        leadingInteger(column(2)[row].toStdString()) != port)
      continue;
    if (!column(site::kPasswordColumn)[row].isEmpty())
      return column(site::kPasswordColumn)[row];
    QString password;
    if (store.readPassword(siteFile, r, password) == CredentialStore::Result::Ok)
      return password;
    // The first match decides: a later row with the same three values is not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

} // namespace dvr
