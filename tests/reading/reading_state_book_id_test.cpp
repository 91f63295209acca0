/*
 * Checks which id readingStateBookId gives for a book id against a small catalog. An edition or
 * legacy id of a work with legacy ids yields that work's first legacy id, whatever the edition's
 * status. An id of a work without legacy ids, an id outside the catalog and any id against an
 * empty catalog come back unchanged. When two works claim the same edition or legacy id, the
 * expected results follow the first work.
 */
#include "reading/reading_state_book_id.h"

#include "publications/publication_catalog.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Builds an edition whose title repeats its id; the language and version are fixed values, so
// editions differ only in ids and status.
PublicationModel edition(const QString &publicationId, const QString &workId, PublicationStatus status)
{
    PublicationModel model;
    model.publicationId = publicationId;
    model.workId = workId;
    model.languageCode = QStringLiteral("en");
    model.title = publicationId;
    model.version = QStringLiteral("1.0");
    model.status = status;
    return model;
}

// Three works: w1 has two legacy ids and one available and one withdrawn edition, w2 has none, and
// w3's only edition reuses the id w1-en.
PublicationCatalog catalog()
{
    return PublicationCatalog(
        UtcInstant::fromCivil(2026, 1, 1),
        {WorkModel{QStringLiteral("w1"),
                   QStringLiteral("One"),
                   {QStringLiteral("legacy-1"), QStringLiteral("legacy-2")},
                   {edition(QStringLiteral("w1-en"), QStringLiteral("w1"), PublicationStatus::available),
                    edition(QStringLiteral("w1-de"), QStringLiteral("w1"), PublicationStatus::withdrawn)}},
         WorkModel{QStringLiteral("w2"),
                   QStringLiteral("Two"),
                   {},
                   {edition(QStringLiteral("w2-en"), QStringLiteral("w2"), PublicationStatus::available)}},
         // Names the first work's second legacy id again: the first work in catalog order wins.
         WorkModel{QStringLiteral("w3"),
                   QStringLiteral("Three"),
                   {QStringLiteral("legacy-3"), QStringLiteral("legacy-2")},
                   {edition(QStringLiteral("w1-en"), QStringLiteral("w3"), PublicationStatus::available)}}});
}

struct BookIdCase {
    const char *name;
    QString bookId;
    QString expected;
};

class ReadingStateBookIdTest : public testing::TestWithParam<BookIdCase> {};

TEST_P(ReadingStateBookIdTest, FollowsTheCatalogWork)
{
    EXPECT_EQ(readingStateBookId(GetParam().bookId, catalog()), GetParam().expected);
}

// In LaterLegacyIdOfAnotherWork, legacy-3 is first in w3's list, so it maps to itself, while
// legacy-2, also listed by w3, maps to legacy-1 through w1.
INSTANTIATE_TEST_SUITE_P(Cases, ReadingStateBookIdTest,
                         testing::Values(BookIdCase{"EditionOfAWorkWithLegacyIds", "w1-en", "legacy-1"},
                                         BookIdCase{"WithdrawnEditionCounts", "w1-de", "legacy-1"},
                                         BookIdCase{"LegacyBookItself", "legacy-2", "legacy-1"},
                                         BookIdCase{"LaterLegacyIdOfAnotherWork", "legacy-3", "legacy-3"},
                                         BookIdCase{"WorkWithoutLegacyIds", "w2-en", "w2-en"},
                                         BookIdCase{"OutsideTheCatalog", "stray", "stray"}),
                         [](const testing::TestParamInfo<BookIdCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ReadingStateBookIdNullCatalogTest, IsTheBookIdItself)
{
    EXPECT_EQ(readingStateBookId(QStringLiteral("w1-en"), PublicationCatalog::empty()),
              QStringLiteral("w1-en"));
}

} // namespace
} // namespace lunveris
