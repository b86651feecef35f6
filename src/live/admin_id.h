#pragma once

#include <QString>

namespace dvr {

// Only the ID "admin" may open remote setup or switch the recorder's alarm outputs; letter case
// does not matter, spaces do.
bool isAdminId(const QString &id);

} // namespace dvr
