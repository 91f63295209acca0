/*
 * Verifies the translations asset as shipped, loaded once through the real asset reader into the
 * central translation provider. A static helper exposes the raw "resources" object, and most tests
 * walk it directly. They check that its language codes match the interface languages in order, and
 * that English holds every identifier the screens need. They also check that every language
 * mirrors English entry for entry, with approved, non-blank values and the same set of
 * placeholders. A last test goes through the provider's own resolve path for the application
 * title.
 */
#include "i18n/central_translation_provider.h"

#include "i18n/reader_interface_languages.h"
#include "i18n/reader_resource_id.h"
#include "platform/resource_asset_reader.h"
#include "support/run_task.h"

#include <QSet>

#include <gtest/gtest.h>

// Checks the shipped translations asset itself: a language that lacks a text, leaves it unapproved or
// drops or renames a placeholder would show English, an identifier or a raw "{name}" on screen.

namespace lunveris {
namespace {

// Every identifier the screens look up, besides the language names.
constexpr const char *lookedUpIdentifiers[] = {
    "reader.account_closed",
    "reader.account_library",
    "reader.account_unavailable",
    "reader.add_study_marker",
    "reader.app_title",
    "reader.authentication_failed",
    "reader.available_languages",
    "reader.available_to_download",
    "reader.blue",
    "reader.cancel",
    "reader.chapter",
    "reader.chapter_unavailable",
    "reader.chapters",
    "reader.check_for_updates",
    "reader.checking_for_updates",
    "reader.confirm_reader_update",
    "reader.confirm_reader_update_message",
    "reader.continue_reading",
    "reader.dark",
    "reader.decrease_font_size",
    "reader.download_and_install",
    "reader.download_cancelled",
    "reader.download_complete",
    "reader.download_entitlement_denied",
    "reader.download_failed",
    "reader.downloading_publication",
    "reader.downloading_update",
    "reader.edit",
    "reader.edit_study_marker",
    "reader.email_address",
    "reader.empty_account_library",
    "reader.exit_reader",
    "reader.font_size",
    "reader.go_to",
    "reader.green",
    "reader.hide_password",
    "reader.increase_font_size",
    "reader.install_update",
    "reader.installed_on_device",
    "reader.installer_verification_failed",
    "reader.installing_publication",
    "reader.interface_language",
    "reader.invalid_publication_removed",
    "reader.language",
    "reader.later",
    "reader.latest_version",
    "reader.launching_installer",
    "reader.library",
    "reader.library_load_error",
    "reader.light",
    "reader.line_height",
    "reader.loading_account_library",
    "reader.loading_library",
    "reader.marker_recovery.changed",
    "reader.marker_recovery.current_passage",
    "reader.marker_recovery.current_unavailable",
    "reader.marker_recovery.keep_original",
    "reader.marker_recovery.language_transition_explanation",
    "reader.marker_recovery.marker_preserved",
    "reader.marker_recovery.merge_explanation",
    "reader.marker_recovery.no_corresponding_passage",
    "reader.marker_recovery.original_context_unavailable",
    "reader.marker_recovery.original_passage",
    "reader.marker_recovery.possible_passages",
    "reader.marker_recovery.publication_changed",
    "reader.marker_recovery.section",
    "reader.marker_recovery.semantic_rewrite_explanation",
    "reader.marker_recovery.split_explanation",
    "reader.marker_recovery.use_current",
    "reader.marker_recovery.use_current_in_language",
    "reader.migrate_now",
    "reader.migrate_publications",
    "reader.migrate_publications_message",
    "reader.more",
    "reader.next",
    "reader.no_results",
    "reader.no_update_available",
    "reader.note",
    "reader.page",
    "reader.password",
    "reader.preparing_download",
    "reader.previous",
    "reader.progress",
    "reader.publication_version",
    "reader.publications_require_active_access",
    "reader.purple",
    "reader.reader_version",
    "reader.reading_language",
    "reader.reading_percentage",
    "reader.reading_settings",
    "reader.reading_width",
    "reader.recent_publications",
    "reader.red",
    "reader.remove_study_marker",
    "reader.remove_study_marker_confirmation",
    "reader.reset_font_size",
    "reader.restoring_session",
    "reader.retry",
    "reader.runtime_clock_check_message",
    "reader.runtime_policy_expired_message",
    "reader.runtime_update_available_notice",
    "reader.runtime_update_required",
    "reader.runtime_update_required_message",
    "reader.runtime_verification_offline_grace",
    "reader.runtime_verification_required",
    "reader.runtime_verification_required_message",
    "reader.runtime_version_unsafe",
    "reader.runtime_version_unsafe_message",
    "reader.save",
    "reader.search",
    "reader.search_publication",
    "reader.session_invalid",
    "reader.settings",
    "reader.show_password",
    "reader.sign_in",
    "reader.sign_in_instructions",
    "reader.sign_out",
    "reader.signing_in",
    "reader.study_markers",
    "reader.synchronization_complete",
    "reader.synchronization_reconciling",
    "reader.synchronization_refreshing_account",
    "reader.synchronization_refreshing_catalog",
    "reader.synchronization_started",
    "reader.synchronization_unavailable",
    "reader.synchronize_library",
    "reader.system",
    "reader.table_of_contents",
    "reader.title",
    "reader.unable_check_updates",
    "reader.update_available",
    "reader.update_failed",
    "reader.update_now",
    "reader.update_publication",
    "reader.update_verified",
    "reader.validating_publication",
    "reader.yellow",
};

// Returns the per-language map from the loaded artifact; each language code maps to an object of
// identifier entries shaped as {"status", "value"}.
const JsonObject &resources()
{
    // A function-local static loads the asset once for every test that calls this, and keeps the
    // provider alive so the returned reference stays valid for the rest of the run.
    static const auto provider = test::runTask(CentralTranslationProvider::load(ResourceAssetReader()));
    return provider->artifact().value(u"resources")->toObject();
}

// Every "{name}" of a text, as the lookup replaces them.
QSet<QString> placeholdersOf(const QString &text)
{
    // A set, so repeated placeholders count once and their order in the text does not matter when
    // two texts are compared.
    QSet<QString> names;
    // Each pass starts from the next '{' after the previous one, not after the previous '}', so an
    // opening brace inside a candidate is retried as a start of its own.
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open + 1)) {
        // The nearest '}' after the brace ends the candidate; in "{{x}" the first pass takes
        // "{{x}".
        const qsizetype close = text.indexOf(u'}', open + 1);
        // A '{' with no later '}' ends the scan, since no later brace could be closed either; "a
        // {b" yields an empty set.
        if (close < 0) {
            break;
        }
        // Keeps the braces, so the set holds "{name}" rather than "name".
        const QString name = text.mid(open, close - open + 1);
        // Drops a candidate that holds a second '{': for "{{x}" the first pass rejects "{{x}", and
        // the next pass, starting at the inner brace, inserts "{x}".
        if (!name.mid(1).contains(u'{')) {
            names.insert(name);
        }
    }
    return names;
}

