/*
 * Tests publicationLanguageAvailability, which decides from a catalog PublicationModel and an
 * optional installed Publication whether that edition is available, installed or updateAvailable.
 * It also tests readableLocalPublicationForCatalog, which picks the installed publication that
 * stands for a catalog edition. installed() builds each local publication from JSON, with one
 * chapter carrying every language of contents, and attaches package metadata. model() and
 * recorded() give a catalog entry and an installation receipt that agree, and each row changes one
 * side through local(), modelWith() or unrecorded(). Rows hold std::function builders, and Decides
 * calls them only when the case runs.
 */
#include "publications/publication_language_availability.h"

#include "platform/json_value.h"
#include "publications/publication.h"
#include "publications/publication_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using Availability = PublicationLanguageAvailability;

// Catalog hash in upper case; recorded() stores its lower-case form, so TheCatalogsPackage only
// yields installed if the two hashes compare without regard to case.
const QString catalogHash = u"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"_s;

/// An installed publication with one chapter in each language of contents, offering those languages
/// and the ones of withoutText (which no chapter has).
Publication installed(const QString &bookId, const QList<std::pair<QString, QString>> &contents,
                      const PublicationPackageMetadata &metadata = {}, const QStringList &withoutText = {})
{
    // offered lists every language the publication advertises, and languages holds the chapter
    // text. Codes from withoutText go only into offered, which gives a language that is offered
    // but has no text to read.
    JsonArray offered;
    JsonArray languages;
    for (const auto &[code, text] : contents) {
        offered.append(JsonObject{{u"language_code"_s, code}, {u"title"_s, code}});
        languages.append(
            JsonObject{{u"language_code"_s, code}, {u"title"_s, u"One"_s}, {u"content"_s, text}});
    }
    for (const QString &code : withoutText) {
        offered.append(JsonObject{{u"language_code"_s, code}, {u"title"_s, code}});
    }
    const JsonObject object{
        {u"book_id"_s, bookId},
        {u"default_title"_s, u"Book"_s},
        {u"available_languages"_s, offered},
        {u"chapters"_s,
         JsonArray{JsonObject{{u"chapter_id"_s, u"ch-1"_s}, {u"order"_s, 1}, {u"languages"_s, languages}}}},
    };
    // The book id also names the folder under /library/. withPackageMetadata attaches the receipt
    // fields that the availability check compares.
    return Publication::fromJson(object, u"/library/"_s + bookId).withPackageMetadata(metadata);
}

/// The catalog's publication "w1.en" at version 1.10, package schema 2, with the upper-case hash.
PublicationModel model()
{
    // Version "1.10" sorts below "1.9" as plain text but above it by number; the rows using 1.9
    // and 1.11 expect the numeric order, 1.9 < 1.10 < 1.11.
    PublicationModel model;
    model.publicationId = u"w1.en"_s;
    model.workId = u"w1"_s;
    model.languageCode = u"en"_s;
    model.title = u"One"_s;
    model.version = u"1.10"_s;
    model.status = PublicationStatus::available;
    model.fileHash = catalogHash;
    model.manifestVersion = 2;
    return model;
}

/// What the installation recorded for w1.en: the catalog's version, hash in lower case and schema.
PublicationPackageMetadata recorded()
{
    // Matches model() in version and schema, and in hash apart from case, so an unchanged receipt
    // counts as the catalog's own package.
    PublicationPackageMetadata metadata;
    metadata.catalogVersion = u"1.10"_s;
    metadata.catalogFileHash = catalogHash.toLower();
    metadata.packageSchemaVersion = 2;
    return metadata;
}

// model builds the catalog entry, local builds the installed copy or nullopt, and expected is the
// required decision.
struct AvailabilityCase {
    const char *name;
    std::function<PublicationModel()> model;
    std::function<std::optional<Publication>()> local;
    Availability expected;
};

