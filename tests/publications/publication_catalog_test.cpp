/*
 * Tests the in-memory catalog of works and editions: how it is built, null versus
 * validated-but-empty, equality, the four id lookups, and two WorkModel helpers. Two builders
 * supply the data. catalog() serves single checks. lookupCatalog() gives several works the same
 * ids, so that a table of LookupCase rows can show each lookup returning the first match in
 * catalog order. lookUp sends one row to the matching member function. The parameterised test also
 * checks that a copied catalog answers the same way after the catalog it was copied from is
 * destroyed.
 */
#include "publications/publication_catalog.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Fills only the fields that the lookups and filters read. The title repeats the id, the version
// is "1" and the manifest version is 2, and no download data is set. The status defaults to
// available, so callers pass one only for withdrawn or coming-soon editions.
PublicationModel edition(const QString &id, const QString &workId, const QString &language,
                         PublicationStatus status = PublicationStatus::available)
{
    PublicationModel model;
    model.publicationId = id;
    model.workId = workId;
    model.languageCode = language;
    model.title = id;
    model.version = u"1"_s;
    model.status = status;
    model.manifestVersion = 2;
    return model;
}

// "w1" holds a withdrawn "en" edition before an available one; "w2" and "w3" share a legacy id, and a
// publication id that "w1" also lists (catalogs never do, but lookups must still take the first work).
PublicationCatalog catalog()
{
    // Inside "w1" the order is deliberate: the withdrawn "w1.en-old" comes before the available
    // "w1.en". So publicationForLanguage("en") must return the withdrawn one, while
    // availablePublications must return only "w1.en".
    WorkModel first{u"w1"_s,
                    u"One"_s,
                    {},
                    {edition(u"w1.en-old"_s, u"w1"_s, u"en"_s, PublicationStatus::withdrawn),
                     edition(u"w1.de"_s, u"w1"_s, u"de"_s, PublicationStatus::comingSoon),
                     edition(u"w1.en"_s, u"w1"_s, u"en"_s)}};
    WorkModel second{
        u"w2"_s, u"Two"_s, {u"legacy-a"_s, u"legacy-b"_s}, {edition(u"w2.en"_s, u"w2"_s, u"en"_s)}};
    // "w3" lists the publication id "w1.de" under its own work id. workForPublicationId("w1.de")
    // can therefore answer "w1" only by taking the earlier work.
    WorkModel third{u"w3"_s, u"Three"_s, {u"legacy-b"_s}, {edition(u"w1.de"_s, u"w3"_s, u"de"_s)}};
    return PublicationCatalog(UtcInstant::fromCivil(2025, 1, 1), {first, second, third});
}

// The test requires empty() to be null, to hold no works, to carry the 0-microsecond instant and
// to equal a default-constructed catalog.
TEST(PublicationCatalogTest, TheEmptyCatalogIsTheNullCatalogOfNoWorksAtTheEpoch)
{
    const PublicationCatalog empty = PublicationCatalog::empty();
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(empty.works().isEmpty());
    EXPECT_EQ(empty.generatedAtUtc(), UtcInstant::fromMicroseconds(0));
    EXPECT_EQ(empty, PublicationCatalog());
}

TEST(PublicationCatalogTest, AValidatedCatalogOfNoWorksIsNotNull)
{
    // Guards the library against binding its publications to a catalog that is only missing.
    const PublicationCatalog noWorks(UtcInstant::fromMicroseconds(0), {});
    // This catalog has the same timestamp and the same empty works as empty(). Only nullness
    // separates them, so the EXPECT_NE shows that equality takes nullness into account.
    EXPECT_FALSE(noWorks.isNull());
    EXPECT_NE(noWorks, PublicationCatalog::empty());
}

TEST(PublicationCatalogTest, FindsAWorkById)
{
    EXPECT_EQ(catalog().workForId(u"w2")->canonicalTitle, u"Two"_s);
    // "W2" finds nothing, so work ids are compared case-sensitively.
    EXPECT_EQ(catalog().workForId(u"W2"), std::nullopt);
}

TEST(PublicationCatalogTest, FindsTheFirstWorkListingAPublicationOfAnyStatus)
{
    // The withdrawn edition is still found, so this lookup ignores publication status.
    EXPECT_EQ(catalog().workForPublicationId(u"w1.en-old")->workId, u"w1"_s);
    // "w1.de" is listed by both "w1" and "w3"; the earlier work wins.
    EXPECT_EQ(catalog().workForPublicationId(u"w1.de")->workId, u"w1"_s);
    EXPECT_EQ(catalog().workForPublicationId(u"w9.en"), std::nullopt);
}