// Builds the list English must cover: the fixed identifiers above, then one language-name
// identifier per interface language code, taken from ReaderResourceId so the names follow the
// scheme the screens use.
QStringList requiredIdentifiers()
{
    QStringList identifiers;
    for (const char *identifier : lookedUpIdentifiers) {
        identifiers.append(QString::fromUtf8(identifier));
    }
    for (const QString &code : ReaderInterfaceLanguages::codes()) {
        identifiers.append(ReaderResourceId::interfaceLanguageName(code));
    }
    return identifiers;
}

// Compares lists, not sets, so the asset must list the languages in the same order as
// ReaderInterfaceLanguages::codes(), with none missing and none extra.
TEST(TranslationsAssetTest, HoldsExactlyTheInterfaceLanguages)
{
    QStringList languages;
    // Iterating the object yields its members in the asset's own order, which the order check
    // relies on.
    for (const JsonMember &member : resources()) {
        languages.append(member.key);
    }
    EXPECT_EQ(languages, ReaderInterfaceLanguages::codes());
}

// English is the reference the other languages are compared with, so it alone is checked against
// the identifiers the code looks up.
TEST(TranslationsAssetTest, EnglishHasEveryIdentifierApproved)
{
    const JsonObject &english = resources().value(u"en")->toObject();
    for (const QString &identifier : requiredIdentifiers()) {
        const JsonValue *entry = english.value(identifier);
        // ASSERT rather than EXPECT, since the lines after it dereference the entry; a missing or
        // malformed entry ends the test at the first such identifier.
        ASSERT_NE(entry, nullptr) << identifier.toStdString();
        ASSERT_TRUE(entry->isObject()) << identifier.toStdString();
        EXPECT_EQ(entry->toObject().value(u"status")->toString(), QStringLiteral("approved"))
            << identifier.toStdString();
        ASSERT_TRUE(entry->toObject().value(u"value")->isString()) << identifier.toStdString();
        // Trimming first means a value of only spaces fails just as an empty one would.
        EXPECT_FALSE(entry->toObject().value(u"value")->toString().trimmed().isEmpty())
            << identifier.toStdString();
    }
}

