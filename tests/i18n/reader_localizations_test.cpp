/*
 * Tests ReaderLocalizations, a QObject that holds a translation provider, the chosen language
 * code, the stored preference and a callback for selecting a locale. text looks an identifier up
 * through the provider, falls back to the identifier itself, then fills {name} placeholders. find,
 * of and readerText reach the nearest instance that is the object itself or a child of it or of
 * one of its ancestors. update replaces all four parts but emits changed only when the provider,
 * language or preference differ, and selectLocale calls whichever callback was given last.
 */
#include "i18n/reader_localizations.h"

#include "i18n/central_translation_provider.h"
#include "platform/errors.h"
#include "platform/json_reader.h"
#include "support/failure_of.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// German's draft entry has status "review", which counts as not approved, so the English text is
// used.
constexpr const char *localizationsArtifact = R"({
  "schema_version": 1,
  "resources": {
    "en": {
      "reader.chapter": {"status": "approved", "value": "Chapter {number}"},
      "reader.english_only": {"status": "approved", "value": "English only"},
      "reader.draft_in_german": {"status": "approved", "value": "Approved in English"},
      "reader.pair": {"status": "approved", "value": "{first} and {second}"},
      "reader.repeated": {"status": "approved", "value": "{number}, {number} and {number}"}
    },
    "de": {
      "reader.chapter": {"status": "approved", "value": "Kapitel {number}"},
      "reader.draft_in_german": {"status": "review", "value": "Entwurf"}
    },
    "sr-Latn": {"reader.chapter": {"status": "approved", "value": "Poglavlje {number}"}},
    "zh_CN": {"reader.chapter": {"status": "approved", "value": "第 {number} 章"}}
  }
})";

std::shared_ptr<const CentralTranslationProvider> provider()
{
    // Built once and shared by every test, so the provider pointer stays the same; an update with
    // this same pointer counts as no change of provider.
    static const auto shared =
        CentralTranslationProvider::fromArtifact(parseJson(localizationsArtifact).toObject());
    return shared;
}

// Callback that does nothing, for tests that never select a locale or only count signals.
QCoro::Task<void> nothingToDo(QString)
{
    co_return;
}

struct TextCase {
    const char *name;
    const char16_t *languageCode;
    const char16_t *identifier;
    // Name and replacement pairs, applied in the order given.
    ReaderTextValues values;
    const char16_t *expected;
};

class ReaderLocalizationsTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ReaderLocalizationsTextTest, LooksTheTextUpAndFillsItsPlaceholders)
{
    // Every case uses the preference "system"; only the language code decides which text is found.
    ReaderLocalizations localizations(provider(), QString::fromUtf16(GetParam().languageCode),
                                      QStringLiteral("system"), nothingToDo);
    EXPECT_EQ(localizations.text(QString::fromUtf16(GetParam().identifier), GetParam().values),
              QString::fromUtf16(GetParam().expected));
}

