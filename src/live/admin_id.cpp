/*
 * Compares the whole ID with "admin" after lowering its case.
 */
#include "live/admin_id.h"

namespace dvr {

bool isAdminId(const QString &id) { return id.toLower() == QLatin1String("admin"); }

} // namespace dvr