void PrintTo(const AvailabilityCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class PublicationLanguageAvailabilityTest : public ::testing::TestWithParam<AvailabilityCase> {};

TEST_P(PublicationLanguageAvailabilityTest, Decides)
{
    // Each builder runs here, so every case works on freshly built values.
    EXPECT_EQ(publicationLanguageAvailability(GetParam().model(), GetParam().local()), GetParam().expected);
}

std::function<std::optional<Publication>()>
local(const QString &bookId, std::function<void(PublicationPackageMetadata &)> change = {})
{
    // Starts from the matching receipt, lets change alter one field, and installs an English
    // publication under bookId. With an empty change the receipt still matches the catalog.
    return [bookId, change]() -> std::optional<Publication> {
        PublicationPackageMetadata metadata = recorded();
        if (change) {
            change(metadata);
        }
        return installed(bookId, {{u"en"_s, u"Text"_s}}, metadata);
    };
}

// Copies model() and applies change, for rows that alter the catalog side instead of the receipt.
std::function<PublicationModel()> modelWith(std::function<void(PublicationModel &)> change)
{
    return [change] {
        PublicationModel changed = model();
        change(changed);
        return changed;
    };
}

/// A publication loaded without receipt data: no catalog version, hash or schema version recorded.
std::function<std::optional<Publication>()> unrecorded(const QString &bookId)
{
    // Passes no metadata, so installed() attaches a default-constructed PublicationPackageMetadata
    // with no version, hash or schema recorded.
    return [bookId]() -> std::optional<Publication> { return installed(bookId, {{u"en"_s, u"Text"_s}}); };
}

// No local copy gives available. For the catalog's own book id, an older recorded version, another
// or missing schema, or another or missing hash gives updateAvailable, while a newer version is
// still installed. When the catalog has no hash, a differing recorded hash does not matter. A copy
// under another book id stays installed despite schema 1 or no records at all, and turns to
// updateAvailable only once the catalog passes its version (1.2 < 1.10).
INSTANTIATE_TEST_SUITE_P(
    Cases, PublicationLanguageAvailabilityTest,
    ::testing::Values(
        AvailabilityCase{"NothingInstalled", model, [] { return std::optional<Publication>(); },
                         Availability::available},
        // The catalog's hash is upper case, the receipt's lower case.
        AvailabilityCase{"TheCatalogsPackage", model, local(u"w1.en"_s), Availability::installed},
        AvailabilityCase{"OlderVersionInstalled", model,
                         local(u"w1.en"_s, [](auto &m) { m.catalogVersion = u"1.9"_s; }),
                         Availability::updateAvailable},
        AvailabilityCase{"NewerVersionInstalled", model,
                         local(u"w1.en"_s, [](auto &m) { m.catalogVersion = u"1.11"_s; }),
                         Availability::installed},
        AvailabilityCase{"OtherSchemaVersion", model,
                         local(u"w1.en"_s, [](auto &m) { m.packageSchemaVersion = 1; }),
                         Availability::updateAvailable},
        AvailabilityCase{"NoSchemaVersionRecorded", model, unrecorded(u"w1.en"_s),
                         Availability::updateAvailable},
        AvailabilityCase{"OtherHash", model,
                         local(u"w1.en"_s, [](auto &m) { m.catalogFileHash = QString(64, u'0'); }),
                         Availability::updateAvailable},
        AvailabilityCase{"NoHashRecorded", model,
                         local(u"w1.en"_s, [](auto &m) { m.catalogFileHash.reset(); }),
                         Availability::updateAvailable},
        AvailabilityCase{"CatalogWithoutHash", modelWith([](auto &m) { m.fileHash.reset(); }),
                         local(u"w1.en"_s, [](auto &m) { m.catalogFileHash = QString(64, u'0'); }),
                         Availability::installed},
        // A legacy copy readable in the language stands for the edition until the catalog moves past
        // the version it recorded.
        AvailabilityCase{"OtherBookId", model,
                         local(u"legacy-one"_s, [](auto &m) { m.packageSchemaVersion = 1; }),
                         Availability::installed},
        AvailabilityCase{"OtherBookIdWithoutRecords", model, unrecorded(u"legacy-one"_s),
                         Availability::installed},
        AvailabilityCase{"OtherBookIdOlder", model,
                         local(u"legacy-one"_s, [](auto &m) { m.catalogVersion = u"1.2"_s; }),
                         Availability::updateAvailable},
        AvailabilityCase{"VersionCheckedBeforeSchema", model,
                         local(u"w1.en"_s,
                               [](auto &m) {
                                   // The schema matches and the hash matches even in case, so only
                                   // the older version can produce updateAvailable.
                                   m.catalogVersion = u"1.9"_s;
                                   m.packageSchemaVersion = 2;
                                   m.catalogFileHash = catalogHash;
                               }),
                         Availability::updateAvailable}),
    [](const auto &info) { return std::string(info.param.name); });

// Both copies are readable in English, and the one whose book id equals the catalog's
// publicationId wins even though the legacy copy comes first in the list.
TEST(ReadableLocalPublicationForCatalogTest, PrefersTheCatalogsOwnPublication)
{
    const QList<Publication> publications{installed(u"legacy-one"_s, {{u"en"_s, u"Old"_s}}),
                                          installed(u"w1.en"_s, {{u"en"_s, u"New"_s}})};
    EXPECT_EQ(readableLocalPublicationForCatalog(model(), publications)->bookId(), u"w1.en"_s);
}

TEST(ReadableLocalPublicationForCatalogTest, TakesAnyPublicationReadableInTheLanguageOtherwise)
{
    // The catalog's own copy offers English but has no text in it, so the legacy one stands in.
    const QList<Publication> publications{
        installed(u"w1.en"_s, {{u"fr"_s, u"Texte"_s}}, {}, {u"en"_s}),
        installed(u"other"_s, {{u"fr"_s, u"Texte"_s}}),
        installed(u"legacy-one"_s, {{u"fr"_s, u"Texte"_s}, {u"en"_s, u"Old"_s}})};
    // w1.en offers English without text and "other" has only French, so the legacy copy is the
    // only one readable in English.
    EXPECT_EQ(readableLocalPublicationForCatalog(model(), publications)->bookId(), u"legacy-one"_s);
}

// Without text in the catalog's language, or with no publications at all, the result is
// std::nullopt; no other publication is taken in its place.
TEST(ReadableLocalPublicationForCatalogTest, GivesNothingWithoutReadableText)
{
    const QList<Publication> publications{installed(u"w1.en"_s, {{u"fr"_s, u"Texte"_s}})};
    EXPECT_EQ(readableLocalPublicationForCatalog(model(), publications), std::nullopt);
    EXPECT_EQ(readableLocalPublicationForCatalog(model(), {}), std::nullopt);
}

} // namespace
} // namespace lunveris
