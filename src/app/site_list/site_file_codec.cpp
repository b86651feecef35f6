#include "app/site_list/site_file_codec.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringTokenizer>

#include <algorithm>

namespace dvr::site {

const std::array<QString, kColumns> &columnTitles() {
  static const std::array<QString, kColumns> titles{"Name", "IP/DNS", "Port", "ID", "Password"};
  return titles;
}

QByteArray plainText(const SiteTable &table) {
  // Room for every separator and, exactly for ASCII text, every value: one allocation for a
  // typical list.
  qsizetype units = 0;
  for (const auto &column : table)
    for (const QString &value : column)
      units += value.size();
  constexpr qsizetype kSeparators =
      kColumns * (kRowCap - 1) + (kColumns - 1) * qsizetype{sizeof kEndOfLine - 1};
  QByteArray out;
  out.reserve(kSeparators + units);
  for (int k = 0; k < kColumns; ++k) {
    if (k > 0)
      out += kEndOfLine;
    for (int r = 0; r < kRowCap; ++r) {
      if (r > 0)
        out += kItemSplit;
      out += table[static_cast<size_t>(k)][static_cast<size_t>(r)].toUtf8();
    }
  }
  return out;
}

std::optional<SiteTable> parsePlainText(const QByteArray &bytes) {
  // A leading byte-order mark is kept as a character of the first name: stripped, it would be
  // lost from a name that begins with one the next time the list is saved and read.
  QStringDecoder utf8(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError())
    return std::nullopt;
  SiteTable table;
  // Views into the text: only the values kept are copied.
  qsizetype i = 0;
  for (const QStringView line : QStringView(text).tokenize(QLatin1String(kEndOfLine))) {
    if (i >= kColumns)
      break;
    auto &column = table[static_cast<size_t>(i++)];
    qsizetype j = 0;
    for (const QStringView field : line.tokenize(QChar(kItemSplit))) {
      if (j >= kRowCap)
        break;
      if (!field.isEmpty())
        column[static_cast<size_t>(j)] = field.toString();
      ++j;
    }
  }
  return table;
}

void scramble(QByteArray &bytes, uint32_t key) {
  char *p = bytes.data(); // detaches once, not once per byte
  for (qsizetype n = 0; n < bytes.size(); ++n) {
    const auto keyByte = static_cast<char>((key >> (8 * (n % 4))) & 0xffu);
    p[n] = static_cast<char>(p[n] ^ keyByte);
  }
}

QString storableValue(const QString &value) {
  const auto splits = [](QChar c) {
    return c == QChar('\t') || c == QChar('\r') || c == QChar('\n');
  };
  // Most values hold none: they are shared, not copied.
  if (std::none_of(value.cbegin(), value.cend(), splits))
    return value;
  QString v = value;
  for (QChar &c : v) {
    if (splits(c))
      c = QChar(' ');
  }
  return v;
}

} // namespace dvr::site
