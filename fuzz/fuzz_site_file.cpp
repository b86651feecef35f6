// Feeds arbitrary file bytes to the site file codec: unscrambling, reading and writing back. A
// table read from a file must be written so that it reads back the same, or a save would change
// entries the user never touched.
#include "app/site_list/site_file_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  const uint32_t key = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                       static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  const QByteArray stored(reinterpret_cast<const char *>(data + 4),
                          static_cast<qsizetype>(size - 4));
  QByteArray plain = stored;
  dvr::site::scramble(plain, key);
  const auto table = dvr::site::parsePlainText(plain);
  dvr::site::scramble(plain, key);
  if (plain != stored)
    __builtin_trap(); // its own inverse
  if (!table)
    return 0;
  const auto reread = dvr::site::parsePlainText(dvr::site::plainText(*table));
  if (!reread || *reread != *table)
    __builtin_trap();
  for (const auto &column : *table) {
    for (const QString &value : column) {
      const QString kept = dvr::site::storableValue(value);
      if (kept.size() != value.size() || kept.contains(QChar('\t')) || kept.contains(QChar('\r')) ||
          kept.contains(QChar('\n')))
        __builtin_trap();
    }
  }
  return 0;
}
