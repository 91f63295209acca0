/*
 * Checks how ReaderLocale::fromTag splits a language tag into language, script and region, and how
 * toTag writes them back with hyphens. Parsing accepts hyphens or underscores as separators, sets
 * the letter case of each part, drops variants and extensions, replaces deprecated subtags with
 * their preferred values, and returns no value for anything that is not a plain tag led by a
 * language.
 */
#include "i18n/reader_locale.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct TagCase {
    const char *name;
    const char16_t *tag;
    // std::nullopt means fromTag must refuse the tag.
    std::optional<ReaderLocale> expected;
};

// Script and region default to empty strings, which is how a parsed locale without those parts is
// expected to compare.
ReaderLocale locale(const char16_t *language, const char16_t *script = u"", const char16_t *region = u"")
{
    return {QString::fromUtf16(language), QString::fromUtf16(script), QString::fromUtf16(region)};
}

class ReaderLocaleTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(ReaderLocaleTagTest, ParsesLanguageScriptAndRegion)
{
    const auto parsed = ReaderLocale::fromTag(QString::fromUtf16(GetParam().tag));
    // Both must agree on presence before the parts are compared, so an unexpected refusal or
    // acceptance stops the case here.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->language, GetParam().expected->language);
        EXPECT_EQ(parsed->script, GetParam().expected->script);
        EXPECT_EQ(parsed->region, GetParam().expected->region);
    }
}

// Letter case follows the kind of subtag: EN-latn-us becomes en, Latn, US. A three-digit region
// such as 419 is kept. The C locale, an empty subtag, a trailing separator, grandfathered and
// private-use tags, a four-letter language, non-ASCII letters and a charset suffix such as .UTF-8
// all give no locale.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLocaleTagTest,
    testing::Values(
        TagCase{"LanguageOnly", u"de", locale(u"de")},
        TagCase{"LanguageRegion", u"pt-BR", locale(u"pt", u"", u"BR")},
        TagCase{"LanguageScriptRegion", u"zh-Hant-TW", locale(u"zh", u"Hant", u"TW")},
        TagCase{"Underscores", u"sr_Latn_RS", locale(u"sr", u"Latn", u"RS")},
        TagCase{"InterfaceCodeWithUnderscore", u"zh_CN", locale(u"zh", u"", u"CN")},
        TagCase{"LetterCaseIsCanonicalised", u"EN-latn-us", locale(u"en", u"Latn", u"US")},
        TagCase{"NumericRegion", u"es-419", locale(u"es", u"", u"419")},
        TagCase{"ThreeLetterLanguage", u"fil-PH", locale(u"fil", u"", u"PH")},
        TagCase{"VariantsAndExtensionsAreLeftOut", u"de-DE-1996-u-co-phonebk", locale(u"de", u"", u"DE")},
        // Extended language subtags keep the primary language: Cantonese is still Chinese.
        TagCase{"ExtendedLanguageSubtag", u"zh-yue-HK", locale(u"zh", u"", u"HK")},
        // Deprecated codes become their preferred values from the IANA registry.
        TagCase{"DeprecatedIndonesian", u"in-ID", locale(u"id", u"", u"ID")},
        TagCase{"DeprecatedHebrew", u"iw", locale(u"he")}, TagCase{"DeprecatedYiddish", u"ji", locale(u"yi")},
        TagCase{"DeprecatedJavanese", u"jw", locale(u"jv")},
        TagCase{"DeprecatedMoldavian", u"mo-MD", locale(u"ro", u"", u"MD")},
        TagCase{"DeprecatedThreeLetterCode", u"tnf", locale(u"prs")},
        TagCase{"DeprecatedRegion", u"de-DD", locale(u"de", u"", u"DE")},
        // QLocale would turn these into other languages; here they stay what they say.
        TagCase{"NorwegianStaysNorwegian", u"no", locale(u"no")},
        TagCase{"BokmalStaysBokmal", u"nb-NO", locale(u"nb", u"", u"NO")},
        TagCase{"CLocale", u"C", std::nullopt}, TagCase{"Empty", u"", std::nullopt},
        TagCase{"EmptySubtag", u"en--US", std::nullopt}, TagCase{"TrailingSeparator", u"en-", std::nullopt},
        TagCase{"Grandfathered", u"i-klingon", std::nullopt},
        TagCase{"PrivateUse", u"x-lunveris", std::nullopt},
        TagCase{"FourLetterLanguage", u"abcd", std::nullopt}, TagCase{"NonAscii", u"d\u00E9", std::nullopt},
        TagCase{"Punctuation", u"en.UTF-8", std::nullopt}),
    [](const testing::TestParamInfo<TagCase> &info) { return std::string(info.param.name); });

TEST(ReaderLocaleTest, WritesItsTagWithHyphens)
{
    EXPECT_EQ(locale(u"sr", u"Latn", u"RS").toTag(), QStringLiteral("sr-Latn-RS"));
    // Empty parts leave no extra hyphen, and the output always uses hyphens, so zh with region CN
    // is written zh-CN, not zh_CN.
    EXPECT_EQ(locale(u"zh", u"", u"CN").toTag(), QStringLiteral("zh-CN"));
    EXPECT_EQ(locale(u"no").toTag(), QStringLiteral("no"));
}

} // namespace
} // namespace lunveris