TEST(PublicationCatalogTest, FindsTheFirstWorkNamingALegacyBookId)
{
    EXPECT_EQ(catalog().workForLegacyBookId(u"legacy-b")->workId, u"w2"_s);
    // A publication id is not accepted where a legacy id is asked for, even though "w2" lists
    // "w2.en".
    EXPECT_EQ(catalog().workForLegacyBookId(u"w2.en"), std::nullopt);
}

// Selects which catalog member lookUp calls. The table rows show that bookId tries legacy ids,
// then publication ids, and never matches a work id.
enum class Lookup { workId, publicationId, legacyBookId, bookId };

// One table row. The name becomes the gtest case name through the generator at the instantiation,
// so each name must be a unique identifier without spaces. A null title means the lookup must find
// nothing.
struct LookupCase {
    const char *name;
    Lookup lookup;
    const char16_t *id;
    /// The canonical title of the work found (titles tell apart the two works sharing an id), or null.
    const char16_t *title;
};

// Lets gtest print a row by its name in failure output instead of dumping its raw bytes.
void PrintTo(const LookupCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Ids that several works name, in every combination the lookups must settle by catalog order: "w2"
// twice as a work id, "shared.de" in two works, "shared-legacy" as a legacy id of two works, "a.en" as a
// publication of "One" and a legacy id of "Three", and "w1" as a work id only.
PublicationCatalog lookupCatalog()
{
    // Builds a work with one edition for each id. The language is the text after the first dot, so
    // "shared.de" becomes "de" and "a.en" becomes "en". Only "a.en" is withdrawn, so the
    // PublicationOfAnyStatus row reaches a non-available edition.
    const auto work = [](const QString &id, const QString &title, const QStringList &legacyIds,
                         const QStringList &publicationIds) {
        WorkModel model{id, title, legacyIds, {}};
        for (const QString &publicationId : publicationIds) {
            model.publications.append(edition(publicationId, id, publicationId.section(u'.', 1),
                                              publicationId == u"a.en"_s ? PublicationStatus::withdrawn
                                                                         : PublicationStatus::available));
        }
        return model;
    };
    // The id "w2" appears at positions 1 and 3. Their titles "Two" and "Two again" are how rows
    // tell the two works apart.
    return PublicationCatalog(
        UtcInstant::fromCivil(2025, 1, 1),
        {work(u"w1"_s, u"One"_s, {}, {u"a.en"_s, u"shared.de"_s}),
         work(u"w2"_s, u"Two"_s, {u"old-1"_s, u"shared-legacy"_s}, {u"b.en"_s}),
         work(u"w3"_s, u"Three"_s, {u"shared-legacy"_s, u"a.en"_s}, {u"shared.de"_s, u"c.en"_s}),
         work(u"w2"_s, u"Two again"_s, {u"old-2"_s}, {u"d.en"_s})});
}

std::optional<WorkModel> lookUp(const PublicationCatalog &catalog, Lookup lookup, QStringView id)
{
    switch (lookup) {
    case Lookup::workId:
        return catalog.workForId(id);
    case Lookup::publicationId:
        return catalog.workForPublicationId(id);
    case Lookup::legacyBookId:
        return catalog.workForLegacyBookId(id);
    case Lookup::bookId:
        return catalog.workForBookId(id);
    }
    // Reached only for a Lookup value outside the four enumerators.
    return std::nullopt;
}

class PublicationCatalogLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PublicationCatalogLookupTest, FindsTheFirstWorkInCatalogOrder)
{
    const LookupCase &row = GetParam();
    const PublicationCatalog catalog = lookupCatalog();
    const std::optional<WorkModel> found = lookUp(catalog, row.lookup, QStringView(row.id));
    if (!row.title) {
        EXPECT_EQ(found, std::nullopt);
        return;
    }
    // Uses ASSERT so the test stops before dereferencing an empty optional.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->canonicalTitle, QString::fromUtf16(row.title));
    // A copy answers from the same index, also once the original is gone.
    std::optional<PublicationCatalog> original = lookupCatalog();
    const PublicationCatalog copy = *original;
    original.reset();
    // Compares against the whole optional WorkModel found in a separate catalog, not just the
    // title.
    EXPECT_EQ(lookUp(copy, row.lookup, QStringView(row.id)), found);
}