// Walks the English entries rather than the required list, so identifiers English carries beyond
// what the screens look up must be translated too; "en" is itself among the codes and passes
// through the same checks.
TEST(TranslationsAssetTest, EveryLanguageHasEveryIdentifierWithTheSamePlaceholdersAsEnglish)
{
    const JsonObject &english = resources().value(u"en")->toObject();
    for (const QString &code : ReaderInterfaceLanguages::codes()) {
        const JsonValue *language = resources().value(code);
        ASSERT_NE(language, nullptr) << code.toStdString();
        ASSERT_TRUE(language->isObject()) << code.toStdString();
        const JsonObject &entries = language->toObject();
        // Together with every English key being found below, equal sizes mean a language cannot
        // carry identifiers English lacks.
        EXPECT_EQ(entries.size(), english.size()) << code.toStdString();
        for (const JsonMember &englishEntry : english) {
            // Prefixed to each failure so a report names both the language and the identifier,
            // e.g. "de reader.save".
            const std::string where = code.toStdString() + " " + englishEntry.key.toStdString();
            const JsonValue *entry = entries.value(englishEntry.key);
            ASSERT_NE(entry, nullptr) << where;
            ASSERT_TRUE(entry->isObject()) << where;
            const JsonValue *status = entry->toObject().value(u"status");
            const JsonValue *value = entry->toObject().value(u"value");
            ASSERT_TRUE(status != nullptr && status->isString()) << where;
            EXPECT_EQ(status->toString(), QStringLiteral("approved")) << where;
            ASSERT_TRUE(value != nullptr && value->isString()) << where;
            EXPECT_FALSE(value->toString().trimmed().isEmpty()) << where;
            // Compared as sets, so a translation may move placeholders but not drop, add or rename
            // one: "{count} of {total}" against "{total}: {count}" passes, against "{count} of
            // {all}" fails.
            EXPECT_EQ(placeholdersOf(value->toString()),
                      placeholdersOf(englishEntry.value.toObject().value(u"value")->toString()))
                << where;
        }
    }
}

// Unlike the tests above, this one checks the path the screens use: from each code's locale,
// through the provider's lookup, to a non-empty title.
TEST(TranslationsAssetTest, TheApplicationTitleResolvesInEveryLanguage)
{
    // A provider separate from the one in resources(), loaded once for this test.
    static const auto provider = test::runTask(CentralTranslationProvider::load(ResourceAssetReader()));
    for (const QString &code : ReaderInterfaceLanguages::codes()) {
        const auto title = provider->resolve(ReaderInterfaceLanguages::localeFor(code), u"reader.app_title");
        ASSERT_TRUE(title.has_value()) << code.toStdString();
        EXPECT_FALSE(title->isEmpty()) << code.toStdString();
    }
}

} // namespace
} // namespace lunveris
