// Every state file reader takes every input: the lenient readers of the reading state never throw and
// read back what they write, the strict readers of receipts and journals refuse with nothing or take a
// value that survives its own round trip, and a converted bookmark always reads as a study marker. The
// version member found without a full parse agrees with the parse wherever the parse succeeds, and a
// version other than 1 in any of its repetitions makes the file another format's. Any other outcome
// aborts, so libFuzzer keeps the input.

#include "platform/errors.h"
#include "platform/json_reader.h"
#include "platform/json_top_level_member.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "publications/publication_installation_receipt.h"
#include "publications/publication_migration_journal.h"
#include "reading/bookmark.h"
#include "reading/publication_toc_visibility_snapshot.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_ribbon_snapshot.h"
#include "reading/reading_state_file.h"
#include "reading/recent_publications_store.h"
#include "reading/study_marker.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

using namespace lunveris;

[[noreturn]] void broken(const char *reader, const char *rule)
{
    std::fprintf(stderr, "%s: %s\n", reader, rule);
    std::abort();
}

/// The text's JSON value, or nothing when the strict reader refuses it.
std::optional<JsonValue> parsed(QByteArrayView text)
{
    try {
        return parseJson(text);
    } catch (const JsonParseError &) {
        return std::nullopt;
    }
}

void checkVersionMember(QByteArrayView text, const std::optional<JsonValue> &document, QStringView key)
{
    const std::optional<QByteArrayView> found = findTopLevelJsonMember(text, key);
    if (!document || !document->isObject()) {
        return;
    }
    const JsonValue *member = document->toObject().value(key);
    if (member == nullptr) {
        if (found) {
            broken("version member", "found where the parse has none");
        }
        return;
    }
    if (!found) {
        broken("version member", "missed where the parse has one");
    }
    const std::optional<JsonValue> value = parsed(*found);
    if (!value || !(*value == *member)) {
        broken("version member", "another value than the parse's");
    }
    if (key != u"schema_version") {
        return;
    }
    // A file is this reader's only when the parse says version 1 too; with the member given once, exactly
    // then. A repeated member may name another version beside the 1 the parse kept.
    const bool parsedAsOne = member->isInteger() && member->toInteger() == 1;
    const bool other = hasOtherSchemaVersion(text, 1);
    if (!other && !parsedAsOne) {
        broken("version member", "hasOtherSchemaVersion takes another version for 1");
    }
    if (findTopLevelJsonMembers(text, key).size() == 1 && other == parsedAsOne) {
        broken("version member", "hasOtherSchemaVersion disagrees with the parse");
    }
}

void checkRibbons(const JsonValue &document, QStringView member)
{
    const ReadingRibbonSnapshot snapshot = ReadingRibbonSnapshot::fromDocument(document, member);
    const QByteArray text = snapshot.toFileText();
    const std::optional<JsonValue> written = parsed(text);
    if (!written) {
        broken("ribbons", "written text does not parse");
    }
    const ReadingRibbonSnapshot again = ReadingRibbonSnapshot::fromDocument(*written, u"reading_ribbons");
    if (!(again == snapshot) || again.toFileText() != text) {
        broken("ribbons", "no round trip");
    }
    if (snapshot.lastOpenedBookId() && !snapshot.lastOpenedRibbon()) {
        broken("ribbons", "a last book without a ribbon");
    }
}

void checkRecents(const QByteArray &text)
{
    const QList<RecentPublication> recents = RecentPublicationsStore::fromFileText(text);
    const QByteArray written = RecentPublicationsStore::toFileText(recents);
    const QList<RecentPublication> again = RecentPublicationsStore::fromFileText(written);
    if (again != recents || RecentPublicationsStore::toFileText(again) != written) {
        broken("recents", "no round trip");
    }
}

void checkVisibility(const QByteArray &text)
{
    const PublicationTocVisibilitySnapshot snapshot = PublicationTocVisibilitySnapshot::fromFileText(text);
    const QByteArray written = snapshot.toFileText();
    if (!(PublicationTocVisibilitySnapshot::fromFileText(written) == snapshot)) {
        broken("visibility", "no round trip");
    }
}

void checkAppearance(const QByteArray &text)
{
    const ReadingAppearanceSettings settings = ReadingAppearanceSettings::fromFileText(text);
    const QByteArray written = settings.toFileText();
    if (!(ReadingAppearanceSettings::fromFileText(written) == settings)) {
        broken("appearance", "no round trip");
    }
}

/// A marker's written form reads as a marker that writes the same text.
void checkMarker(const StudyMarker &marker, const char *reader)
{
    const QByteArray text = writeJson(marker.toJson());
    const std::optional<JsonValue> written = parsed(text);
    const std::optional<StudyMarker> again = written ? StudyMarker::fromJson(*written) : std::nullopt;
    if (!again) {
        broken(reader, "a written marker does not read");
    }
    if (writeJson(again->toJson()) != text) {
        broken(reader, "no round trip");
    }
}

void checkMarkers(const JsonValue &document)
{
    if (!document.isObject()) {
        return;
    }
    for (const QStringView list : {QStringView(u"study_markers"), QStringView(u"bookmarks")}) {
        const JsonValue *items = document.toObject().value(list);
        if (items == nullptr || !items->isArray()) {
            continue;
        }
        for (const JsonValue &item : items->toArray()) {
            if (std::optional<StudyMarker> marker = StudyMarker::fromJson(item)) {
                checkMarker(*marker, "markers");
            }
            if (std::optional<Bookmark> bookmark = Bookmark::fromJson(item)) {
                checkMarker(bookmark->toStudyMarker(), "bookmarks");
            }
        }
    }
}

void checkReceipt(QByteArrayView text)
{
    const std::optional<PublicationInstallationReceipt> receipt =
        PublicationInstallationReceipt::fromJsonText(text);
    if (!receipt) {
        return;
    }
    const QByteArray written = receipt->toJsonText();
    const std::optional<PublicationInstallationReceipt> again =
        PublicationInstallationReceipt::fromJsonText(written);
    if (!again || !(*again == *receipt) || again->toJsonText() != written) {
        broken("receipt", "no round trip");
    }
}

void checkJournal(const JsonValue &document)
{
    const std::optional<PublicationMigrationJournal> journal =
        PublicationMigrationJournal::fromJson(document);
    if (!journal) {
        return;
    }
    const QByteArray written = writeJson(journal->toJson());
    const std::optional<JsonValue> value = parsed(written);
    const std::optional<PublicationMigrationJournal> again =
        value ? PublicationMigrationJournal::fromJson(*value) : std::nullopt;
    if (!again || !(*again == *journal) || writeJson(again->toJson()) != written) {
        broken("journal", "no round trip");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const std::optional<JsonValue> document = parsed(text);
        checkVersionMember(text, document, u"schema_version");
        checkVersionMember(text, document, u"migration_version");
        checkRecents(text);
        checkVisibility(text);
        checkAppearance(text);
        checkReceipt(text);
        if (document) {
            checkRibbons(*document, u"reading_ribbons");
            checkRibbons(*document, u"publications");
            checkMarkers(*document);
            checkJournal(*document);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "A state file reader threw: %s\n", error.what());
        std::abort();
    }
    return 0;
}
