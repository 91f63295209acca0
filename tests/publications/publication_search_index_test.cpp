/*
 * Tests lowerCaseKeepingLength, which lowers text while keeping its length in UTF-16 code units,
 * and PublicationSearchIndex, built from chapter sources and queried for title and text matches.
 * scanned is a direct reference search over the lowered texts. found converts the index's answers
 * to the same shape, and a seeded random test requires the two to agree. The last tests pin the
 * joined text with its record bounds, and the trimming of Unicode white space from queries.
 */
#include "publications/publication_search_index.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <tuple>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

struct LowerCaseCase {
    const char *name;
    QString text;
    QString lower;
};

void PrintTo(const LowerCaseCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class LowerCaseKeepingLengthTest : public ::testing::TestWithParam<LowerCaseCase> {};

// Checks the size too, since offsets into the stored text rely on each code unit lowering to
// exactly one.
TEST_P(LowerCaseKeepingLengthTest, LowersEveryCharacterToItsOwnLength)
{
    const LowerCaseCase &row = GetParam();
    const QString lower = lowerCaseKeepingLength(row.text);
    EXPECT_EQ(lower, row.lower);
    EXPECT_EQ(lower.size(), row.text.size());
}

// Lone surrogates are kept, a surrogate pair lowers to a pair, and the empty string stays empty.
INSTANTIATE_TEST_SUITE_P(
    Folding, LowerCaseKeepingLengthTest,
    ::testing::Values(
        LowerCaseCase{"Ascii", u"Hello, WORLD 42"_s, u"hello, world 42"_s},
        LowerCaseCase{"Latin", u"\u00C0\u00C9\u00D6 STRASSE"_s, u"\u00E0\u00E9\u00F6 strasse"_s},
        // QString::toLower gives "i" and a combining dot above: two code units for one.
        LowerCaseCase{"DottedCapitalI", u"\u0130STANBUL"_s, u"istanbul"_s},
        LowerCaseCase{"CapitalSharpS", u"\u1E9E"_s, u"\u00DF"_s},
        LowerCaseCase{"GreekAndCyrillic", u"\u03A3\u039F\u03A6\u0399\u0391 \u041A\u041D\u0418\u0413\u0410"_s,
                      u"\u03C3\u03BF\u03C6\u03B9\u03B1 \u043A\u043D\u0438\u0433\u0430"_s},
        LowerCaseCase{"KelvinAndOhmSigns", u"\u212A\u2126"_s, u"k\u03C9"_s},
        LowerCaseCase{"SupplementaryPlane", u"x\U00010400y"_s, u"x\U00010428y"_s},
        LowerCaseCase{"LoneSurrogatesStay", u"A"_s + QChar(0xD801) + u"B"_s + QChar(0xDC00) + QChar(0xDC00),
                      u"a"_s + QChar(0xD801) + u"b"_s + QChar(0xDC00) + QChar(0xDC00)},
        LowerCaseCase{"Empty", u""_s, u""_s}),
    [](const ::testing::TestParamInfo<LowerCaseCase> &info) { return info.param.name; });

// What the index must find, by the plain scan of every lower-cased title and text.
struct ExpectedMatch {
    // Index of the source in the list given to build.
    qsizetype record;
    bool title;
    // Offset in the lowered content; always 0 for a title match.
    qint64 contentOffset;
    QString excerpt;
    qint64 matchStart;
    qint64 matchLength;

    friend bool operator==(const ExpectedMatch &, const ExpectedMatch &) = default;
};

void PrintTo(const ExpectedMatch &match, std::ostream *stream)
{
    *stream << '{' << match.record << (match.title ? " title " : " text ") << match.contentOffset << ' '
            << match.matchStart << '+' << match.matchLength << '}';
}

// Trims only spaces and newlines, the only blanks in the random alphabet; a title yields at most
// its first match with the whole lowered title as excerpt, and a text yields non-overlapping
// matches, each search resuming at the previous match end.
QList<ExpectedMatch> scanned(const QList<PublicationSearchSource> &sources, QString query)
{
    while (!query.isEmpty() && (query.front() == u' ' || query.front() == u'\n')) {
        query.remove(0, 1);
    }
    while (!query.isEmpty() && (query.back() == u' ' || query.back() == u'\n')) {
        query.chop(1);
    }
    QList<ExpectedMatch> matches;
    if (query.isEmpty()) {
        return matches;
    }
    const QString needle = lowerCaseKeepingLength(query);
    for (qsizetype record = 0; record < sources.size(); ++record) {
        const QString title = lowerCaseKeepingLength(sources[record].title);
        if (const qsizetype at = title.indexOf(needle); at >= 0) {
            matches.append({record, true, 0, title, at, needle.size()});
        }
        const QString content = lowerCaseKeepingLength(sources[record].content);
        for (qsizetype at = content.indexOf(needle); at >= 0;
             at = content.indexOf(needle, at + needle.size())) {
            // The excerpt reaches up to 48 units before the match and 80 after its end: a match at
            // 10 of length 6 gives start 0, end 96 and matchStart 10.
            const qsizetype start = std::max<qsizetype>(0, at - 48);
            const qsizetype end = std::min(content.size(), at + needle.size() + 80);
            matches.append(
                {record, false, at, content.sliced(start, end - start), at - start, needle.size()});
        }
    }
    return matches;
}

QList<ExpectedMatch> found(const PublicationSearchIndex &index, const QString &query)
{
    QList<ExpectedMatch> matches;
    // Excerpts are slices of the index's single lowered text, addressed by excerptStart and
    // excerptLength.
    for (const PublicationSearchMatch &match : index.query(query)) {
        matches.append({match.record, match.titleMatch, match.contentOffset,
                        index.text().sliced(match.excerptStart, match.excerptLength), match.matchStart,
                        match.matchLength});
    }
    return matches;
}

// The trigram lookup must give exactly what scanning gives, over texts dense with repeats, overlaps, hash
// collisions in a small table, mixed case, surrogate pairs and lone surrogates.
TEST(PublicationSearchIndexTest, LookUpAgreesWithScanningOnRandomTexts)
{
    const QList<QString> alphabet = {u"a"_s,      u"b"_s,          u"A"_s,          u"B"_s,
                                     u" "_s,      u"\n"_s,         u"\u0130"_s,     u"\u00E9"_s,
                                     u"\u00C9"_s, u"\U00010400"_s, u"\U00010428"_s, QString(QChar(0xD800))};
    // A fixed seed keeps a failure reproducible from the round and query printed with it.
    std::mt19937 random(9);
    const auto randomText = [&](int maximum) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, maximum)(random);
        for (int i = 0; i < length; ++i) {
            text += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
        }
        return text;
    };
    qsizetype matchesCompared = 0;
    for (int round = 0; round < 150; ++round) {
        QList<PublicationSearchSource> sources;
        const int records = std::uniform_int_distribution<int>(1, 5)(random);
        for (int record = 0; record < records; ++record) {
            sources.append({record, u"c%1"_s.arg(record), randomText(12), randomText(400)});
        }
        const PublicationSearchIndex index = PublicationSearchIndex::build(sources);
        for (int q = 0; q < 20; ++q) {
            QString query;
            // Every third query comes from a title, the rest from texts; a 1 to 9 unit slice may
            // split a surrogate pair, and every fourth query, or one from an empty pool, is random
            // text that may be empty or blank.
            const PublicationSearchSource &from = sources[q % sources.size()];
            const QString &pool = q % 3 == 0 ? from.title : from.content;
            if (q % 4 != 3 && !pool.isEmpty()) {
                const qsizetype start = std::uniform_int_distribution<qsizetype>(0, pool.size() - 1)(random);
                const qsizetype length = std::uniform_int_distribution<qsizetype>(1, 9)(random);
                query = pool.mid(start, length);
            } else {
                query = randomText(5);
            }
            const QList<ExpectedMatch> expected = scanned(sources, query);
            ASSERT_EQ(found(index, query), expected) << "round " << round << ", query " << q;
            matchesCompared += expected.size();
        }
    }
    // Guards against a comparison that passes only because nothing matched.
    EXPECT_GT(matchesCompared, 10000);
}

