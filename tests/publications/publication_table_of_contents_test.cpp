#include "publications/publication_table_of_contents.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lunveris {

void PrintTo(const PublicationTableOfContentsEntry &entry, std::ostream *stream)
{
    *stream << '{' << entry.title.toStdString() << ", " << entry.pageNumber.toStdString() << ", "
            << entry.contentOffset << '}';
}

namespace {

using namespace Qt::StringLiterals;
using Entry = PublicationTableOfContentsEntry;

struct TableCase {
    const char *name;
    QString text;
    QString heading;
    QList<Entry> entries;
    qint64 bodyStart;
};

void PrintTo(const TableCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class TableOfContentsTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableOfContentsTest, PlacesEveryEntryInTheText)
{
    const TableCase &row = GetParam();
    const std::optional<PublicationTableOfContents> table = parsePublicationTableOfContents(row.text);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->heading(), row.heading);
    EXPECT_EQ(table->entries(), row.entries);
    EXPECT_EQ(table->body(), row.text.sliced(row.bodyStart));
}

const QString x20 = QString(20, u'x');
const QString x30 = QString(30, u'x');

INSTANTIATE_TEST_SUITE_P(
    Parsing, TableOfContentsTest,
    ::testing::Values(
        // Titles that are whole lines of the body are placed exactly on them.
        TableCase{"WholeLinesAreExact",
                  u"Contents\n\nOne\t1\n\nTwo\t2\n\nOne\nfirst body\nTwo\nsecond body"_s,
                  u"Contents"_s,
                  {{u"One"_s, u"1"_s, 24}, {u"Two"_s, u"2"_s, 39}},
                  24},
        TableCase{"CarriageReturnLineFeeds",
                  u"Contents\r\n\r\nOne\t1\r\n\r\nTwo\t2\r\n\r\nOne\r\nbody\r\nTwo\r\nend"_s,
                  u"Contents"_s,
                  {{u"One"_s, u"1"_s, 30}, {u"Two"_s, u"2"_s, 41}},
                  30},
        // ECMAScript ends lines also at a lone carriage return and at U+2028 and U+2029.
        TableCase{"EcmaScriptLineTerminators",
                  u"Toc\n\nA\t1\n\nB\t2\n\nC\t3\n\nA\u2028B\u2029C\rz"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 20}, {u"B"_s, u"2"_s, 22}, {u"C"_s, u"3"_s, 24}},
                  20},
        // "Beta" stands only inside a longer line: interpolated between Alpha (22, page 1) and the end
        // of the text (50, page 3), halfway.
        TableCase{"TitleInsideALongerLineIsNotExact",
                  u"Toc\n\nAlpha\t1\n\nBeta\t2\n\nAlpha\nAlphabet Beta soup\nend"_s,
                  u"Toc"_s,
                  {{u"Alpha"_s, u"1"_s, 22}, {u"Beta"_s, u"2"_s, 36}},
                  22},
        // No title occurs: spread from the body start (20) to the end (50) by pages 1, 2, 3 of 1 to 4.
        TableCase{"NoExactMatchSpreadsOverTheBody",
                  u"Toc\n\nA\t1\n\nB\t2\n\nC\t3\n\n"_s + x30,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 20}, {u"B"_s, u"2"_s, 30}, {u"C"_s, u"3"_s, 40}},
                  20},
        // Three entries on page 5 stand at 5, 5 1/3 and 5 2/3; the end of the text is one page after the
        // last, 6 2/3.
        TableCase{"EntriesSharingAPageAreSpreadOverIt",
                  u"Toc\n\nA\t5\n\nB\t5\n\nC\t5\n\n"_s + x30 + x30,
                  u"Toc"_s,
                  {{u"A"_s, u"5"_s, 20}, {u"B"_s, u"5"_s, 32}, {u"C"_s, u"5"_s, 44}},
                  20},
        // "05" and "5" are one page: positions 5 and 5.5 of 5 to 6.5.
        TableCase{"LeadingZerosNameTheSamePage",
                  u"Toc\n\nA\t05\n\nB\t5\n\n"_s + x20,
                  u"Toc"_s,
                  {{u"A"_s, u"05"_s, 16}, {u"B"_s, u"5"_s, 23}},
                  16},
        // B lies between the exact A (20, page 1) and C (43, page 5): 31.5, rounded away from zero.
        TableCase{"InterpolatedBetweenExactNeighbours",
                  u"Toc\n\nA\t1\n\nB\t3\n\nC\t5\n\nA\n"_s + x20 + u"\nC\nz"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 20}, {u"B"_s, u"3"_s, 32}, {u"C"_s, u"5"_s, 43}},
                  20},
        // The search for B starts after A's exact match, so B's earlier line is passed over.
        TableCase{"ARepeatedTitleMatchesAfterThePreviousEntry",
                  u"Toc\n\nA\t1\n\nB\t2\n\nB\nA\nB\nz"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 17}, {u"B"_s, u"2"_s, 19}},
                  15},
        // Two code units after the body start for four entries: 25, 25.5, 26 and 26.5 become 25, 26,
        // 27 and the text length 27.
        TableCase{"EntriesCrowdingTheEndAllSitAtTheEnd",
                  u"Toc\n\nA\t1\n\nB\t2\n\nC\t3\n\nD\t4\n\nxy"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 25}, {u"B"_s, u"2"_s, 26}, {u"C"_s, u"3"_s, 27}, {u"D"_s, u"4"_s, 27}},
                  25},
        // Pages going backwards leave no span to interpolate over: every entry at the body start, then
        // raised to keep the offsets increasing.
        TableCase{"DescendingPagesStayIncreasing",
                  u"Toc\n\nA\t9\n\nB\t2\n\n"_s + x20,
                  u"Toc"_s,
                  {{u"A"_s, u"9"_s, 15}, {u"B"_s, u"2"_s, 16}},
                  15},
        TableCase{"PageNumbersBeyondSixtyFourBits",
                  u"Toc\n\nA\t99999999999999999999999\n\nB\t1\n\nbody"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"99999999999999999999999"_s, 37}, {u"B"_s, u"1"_s, 38}},
                  37},
        TableCase{"PageNumbersBeyondAnyDouble",
                  u"Toc\n\nA\t1\n\nB\t"_s + QString(400, u'9') + u"\n\n"_s + x20,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 414}, {u"B"_s, QString(400, u'9'), 434}},
                  414},
        // A second tab, or a tab without ASCII digits, ends the entries; the body starts there.
        TableCase{"ATwoTabLineStartsTheBody",
                  u"Toc\n\nA\t1\n\nB\t\t2\n\nA\nz"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 16}},
                  10},
        TableCase{"ATabWithoutDigitsStartsTheBody",
                  u"Toc\n\nA\t1\n\nB\tx\n\nrest"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 10}},
                  10},
        TableCase{"NonAsciiDigitsAreNoPageNumber",
                  u"Toc\n\nA\t1\n\nB\t\u0661\n\nrest"_s,
                  u"Toc"_s,
                  {{u"A"_s, u"1"_s, 10}},
                  10}),
    [](const ::testing::TestParamInfo<TableCase> &info) { return info.param.name; });

