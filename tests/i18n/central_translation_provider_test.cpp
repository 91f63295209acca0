/*
 * Checks how the central translation provider is built from a JSON artifact and how it answers
 * lookups. fromArtifact takes an already parsed object, while load reads assetPath through an
 * asset reader and returns a task that runTask drives to completion. The resolve cases fix the
 * fallback order: the requested locale is matched to an interface language's entries first, then
 * English is tried, and an entry counts only when it is an object with status "approved" and a
 * text value. Malformed artifacts are refused at load with a FormatError carrying one fixed
 * message, while read and parse failures keep their own error types.
 */
#include "i18n/central_translation_provider.h"

#include "i18n/reader_locale.h"
#include "platform/errors.h"
#include "platform/json_reader.h"
#include "support/failure_of.h"
#include "support/memory_asset_reader.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// Path that load reads from; the invalid-artifact and failure tests store bytes under this same
// path, so a memory reader with nothing stored here makes the read itself fail.
const QString assetPath = QStringLiteral("assets/translations.v1.json");

// Dereferences the parsed locale without a check, so every tag passed here must be one fromTag
// accepts; fa and he are accepted even though they are no interface languages.
ReaderLocale providerLocale(const char16_t *tag)
{
    return *ReaderLocale::fromTag(QString::fromUtf16(tag));
}

// Builds a provider straight from JSON text without the asset reader, for artifacts that
// fromArtifact must accept as they are.
std::shared_ptr<const CentralTranslationProvider> providerFrom(const char *json)
{
    return CentralTranslationProvider::fromArtifact(parseJson(json).toObject());
}

// English has everything; German has some entries, some of them not approved.
constexpr const char *artifact = R"({
  "schema_version": 1,
  "resources": {
    "en": {
      "reader.library": {"status": "approved", "value": "Library"},
      "reader.english_only": {"status": "approved", "value": "English only"},
      "reader.draft_in_german": {"status": "approved", "value": "Approved in English"},
      "reader.missing_status_in_german": {"status": "approved", "value": "Has a status in English"},
      "reader.draft_everywhere": {"status": "draft", "value": "Draft"},
      "reader.number_value": {"status": "approved", "value": 7},
      "reader.not_an_object": "Library"
    },
    "de": {
      "reader.library": {"status": "approved", "value": "Bibliothek"},
      "reader.draft_in_german": {"status": "draft", "value": "Entwurf"},
      "reader.missing_status_in_german": {"value": "Ohne Status"},
      "reader.number_value": {"status": "approved", "value": "Sieben"}
    },
    "sr-Latn": {"reader.library": {"status": "approved", "value": "Biblioteka"}},
    "zh_CN": {"reader.library": {"status": "approved", "value": "书库"}},
    "fr": "not an object"
  }
})";

struct ProviderResolveCase {
    const char *name;
    const char16_t *locale;
    const char16_t *identifier;
    // std::nullopt means resolve must return no value; a present pointer is the exact text wanted.
    std::optional<const char16_t *> expected;
};

class CentralTranslationProviderResolveTest : public testing::TestWithParam<ProviderResolveCase> {};

// A fresh provider is built from the shared artifact for each case, so no case depends on another.
TEST_P(CentralTranslationProviderResolveTest, ResolvesWithFallbacks)
{
    const auto resolved = providerFrom(artifact)->resolve(providerLocale(GetParam().locale),
                                                          QString::fromUtf16(GetParam().identifier));
    if (GetParam().expected) {
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(*resolved, QString::fromUtf16(*GetParam().expected));
    } else {
        // gtest evaluates the streamed message only when the expectation fails, that is when a
        // value is present, so dereferencing resolved here shows the unexpected text and never
        // touches an empty optional.
        EXPECT_FALSE(resolved.has_value()) << resolved->toStdString();
    }
}

// de-AT has no entries of its own and reaches German's "Bibliothek" through its language.
// reader.number_value is the number 7 in English, not text, so an en lookup finds nothing because
// English is the last fallback, while de takes the text "Sieben". sr-Cyrl gets English because
// only Serbian in Latin script has entries, and zh-Hant-TW reaches the zh_CN entries. fr's
// resources are a string rather than an object, so the lookup falls through to English, as it does
// for it (no entries at all) and fa (no interface language).
INSTANTIATE_TEST_SUITE_P(
    Cases, CentralTranslationProviderResolveTest,
    testing::Values(
        ProviderResolveCase{"Interface", u"de", u"reader.library", u"Bibliothek"},
        ProviderResolveCase{"LocaleWithRegion", u"de-AT", u"reader.library", u"Bibliothek"},
        ProviderResolveCase{"ApprovedInEnglishOnly", u"de", u"reader.english_only", u"English only"},
        ProviderResolveCase{"NotApprovedInGerman", u"de", u"reader.draft_in_german", u"Approved in English"},
        ProviderResolveCase{"WithoutStatusInGerman", u"de", u"reader.missing_status_in_german",
                            u"Has a status in English"},
        ProviderResolveCase{"NotApprovedAnywhere", u"de", u"reader.draft_everywhere", std::nullopt},
        ProviderResolveCase{"AbsentEverywhere", u"de", u"reader.absent", std::nullopt},
        ProviderResolveCase{"ValueNotTextFallsBack", u"en", u"reader.number_value", std::nullopt},
        ProviderResolveCase{"ValueTextInGerman", u"de", u"reader.number_value", u"Sieben"},
        ProviderResolveCase{"EntryNotAnObject", u"en", u"reader.not_an_object", std::nullopt},
        ProviderResolveCase{"SerbianLatinMember", u"sr-Latn-RS", u"reader.library", u"Biblioteka"},
        ProviderResolveCase{"SerbianCyrillicIsEnglish", u"sr-Cyrl", u"reader.library", u"Library"},
        ProviderResolveCase{"ChineseMember", u"zh-Hant-TW", u"reader.library", u"书库"},
        ProviderResolveCase{"LanguageNotAnObject", u"fr", u"reader.library", u"Library"},
        ProviderResolveCase{"LanguageWithoutMember", u"it", u"reader.library", u"Library"},
        ProviderResolveCase{"UnsupportedLocaleIsEnglish", u"fa", u"reader.library", u"Library"}),
    [](const testing::TestParamInfo<ProviderResolveCase> &info) { return std::string(info.param.name); });