// Several rows pin cross-lookup rules. BookIdPrefersTheLegacyId: "a.en" is a publication of "One"
// (earlier) and a legacy id of "Three", yet the answer is "Three", so legacy ids are searched
// across all works before any publication. BookIdOfARepeatedWorkIdsLegacyId: "old-2" resolves to
// the fourth work despite the earlier "w2", so matching goes by position, not by work id.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationCatalogLookupTest,
    ::testing::Values(
        LookupCase{"WorkId", Lookup::workId, u"w3", u"Three"},
        LookupCase{"RepeatedWorkIdFindsTheFirst", Lookup::workId, u"w2", u"Two"},
        LookupCase{"WorkIdIsCaseSensitive", Lookup::workId, u"W1", nullptr},
        LookupCase{"PublicationIdIsNoWorkId", Lookup::workId, u"b.en", nullptr},
        LookupCase{"EmptyWorkId", Lookup::workId, u"", nullptr},
        LookupCase{"PublicationOfAnyStatus", Lookup::publicationId, u"a.en", u"One"},
        LookupCase{"PublicationOfALaterWork", Lookup::publicationId, u"c.en", u"Three"},
        LookupCase{"PublicationOfARepeatedWorkId", Lookup::publicationId, u"d.en", u"Two again"},
        LookupCase{"RepeatedPublicationIdFindsTheFirst", Lookup::publicationId, u"shared.de", u"One"},
        LookupCase{"LegacyIdIsNoPublicationId", Lookup::publicationId, u"old-1", nullptr},
        LookupCase{"WorkIdIsNoPublicationId", Lookup::publicationId, u"w1", nullptr},
        LookupCase{"PublicationIdIsCaseSensitive", Lookup::publicationId, u"B.EN", nullptr},
        LookupCase{"LegacyId", Lookup::legacyBookId, u"old-1", u"Two"},
        LookupCase{"RepeatedLegacyIdFindsTheFirst", Lookup::legacyBookId, u"shared-legacy", u"Two"},
        LookupCase{"LegacyIdThatIsAlsoAPublication", Lookup::legacyBookId, u"a.en", u"Three"},
        LookupCase{"PublicationIdIsNoLegacyId", Lookup::legacyBookId, u"b.en", nullptr},
        LookupCase{"BookIdPrefersTheLegacyId", Lookup::bookId, u"a.en", u"Three"},
        LookupCase{"BookIdOfAPublication", Lookup::bookId, u"b.en", u"Two"},
        LookupCase{"BookIdOfARepeatedPublication", Lookup::bookId, u"shared.de", u"One"},
        LookupCase{"BookIdOfARepeatedLegacyId", Lookup::bookId, u"shared-legacy", u"Two"},
        LookupCase{"BookIdOfARepeatedWorkIdsLegacyId", Lookup::bookId, u"old-2", u"Two again"},
        LookupCase{"WorkIdIsNoBookId", Lookup::bookId, u"w3", nullptr},
        LookupCase{"UnknownBookId", Lookup::bookId, u"z.en", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Every lookup kind on the null catalog must return nothing, whether the id is empty or "w1".
TEST(PublicationCatalogTest, TheNullCatalogFindsNothing)
{
    const PublicationCatalog empty = PublicationCatalog::empty();
    for (const Lookup lookup :
         {Lookup::workId, Lookup::publicationId, Lookup::legacyBookId, Lookup::bookId}) {
        EXPECT_EQ(lookUp(empty, lookup, u""), std::nullopt);
        EXPECT_EQ(lookUp(empty, lookup, u"w1"), std::nullopt);
    }
}

// Equal time and works make catalogs equal. Different works or a different time make them unequal.
TEST(PublicationCatalogTest, CatalogsOfTheSameTimeAndWorksAreEqual)
{
    EXPECT_EQ(lookupCatalog(), lookupCatalog());
    EXPECT_NE(lookupCatalog(), catalog());
    // Reuses the same works one day later, so only the timestamp differs.
    EXPECT_NE(lookupCatalog(),
              PublicationCatalog(UtcInstant::fromCivil(2025, 1, 2), lookupCatalog().works()));
}

TEST(WorkModelTest, ListsTheAvailablePublicationsInCatalogOrder)
{
    // The first work holds a withdrawn, a coming-soon and an available edition, and only "w1.en"
    // survives the filter.
    const QList<PublicationModel> available = catalog().works().at(0).availablePublications();
    ASSERT_EQ(available.size(), 1);
    EXPECT_EQ(available.at(0).publicationId, u"w1.en"_s);
}

TEST(WorkModelTest, FindsTheFirstPublicationOfAnyStatusByExactLanguageCode)
{
    const WorkModel work = catalog().works().at(0);
    // The status is ignored: the withdrawn "w1.en-old" comes first, so it is returned. The "EN"
    // line shows the language match is case-sensitive.
    EXPECT_EQ(work.publicationForLanguage(u"en")->publicationId, u"w1.en-old"_s);
    EXPECT_EQ(work.publicationForLanguage(u"EN"), std::nullopt);
}

} // namespace
} // namespace lunveris
