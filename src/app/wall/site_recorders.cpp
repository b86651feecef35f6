/*
 * Reads a site file into the list of recorders a wall can offer. The bytes go through
 * site::scramble() in place before they are parsed as a table, and a row becomes an entry only if
 * its key is usable.
 */
#include "app/wall/site_recorders.h"

#include "app/site_list/site_file_codec.h"
#include "live/recorder_clock.h"
#include "protocol/settings.h"

#include <QFile>

namespace dvr {

std::vector<SiteRecorder> readSiteRecorders(const QString &siteFile) {
  QFile file(siteFile);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QByteArray bytes = file.readAll();
  site::scramble(bytes, settings().siteKey);
  const std::optional<site::SiteTable> table = site::parsePlainText(bytes);
  if (!table)
    return {};
  std::vector<SiteRecorder> out;
  // The table is indexed by column first, then by row.
  const auto &column = [&](int k) -> const auto & { return (*table)[static_cast<size_t>(k)]; };
  for (int r = 0; r < site::kRowCap; ++r) {
    const auto row = static_cast<size_t>(r);
    SiteRecorder recorder;
    recorder.key.address = column(1)[row].trimmed();
    recorder.key.port = leadingInteger(column(2)[row].toStdString());
    recorder.key.id = column(3)[row];
    if (recorder.key.address.isEmpty() || recorderKeyProblem(recorder.key) != nullptr)
      continue;
    recorder.name = column(0)[row].trimmed();
    if (recorder.name.isEmpty())
      recorder.name = recorder.key.text();
    // The row in the file, not the position in the result: if row 1 is skipped, the second entry
    // has row 2.
    recorder.row = r;
    out.push_back(recorder);
  }
  return out;
}

} // namespace dvr