// Without a resources member, or with resources given as an array, the artifact is still accepted
// at construction, but every lookup finds nothing, even in English.
TEST(CentralTranslationProviderTest, ResourcesThatAreNotAnObjectResolveNothing)
{
    for (const char *json : {R"({"schema_version":1})", R"({"schema_version":1,"resources":[]})"}) {
        EXPECT_FALSE(providerFrom(json)->resolve(providerLocale(u"en"), u"reader.library").has_value())
            << json;
    }
}

// Direction follows the interface language that the locale resolves to: ar-EG reaches ar through
// its language alone.
TEST(CentralTranslationProviderTest, ArabicAndUrduAreRightToLeft)
{
    const auto provider = providerFrom(artifact);
    EXPECT_EQ(provider->textDirectionFor(providerLocale(u"ar-EG")), Qt::RightToLeft);
    EXPECT_EQ(provider->textDirectionFor(providerLocale(u"ur")), Qt::RightToLeft);
    EXPECT_EQ(provider->textDirectionFor(providerLocale(u"de")), Qt::LeftToRight);
    // Persian and Hebrew are no interface languages: they resolve to English.
    EXPECT_EQ(provider->textDirectionFor(providerLocale(u"fa")), Qt::LeftToRight);
    EXPECT_EQ(provider->textDirectionFor(providerLocale(u"he")), Qt::LeftToRight);
}

// Goes end to end through the asset path: the text stored under assetPath is read, parsed and
// checked, and artifact() hands back the parsed object, whose schema_version reads as the integer
// 1.
TEST(CentralTranslationProviderTest, LoadsTheAsset)
{
    test::MemoryAssetReader assets;
    assets.setText(assetPath, QString::fromUtf8(artifact));
    const auto provider = test::runTask(CentralTranslationProvider::load(assets));
    EXPECT_EQ(provider->resolve(providerLocale(u"de"), u"reader.library"), QStringLiteral("Bibliothek"));
    EXPECT_EQ(provider->artifact().value(u"schema_version")->toInteger(), 1);
}

// A schema_version of 1.0 is accepted, so the version is judged by its numeric value, not by how
// it is written; the fraction 1.5 among the invalid cases is refused.
TEST(CentralTranslationProviderTest, AcceptsSchemaVersionOneWrittenAsDecimal)
{
    EXPECT_NO_THROW(providerFrom(R"({"schema_version":1.0,"resources":{}})"));
}

struct InvalidArtifactCase {
    const char *name;
    const char *json;
};

class CentralTranslationProviderInvalidTest : public testing::TestWithParam<InvalidArtifactCase> {};

// Each malformed artifact goes through load, so the whole chain of read, parse and check must end
// in a FormatError with exactly this message.
TEST_P(CentralTranslationProviderInvalidTest, RefusesTheArtifact)
{
    test::MemoryAssetReader assets;
    assets.setBytes(assetPath, GetParam().json);
    EXPECT_EQ(test::failureOf<FormatError>(CentralTranslationProvider::load(assets)),
              QStringLiteral("Invalid central Reader translation artifact."));
}

// A top-level array, a string or null is refused, and so is a schema_version that is absent, 2,
// the string "1" or 1.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, CentralTranslationProviderInvalidTest,
    testing::Values(InvalidArtifactCase{"Array", R"([{"schema_version":1}])"},
                    InvalidArtifactCase{"Text", R"("translations")"}, InvalidArtifactCase{"Null", "null"},
                    InvalidArtifactCase{"NoSchemaVersion", R"({"resources":{}})"},
                    InvalidArtifactCase{"SchemaVersionTwo", R"({"schema_version":2,"resources":{}})"},
                    InvalidArtifactCase{"SchemaVersionText", R"({"schema_version":"1","resources":{}})"},
                    InvalidArtifactCase{"SchemaVersionFraction", R"({"schema_version":1.5,"resources":{}})"}),
    [](const testing::TestParamInfo<InvalidArtifactCase> &info) { return std::string(info.param.name); });

// Only input that decodes but breaks the rules becomes a FormatError: with nothing stored under
// assetPath the failure stays an IoError, and truncated JSON stays a JsonParseError.
TEST(CentralTranslationProviderTest, PassesOnReadAndDecodeFailures)
{
    test::MemoryAssetReader assets;
    EXPECT_THROW(test::runTask(CentralTranslationProvider::load(assets)), IoError);

    assets.setBytes(assetPath, "{\"schema_version\":1,");
    EXPECT_THROW(test::runTask(CentralTranslationProvider::load(assets)), JsonParseError);

    // A UTF-8 byte order mark before otherwise valid JSON is refused as a format error rather than
    // skipped.
    assets.setBytes(assetPath, "\xEF\xBB\xBF{\"schema_version\":1}");
    EXPECT_THROW(test::runTask(CentralTranslationProvider::load(assets)), FormatError);
}

} // namespace
} // namespace lunveris
