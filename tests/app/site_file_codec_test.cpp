// The site file's plain form and its scrambling: exact bytes, tolerant reading, and the refusal
// of text that is not UTF-8.

#include "app/site_list/site_file_codec.h"

#include <QList>

#include <gtest/gtest.h>

namespace dvr::site {
namespace {

// A key of the test's own, so the expected bytes do not depend on the settings. Its four bytes all
// differ, which makes a wrong byte order visible.
constexpr uint32_t kKey = 0x5A3C9E71u;

// Row 5 leaves a gap of four empty rows after row 0, and its name has characters that take two and
// three bytes in UTF-8. The password column stays empty in both rows.
SiteTable rows0And5() {
  SiteTable t;
  const QString row0[kColumns] = {"Office", "192.168.1.100", "5445", "admin", ""};
  const QString row5[kColumns] = {QString::fromUtf8("Lager Süd 東京"), "dvr.example.net", "80",
                                  "viewer", ""};
  for (int k = 0; k < kColumns; ++k) {
    t[static_cast<size_t>(k)][0] = row0[k];
    t[static_cast<size_t>(k)][5] = row5[k];
  }
  return t;
}

TEST(SiteFileCodec, PlainFormIsFiveColumnLinesOf100Values) {
  const QByteArray plain = plainText(rows0And5());
  // Splitting at LF leaves the CR at the end of each of the first four pieces, which the loop
  // below checks with k < 4.
  const QList<QByteArray> lines = plain.split('\n');
  ASSERT_EQ(lines.size(), 5); // four CR LF, none after the last line
  EXPECT_FALSE(plain.endsWith("\r\n"));
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(lines[k].count('\t'), 99) << "line " << k;
    EXPECT_EQ(lines[k].endsWith('\r'), k < 4) << "line " << k;
  }
  // Five TABs lead from row 0 to row 5. The literal is broken before the d because a hex escape
  // takes all the hex digits that follow it, so \xbc and d would run together.
  EXPECT_TRUE(plain.startsWith("Office\t\t\t\t\tLager S\xc3\xbc"
                               "d"));
  EXPECT_TRUE(lines[1].startsWith("192.168.1.100\t\t\t\t\tdvr.example.net\t"));
  // An empty table is 495 TABs and 4 line ends.
  EXPECT_EQ(plainText(SiteTable{}).size(), 5 * 99 + 4 * 2);
}

TEST(SiteFileCodec, Rows0And5RoundTripByteIdentically) {
  QByteArray stored = plainText(rows0And5());
  scramble(stored, kKey);
  QByteArray back = stored;
  // The second pass with the same key undoes the first.
  scramble(back, kKey);
  const auto table = parsePlainText(back);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(*table, rows0And5());
  for (int k = 0; k < kColumns; ++k) {
    for (int r = 0; r < kRowCap; ++r) {
      if (r != 0 && r != 5) {
        EXPECT_TRUE((*table)[static_cast<size_t>(k)][static_cast<size_t>(r)].isEmpty());
      }
    }
  }
  QByteArray again = plainText(*table);
  scramble(again, kKey);
  EXPECT_EQ(again, stored);
}

// The expected value pins one position and the count covers the rest of the table, so a value that
// lands in a second place is noticed too. For "a\tb\r\n\t\tx" the x belongs to column 1, row 2,
// and 3 values are filled.
struct ParseCase {
  const char *what;
  QByteArray plain;
  int column, row; // one value expected here ...
  QString value;
  int filled; // ... and this many non-empty values in all
};

class SiteFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SiteFileParse, ReadsWhatIsThereAndIgnoresTheRest) {
  const ParseCase &c = GetParam();
  const auto table = parsePlainText(c.plain);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ((*table)[static_cast<size_t>(c.column)][static_cast<size_t>(c.row)], c.value);
  int filled = 0;
  for (const auto &column : *table)
    for (const QString &v : column)
      filled += v.isEmpty() ? 0 : 1;
  EXPECT_EQ(filled, c.filled);
}

// Gives numbered values joined by TABs: fields(3, "z") is z0, z1 and z2. The number equals the
// row, so of fields(105, "v") the last one kept is v99.
QByteArray fields(int count, const char *prefix) {
  QByteArray line;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      line += '\t';
    line += prefix + QByteArray::number(i);
  }
  return line;
}