struct NoTableCase {
    const char *name;
    QString text;
};

void PrintTo(const NoTableCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class NoTableOfContentsTest : public ::testing::TestWithParam<NoTableCase> {};

TEST_P(NoTableOfContentsTest, HasNoTableOfContents)
{
    EXPECT_FALSE(parsePublicationTableOfContents(GetParam().text).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Parsing, NoTableOfContentsTest,
    ::testing::Values(NoTableCase{"Empty", u""_s},
                      NoTableCase{"PlainProse", u"It was a dark night.\nThe end."_s},
                      NoTableCase{"SingleLineBreakAfterTheHeading", u"Toc\nA\t1\n\nbody"_s},
                      NoTableCase{"EmptyHeading", u"\n\nA\t1\n\nbody"_s},
                      NoTableCase{"CarriageReturnWithoutLineFeed", u"Toc\r\r\nA\t1\n\nbody"_s},
                      NoTableCase{"NoEntries", u"Toc\n\nbody text"_s},
                      NoTableCase{"EmptyTitle", u"Toc\n\n\t1\n\nbody"_s},
                      NoTableCase{"SingleLineBreakAfterTheEntry", u"Toc\n\nA\t1\nbody"_s},
                      NoTableCase{"NothingAfterTheEntries", u"Toc\n\nA\t1\n\nB\t2\n\n"_s}),
    [](const ::testing::TestParamInfo<NoTableCase> &info) { return info.param.name; });

// Titles may hold what a pattern would read as syntax; they are compared as plain text.
TEST(TableOfContentsTest, TitlesAreMatchedLiterally)
{
    const QString text = u"Toc\n\n(a+)?\t1\n\n[b]*\t2\n\naa\n(a+)?\n[b]*\nend"_s;
    const std::optional<PublicationTableOfContents> table = parsePublicationTableOfContents(text);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->entries().size(), 2);
    EXPECT_EQ(table->entries()[0].contentOffset, text.indexOf(u"\n(a+)?\n"_s) + 1);
    EXPECT_EQ(table->entries()[1].contentOffset, text.indexOf(u"\n[b]*\n"_s) + 1);
}

} // namespace
} // namespace lunveris
