#pragma once

// The site file "siteEntry.ndi": five lines (names, addresses, ports, IDs, passwords), each the
// 100 values of one column joined by TAB, the lines joined by CR LF, as UTF-8, XORed with a
// 32-bit key repeated over the file. Pure functions: no files, no store.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace dvr::site {

inline constexpr int kRowCap = 100; // _rowCap
inline constexpr int kColumns = 5;
inline constexpr int kAddressColumn = 1;
inline constexpr int kPortColumn = 2;
inline constexpr int kPasswordColumn = 4;
inline constexpr char kEndOfLine[] = "\r\n"; // _endOfLine
inline constexpr char kItemSplit = '\t';     // _itemSplit

// The column titles in file order (m_cols); the table shows them as its headers.
const std::array<QString, kColumns> &columnTitles();

// m_data: column k, row r. Every value is free text.
using SiteTable = std::array<std::array<QString, kRowCap>, kColumns>;

// The plain form of the whole table, every column as it is (the caller blanks the passwords).
QByteArray plainText(const SiteTable &table);

// Reads a plain form. nullopt when the bytes are not valid UTF-8 (the list then opens empty).
// Short lines fill only their first rows, missing lines leave their columns empty, lines past the
// fifth and fields past the 100th are ignored.
std::optional<SiteTable> parsePlainText(const QByteArray &bytes);

// XORs the bytes with `key` taken as little-endian words from offset 0: byte n with byte (n mod 4)
// of the key. Its own inverse.
void scramble(QByteArray &bytes, uint32_t key);

// A value as it can be stored: TAB, CR and LF would split it into other fields or lines and shift
// every value after it, so they become spaces.
QString storableValue(const QString &value);

} // namespace dvr::site