// The cases are named by their index because a test name may not contain spaces, which the
// descriptions do.
INSTANTIATE_TEST_SUITE_P(
    Cases, SiteFileParse,
    ::testing::Values(
        ParseCase{"short line fills its first rows", "a\tb\r\n\t\tx", 1, 2, "x", 3},
        ParseCase{"short line value", "a\tb", 0, 1, "b", 2},
        ParseCase{"missing lines leave columns empty", "n0\r\na0", 1, 0, "a0", 2},
        ParseCase{"sixth line ignored", "a\r\nb\r\nc\r\nd\r\ne\r\nsixth", 4, 0, "e", 5},
        ParseCase{"fields past the 100th ignored", fields(105, "v"), 0, 99, "v99", 100},
        ParseCase{"empty pieces still count as lines", "\r\n\r\nport", 2, 0, "port", 1},
        ParseCase{"lone LF is part of a value", "a\nb", 0, 0, "a\nb", 1},
        ParseCase{"empty file", "", 0, 0, "", 0},
        ParseCase{"a leading byte-order mark belongs to the first name", "\xEF\xBB\xBFN\tM", 0, 0,
                  QString(QChar(0xFEFF)) + "N", 2}),
    [](const auto &info) { return std::to_string(info.index); });

// Whatever a file holds, saving what was read and reading it again gives the same table: a value
// must not change because the list was opened and closed.
TEST(SiteFileCodec, WhatWasReadIsWrittenSoThatItReadsBackTheSame) {
  // The texts try what a reader might tidy away: a doubled byte-order mark, lone CR and LF
  // characters inside values, a sixth line, and a full first line above a short second one.
  for (const QByteArray &plain :
       {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"), QByteArray("a\r\r\n\nb\tc\r"),
        QByteArray("\r\n\r\n\r\n\r\n\r\n"), fields(100, "w") + "\r\n" + fields(3, "z")}) {
    SCOPED_TRACE(plain.toHex().constData());
    const auto table = parsePlainText(plain);
    ASSERT_TRUE(table.has_value());
    // Tables are compared and not bytes, since a short text is written back in the full form of
    // 100 values a line.
    EXPECT_EQ(parsePlainText(plainText(*table)), table);
  }
}

TEST(SiteFileCodec, TextThatIsNotUtf8IsRefused) {
  // The three are bytes that UTF-8 does not use, a lead byte with nothing after it, and an encoded
  // surrogate. The last stands on the second line, so good text before it does not save the file
  // from refusal.
  for (const QByteArray &bad :
       {QByteArray("Office\t\xff\xfe"), QByteArray("\xc3"), QByteArray("ok\r\n\xed\xa0\x80")}) {
    EXPECT_FALSE(parsePlainText(bad).has_value()) << bad.toHex().constData();
  }
}

TEST(SiteFileCodec, ScrambleUsesTheKeyLittleEndianIncludingAPartialLastWord) {
  QByteArray bytes(7, '\0');
  scramble(bytes, kKey);
  // Zero bytes show the key itself: 5A3C9E71 with its lowest byte first is 71 9e 3c 5a. The seven
  // bytes take it once whole and then its first three bytes.
  EXPECT_EQ(bytes.toHex(), QByteArray("719e3c5a719e3c"));
  QByteArray text = "abcdefghi"; // two whole words and one byte
  scramble(text, kKey);
  // Index 8 begins the third word, so the key starts over with its lowest byte, 71.
  EXPECT_EQ(static_cast<uint8_t>(text[8]), static_cast<uint8_t>('i' ^ 0x71));
  scramble(text, kKey);
  EXPECT_EQ(text, QByteArray("abcdefghi"));
}

TEST(SiteFileCodec, SeparatorsInAValueBecomeSpaces) {
  // One space for each separator, so CR LF gives two and the length of the value stays the same.
  EXPECT_EQ(storableValue("a\tb\r\nc"), QString("a b  c"));
  EXPECT_EQ(storableValue(QString::fromUtf8("Süd")), QString::fromUtf8("Süd"));
}

} // namespace
} // namespace dvr::site
