/*
 * Pins the set of supported interface language codes and the rules that map a parsed ReaderLocale
 * onto one of them. matchSupported gives one code or nothing; resolvePreference turns a stored
 * preference plus the system's ordered tags into a single code; normalizePreference, localeFor,
 * normalize and isRtl are checked across every entry of codes(). sr-Latn and zh_CN are the codes
 * where a script or an underscore-joined region is part of the code, so many cases aim at them.
 */
#include "i18n/reader_interface_languages.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct MatchCase {
    const char *name;
    const char16_t *tag;
    // std::nullopt means the locale maps to no supported code.
    std::optional<const char16_t *> expected;
};

class ReaderInterfaceLanguagesMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(ReaderInterfaceLanguagesMatchTest, MatchesOneSupportedCode)
{
    const auto locale = ReaderLocale::fromTag(QString::fromUtf16(GetParam().tag));
    // Every tag in these cases must parse, so a nullopt result below is about matching alone, not
    // parsing.
    ASSERT_TRUE(locale.has_value());
    const auto matched = ReaderInterfaceLanguages::matchSupported(*locale);
    if (GetParam().expected) {
        ASSERT_TRUE(matched.has_value());
        EXPECT_EQ(*matched, QString::fromUtf16(*GetParam().expected));
    } else {
        EXPECT_FALSE(matched.has_value()) << matched->toStdString();
    }
}

// The region never decides the match: pt-BR gives pt and en-Latn-US gives en. nb and tl do not
// stand in for no and fil, and the undetermined und matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderInterfaceLanguagesMatchTest,
    testing::Values(MatchCase{"Language", u"de", u"de"}, MatchCase{"LanguageWithRegion", u"pt-BR", u"pt"},
                    MatchCase{"EnglishLatinUnitedStates", u"en-Latn-US", u"en"},
                    MatchCase{"ThreeLetterCode", u"fil-PH", u"fil"},
                    // Scripts: Serbian needs the Latin script, with or without a region.
                    MatchCase{"SerbianLatin", u"sr-Latn", u"sr-Latn"},
                    MatchCase{"SerbianLatinSerbia", u"sr-Latn-RS", u"sr-Latn"},
                    MatchCase{"SerbianWithoutScript", u"sr-RS", std::nullopt},
                    MatchCase{"SerbianCyrillic", u"sr-Cyrl-RS", std::nullopt},
                    // Chinese in every script and region is the one Chinese interface language.
                    MatchCase{"Chinese", u"zh", u"zh_CN"}, MatchCase{"ChineseChina", u"zh-CN", u"zh_CN"},
                    MatchCase{"ChineseSimplified", u"zh-Hans", u"zh_CN"},
                    MatchCase{"ChineseTraditionalTaiwan", u"zh-Hant-TW", u"zh_CN"},
                    MatchCase{"ChineseHongKong", u"zh-HK", u"zh_CN"},
                    MatchCase{"ChineseWithUnderscore", u"zh_TW", u"zh_CN"},
                    // Deprecated codes match through their preferred values.
                    MatchCase{"DeprecatedIndonesian", u"in-ID", u"id"},
                    MatchCase{"DeprecatedMoldavian", u"mo", u"ro"},
                    MatchCase{"DeprecatedHebrewIsNoInterfaceLanguage", u"iw-IL", std::nullopt},
                    MatchCase{"NorwegianBokmalIsNotNorwegian", u"nb-NO", std::nullopt},
                    MatchCase{"Norwegian", u"no-NO", u"no"}, MatchCase{"Persian", u"fa-IR", std::nullopt},
                    MatchCase{"TagalogIsNotFilipino", u"tl", std::nullopt},
                    MatchCase{"Undetermined", u"und", std::nullopt}),
    [](const testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.name); });

struct ResolveCase {
    const char *name;
    const char16_t *preference;
    QStringList systemLocales;
    // Always one supported code, never "system": resolution ends in English when nothing else
    // fits.
    const char16_t *expected;
};

class ReaderInterfaceLanguagesResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ReaderInterfaceLanguagesResolveTest, ResolvesThePreference)
{
    EXPECT_EQ(ReaderInterfaceLanguages::resolvePreference(QString::fromUtf16(GetParam().preference),
                                                          GetParam().systemLocales),
              QString::fromUtf16(GetParam().expected));
}

