#include "publications/publication_catalog.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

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
    WorkModel first{u"w1"_s,
                    u"One"_s,
                    {},
                    {edition(u"w1.en-old"_s, u"w1"_s, u"en"_s, PublicationStatus::withdrawn),
                     edition(u"w1.de"_s, u"w1"_s, u"de"_s, PublicationStatus::comingSoon),
                     edition(u"w1.en"_s, u"w1"_s, u"en"_s)}};
    WorkModel second{
        u"w2"_s, u"Two"_s, {u"legacy-a"_s, u"legacy-b"_s}, {edition(u"w2.en"_s, u"w2"_s, u"en"_s)}};
    WorkModel third{u"w3"_s, u"Three"_s, {u"legacy-b"_s}, {edition(u"w1.de"_s, u"w3"_s, u"de"_s)}};
    return PublicationCatalog(UtcInstant::fromCivil(2025, 1, 1), {first, second, third});
}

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
    EXPECT_FALSE(noWorks.isNull());
    EXPECT_NE(noWorks, PublicationCatalog::empty());
}

TEST(PublicationCatalogTest, FindsAWorkById)
{
    EXPECT_EQ(catalog().workForId(u"w2")->canonicalTitle, u"Two"_s);
    EXPECT_EQ(catalog().workForId(u"W2"), std::nullopt);
}

TEST(PublicationCatalogTest, FindsTheFirstWorkListingAPublicationOfAnyStatus)
{
    EXPECT_EQ(catalog().workForPublicationId(u"w1.en-old")->workId, u"w1"_s);
    EXPECT_EQ(catalog().workForPublicationId(u"w1.de")->workId, u"w1"_s);
    EXPECT_EQ(catalog().workForPublicationId(u"w9.en"), std::nullopt);
}

TEST(PublicationCatalogTest, FindsTheFirstWorkNamingALegacyBookId)
{
    EXPECT_EQ(catalog().workForLegacyBookId(u"legacy-b")->workId, u"w2"_s);
    EXPECT_EQ(catalog().workForLegacyBookId(u"w2.en"), std::nullopt);
}

TEST(WorkModelTest, ListsTheAvailablePublicationsInCatalogOrder)
{
    const QList<PublicationModel> available = catalog().works().at(0).availablePublications();
    ASSERT_EQ(available.size(), 1);
    EXPECT_EQ(available.at(0).publicationId, u"w1.en"_s);
}

TEST(WorkModelTest, FindsTheFirstPublicationOfAnyStatusByExactLanguageCode)
{
    const WorkModel work = catalog().works().at(0);
    EXPECT_EQ(work.publicationForLanguage(u"en")->publicationId, u"w1.en-old"_s);
    EXPECT_EQ(work.publicationForLanguage(u"EN"), std::nullopt);
}

} // namespace
} // namespace lunveris