// An absent identifier comes back as itself and still gets its placeholders filled; every
// occurrence of a placeholder is replaced; a placeholder without a value stays literal, and
// {number} is not matched by a value named numbers. Trace for second="{first}" then first="Blue":
// "{first} and {second}" becomes "{first} and {first}", then "Blue and Blue". With first="{first}"
// then second="{first}", the first step changes nothing and the second gives "{first} and
// {first}".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLocalizationsTextTest,
    testing::Values(
        TextCase{"InterfaceLanguage", u"de", u"reader.chapter", {{"number", "1"}}, u"Kapitel 1"},
        TextCase{"SerbianLatin", u"sr-Latn", u"reader.chapter", {{"number", "2"}}, u"Poglavlje 2"},
        TextCase{"Chinese", u"zh_CN", u"reader.chapter", {{"number", "3"}}, u"第 3 章"},
        TextCase{"EnglishWhenMissing", u"de", u"reader.english_only", {}, u"English only"},
        TextCase{"EnglishWhenNotApproved", u"de", u"reader.draft_in_german", {}, u"Approved in English"},
        TextCase{"IdentifierWhenAbsent", u"de", u"reader.absent", {}, u"reader.absent"},
        TextCase{"ValuesGoIntoTheIdentifierToo",
                 u"en",
                 u"reader.absent.{number}",
                 {{"number", "4"}},
                 u"reader.absent.4"},
        TextCase{"EveryOccurrence", u"en", u"reader.repeated", {{"number", "1"}}, u"1, 1 and 1"},
        TextCase{
            "PlaceholderWithoutValueStays", u"en", u"reader.pair", {{"first", "Red"}}, u"Red and {second}"},
        TextCase{
            "UnusedValuesChangeNothing", u"en", u"reader.english_only", {{"number", "1"}}, u"English only"},
        // Values are put in one after another, in order: an earlier value may hold a later placeholder.
        TextCase{"EarlierValueHoldsLaterPlaceholder",
                 u"en",
                 u"reader.pair",
                 {{"first", "{second}"}, {"second", "Blue"}},
                 u"Blue and Blue"},
        TextCase{"LaterValueHoldsEarlierPlaceholder",
                 u"en",
                 u"reader.pair",
                 {{"second", "{first}"}, {"first", "Blue"}},
                 u"Blue and Blue"},
        TextCase{"ValueHoldsItsOwnPlaceholder",
                 u"en",
                 u"reader.pair",
                 {{"first", "{first}"}, {"second", "{first}"}},
                 u"{first} and {first}"},
        TextCase{"BracesAroundOtherText", u"en", u"reader.chapter", {{"numbers", "9"}}, u"Chapter {number}"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(ReaderLocalizationsTest, IsFoundFromEveryDescendantOfItsParent)
{
    QObject root;
    QObject child(&root);
    QObject grandChild(&child);
    // The instance is a child of root, not an ancestor of grandChild, yet it is found from
    // grandChild; root owns it and deletes it when root goes out of scope.
    auto *localizations =
        new ReaderLocalizations(provider(), QStringLiteral("de"), QStringLiteral("de"), nothingToDo, &root);
    EXPECT_EQ(ReaderLocalizations::find(&grandChild), localizations);
    EXPECT_EQ(ReaderLocalizations::of(&child), localizations);
    EXPECT_EQ(ReaderLocalizations::of(&root), localizations);
    EXPECT_EQ(ReaderLocalizations::of(localizations), localizations);
    EXPECT_EQ(readerText(&grandChild, u"reader.chapter", {{QStringLiteral("number"), QStringLiteral("5")}}),
              QStringLiteral("Kapitel 5"));
}

TEST(ReaderLocalizationsTest, TheNearestOneWins)
{
    QObject root;
    QObject inner(&root);
    QObject leaf(&inner);
    // Two instances sit at different levels; leaf's search meets the one under inner before the
    // one under root.
    new ReaderLocalizations(provider(), QStringLiteral("de"), QStringLiteral("de"), nothingToDo, &root);
    auto *nearest =
        new ReaderLocalizations(provider(), QStringLiteral("en"), QStringLiteral("en"), nothingToDo, &inner);
    EXPECT_EQ(ReaderLocalizations::of(&leaf), nearest);
}

TEST(ReaderLocalizationsTest, ItsAbsenceIsAProgrammingError)
{
    QObject lonely;
    EXPECT_EQ(ReaderLocalizations::find(&lonely), nullptr);
    // find reports the absence with nullptr, while readerText throws a StateError with this
    // message.
    EXPECT_EQ(test::failureOf<StateError>([&] { readerText(&lonely, u"reader.chapter"); }),
              QStringLiteral("No Reader localizations above this object."));
}

// Counts as traced below: the same provider, language and preference give 0; the language fr gives
// 1; the preference fr gives 2; a provider rebuilt from the same artifact gives 3, because
// providers are compared by identity, not content.
TEST(ReaderLocalizationsTest, NotifiesOnlyWhenProviderLanguageOrPreferenceDiffer)
{
    ReaderLocalizations localizations(provider(), QStringLiteral("de"), QStringLiteral("system"),
                                      nothingToDo);
    QSignalSpy changed(&localizations, &ReaderLocalizations::changed);

    // A new callback alone, as every recomposition brings, notifies nobody.
    localizations.update(provider(), QStringLiteral("de"), QStringLiteral("system"), nothingToDo);
    EXPECT_EQ(changed.count(), 0);

    localizations.update(provider(), QStringLiteral("fr"), QStringLiteral("system"), nothingToDo);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(localizations.languageCode(), QStringLiteral("fr"));

    localizations.update(provider(), QStringLiteral("fr"), QStringLiteral("fr"), nothingToDo);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(localizations.preference(), QStringLiteral("fr"));

    // The same asset loaded again is another provider.
    const auto reloaded = CentralTranslationProvider::fromArtifact(provider()->artifact());
    localizations.update(reloaded, QStringLiteral("fr"), QStringLiteral("fr"), nothingToDo);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(localizations.provider(), reloaded);
}

TEST(ReaderLocalizationsTest, SelectingALocaleCallsTheLatestCallback)
{
    QStringList calls;
    // The recorder captures calls by reference, so calls must outlive every task run below.
    const auto recorder = [&calls](QString label) {
        return [&calls, label](QString preference) -> QCoro::Task<void> {
            calls.append(label + u':' + preference);
            return nothingToDo(preference);
        };
    };
    ReaderLocalizations localizations(provider(), QStringLiteral("en"), QStringLiteral("system"),
                                      recorder(QStringLiteral("first")));
    test::runTask(localizations.selectLocale(QStringLiteral("de")));
    localizations.update(provider(), QStringLiteral("en"), QStringLiteral("system"),
                         recorder(QStringLiteral("second")));
    test::runTask(localizations.selectLocale(QStringLiteral("system")));
    // update stored the second callback, so the later selectLocale goes to it and the first
    // callback is not called again.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first:de"), QStringLiteral("second:system")}));
}

} // namespace
} // namespace lunveris