TEST(PublicationSearchIndexTest, RecordsKeepTheirChapterAndPlaceInTheText)
{
    const PublicationSearchIndex index = PublicationSearchIndex::build(
        {{3, u"c"_s, u"Title"_s, u"Some TEXT"_s}, {0, u"c"_s, u"\u0130"_s, u"More"_s}});
    EXPECT_EQ(index.text(), u"titlesome textimore"_s);
    ASSERT_EQ(index.records().size(), 2);
    const auto place = [](const PublicationSearchIndex::Record &record) {
        return std::tuple(record.chapterPosition, record.chapterId, record.titleStart, record.contentStart,
                          record.contentEnd);
    };
    // Records keep the chapterPosition given, 3 then 0, unsorted; each record's content end is the
    // next one's title start.
    EXPECT_EQ(place(index.records()[0]),
              std::tuple(qsizetype(3), u"c"_s, qsizetype(0), qsizetype(5), qsizetype(14)));
    EXPECT_EQ(place(index.records()[1]),
              std::tuple(qsizetype(0), u"c"_s, qsizetype(14), qsizetype(15), qsizetype(19)));
}

TEST(PublicationSearchIndexTest, TrimsTheQueryOfUnicodeWhiteSpace)
{
    const PublicationSearchIndex index = PublicationSearchIndex::build({{0, u"c"_s, u"T"_s, u"one two"_s}});
    // Ideographic space, no-break space, zero-width no-break space, tab, newline and paragraph
    // separator all count as white space.
    EXPECT_TRUE(index.query(u"   "_s).isEmpty());
    EXPECT_TRUE(index.query(u"\u3000\u00A0\uFEFF\t\n"_s).isEmpty());
    const QList<PublicationSearchMatch> matches = index.query(u"\u3000\uFEFF TWO\u2029"_s);
    ASSERT_EQ(matches.size(), 1);
    // After trimming, "TWO" matches "two" at offset 4 with length 3.
    EXPECT_EQ(matches.front().contentOffset, 4);
    EXPECT_EQ(matches.front().matchLength, 3);
}

} // namespace
} // namespace lunveris