// System tags are tried in order and the first that matches wins, so zh-Hant-TW beats fr-FR. C and
// the empty string fail to parse and are skipped, and fa, nb and bare sr match nothing, giving en.
// An explicit code beats the system list, but the comparison is exact, so zh_cn is not a code and
// the system's ja-JP decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderInterfaceLanguagesResolveTest,
    testing::Values(ResolveCase{"FirstMatchingSystemLocale", u"system", {"zh-Hant-TW", "fr-FR"}, u"zh_CN"},
                    ResolveCase{"SkipsUnmatchedSystemLocales", u"system", {"sr-Cyrl-RS", "de-DE"}, u"de"},
                    ResolveCase{"PortugueseBrazil", u"system", {"pt-BR"}, u"pt"},
                    ResolveCase{"SkipsUnparsableTags", u"system", {"C", "", "it-IT"}, u"it"},
                    ResolveCase{"NothingMatchesGivesEnglish", u"system", {"fa-IR", "nb-NO", "sr"}, u"en"},
                    ResolveCase{"NoSystemLocalesGivesEnglish", u"system", {}, u"en"},
                    ResolveCase{"ExplicitPreferenceWins", u"de", {"fr-FR"}, u"de"},
                    ResolveCase{"ExplicitSpecialForm", u"sr-Latn", {"en-US"}, u"sr-Latn"},
                    // An unknown preference follows the system, as a stored one that is not a code does.
                    ResolveCase{"UnknownPreferenceFollowsTheSystem", u"sr", {"fr-FR"}, u"fr"},
                    ResolveCase{"PreferencesAreCaseSensitive", u"zh_cn", {"ja-JP"}, u"ja"}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

// 34 codes plus the leading "system" make 35 entries; the order is compared as one joined string,
// so any reordering fails.
TEST(ReaderInterfaceLanguagesTest, OffersSystemThenTheLanguagesInTheirOrder)
{
    const QStringList &preferences = ReaderInterfaceLanguages::preferences();
    ASSERT_EQ(preferences.size(), 35);
    EXPECT_EQ(preferences.first(), QStringLiteral("system"));
    EXPECT_EQ(preferences.mid(1), ReaderInterfaceLanguages::codes());
    EXPECT_EQ(ReaderInterfaceLanguages::codes().join(u' '),
              QStringLiteral("nl en sr-Latn sq cs hu no da sv fi hi bn ta ur ko vi th ms fil de fr ar es pt "
                             "it tr pl ro el bg uk ja zh_CN id"));
}

// Normalizing leaves every offered preference as it is and turns anything else into "system",
// including other spellings of valid codes such as zh-CN or DE, and "System" in the wrong letter
// case.
TEST(ReaderInterfaceLanguagesTest, NormalizesPreferences)
{
    for (const QString &preference : ReaderInterfaceLanguages::preferences()) {
        EXPECT_EQ(ReaderInterfaceLanguages::normalizePreference(preference), preference);
    }
    for (const char16_t *unknown : {u"", u"sr", u"zh-CN", u"DE", u"System", u"fa"}) {
        EXPECT_EQ(ReaderInterfaceLanguages::normalizePreference(QString::fromUtf16(unknown)),
                  QStringLiteral("system"));
    }
}

// localeFor and normalize must round-trip for every code. The explicit cases show that sr-Latn
// carries a script, zh_CN a region and no neither, and a locale with no supported match, such as
// fa, normalizes to en.
TEST(ReaderInterfaceLanguagesTest, GivesTheLocaleOfEachCodeAndBackTheSameCode)
{
    EXPECT_EQ(ReaderInterfaceLanguages::localeFor(QStringLiteral("sr-Latn")),
              (ReaderLocale{QStringLiteral("sr"), QStringLiteral("Latn"), {}}));
    EXPECT_EQ(ReaderInterfaceLanguages::localeFor(QStringLiteral("zh_CN")),
              (ReaderLocale{QStringLiteral("zh"), {}, QStringLiteral("CN")}));
    EXPECT_EQ(ReaderInterfaceLanguages::localeFor(QStringLiteral("no")),
              (ReaderLocale{QStringLiteral("no"), {}, {}}));
    for (const QString &code : ReaderInterfaceLanguages::codes()) {
        EXPECT_EQ(ReaderInterfaceLanguages::normalize(ReaderInterfaceLanguages::localeFor(code)), code);
    }
    EXPECT_EQ(ReaderInterfaceLanguages::normalize(ReaderLocale{QStringLiteral("fa"), {}, {}}),
              QStringLiteral("en"));
}

// Checked over every code, so the right-to-left set is exactly ar and ur; fa and he are not codes
// and also report false.
TEST(ReaderInterfaceLanguagesTest, OnlyArabicAndUrduAreRightToLeft)
{
    for (const QString &code : ReaderInterfaceLanguages::codes()) {
        EXPECT_EQ(ReaderInterfaceLanguages::isRtl(code), code == u"ar" || code == u"ur")
            << code.toStdString();
    }
    EXPECT_FALSE(ReaderInterfaceLanguages::isRtl(u"fa"));
    EXPECT_FALSE(ReaderInterfaceLanguages::isRtl(u"he"));
}

} // namespace
} // namespace lunveris
