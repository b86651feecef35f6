#pragma once

#include <QString>

#include <optional>

namespace dvr {

class CredentialStore;

// The password the site list keeps for a recorder: the first row of the site file `siteFile`
// with the same address, port and ID, its password from the credential store (or, in a file of
// an older version, from the file itself). Nothing when no row matches, the file cannot be read
// or the store has no password for the row.
std::optional<QString> sitePassword(CredentialStore &store, const QString &siteFile,
                                    const QString &address, int port, const QString &id);

} // namespace dvr
