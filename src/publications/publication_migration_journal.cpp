/*
 * Converts migration journals to and from their JSON file form and enforces their id rules.
 * fromJson checks every member and gives nothing on the first violation, while the constructor
 * throws StateError for the same id rules, so every journal made here or by copyWith keeps them.
 * toJson writes the members fromJson reads, a missing decline reading back as unset. copyWith
 * builds a new journal through the constructor with the ids and the start time kept.
 */
#include "publications/publication_migration_journal.h"

#include "platform/errors.h"

#include <QSet>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// A repeat shrinks the set: ["a", "a"] gives a set of 1 against a list of 2 and fails; an empty
// list passes.
bool hasDistinctNonEmptyTexts(const QStringList &ids)
{
    const QSet<QString> distinct(ids.cbegin(), ids.cend());
    return distinct.size() == ids.size() && !ids.contains(QString());
}

// The pointer refers into object and stays valid only while object does.
const QString *findNonEmptyString(const JsonObject &object, QLatin1StringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString() || value->toString().isEmpty()) {
        return nullptr;
    }
    return &value->toString();
}

// Any ISO-8601 date and time with a zone; the instant is kept in UTC.
std::optional<UtcInstant> instantMember(const JsonValue *value)
{
    // A missing or non-string member gives nothing, as does text that fails the parse.
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    Iso8601Grammar grammar;
    // utcOrOffset accepts a zone given either as UTC or as an offset.
    grammar.zone = Iso8601Grammar::Zone::utcOrOffset;
    return UtcInstant::tryParseIso8601(value->toString(), grammar);
}

} // namespace

PublicationMigrationJournal::PublicationMigrationJournal(QString workId, QString legacyBookId,
                                                         PublicationMigrationStatus status,
                                                         QStringList completedPublicationIds,
                                                         UtcInstant startedAtUtc, UtcInstant updatedAtUtc,
                                                         std::optional<UtcInstant> consentDeclinedAtUtc)
    : _workId(std::move(workId))
    , _legacyBookId(std::move(legacyBookId))
    , _status(status)
    , _completedPublicationIds(std::move(completedPublicationIds))
    , _startedAtUtc(startedAtUtc)
    , _updatedAtUtc(updatedAtUtc)
    , _consentDeclinedAtUtc(consentDeclinedAtUtc)
{
    // The members are checked after they are moved in, so the same rule covers direct construction
    // and copyWith.
    if (_workId.isEmpty() || _legacyBookId.isEmpty() || !hasDistinctNonEmptyTexts(_completedPublicationIds)) {
        throw StateError(u"A migration journal needs its ids and distinct completed ids."_s);
    }
}

std::optional<PublicationMigrationJournal> PublicationMigrationJournal::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    const JsonValue *version = object.value("migration_version"_L1);
    // Only version 1 is read; a missing, non-integer or other version makes the whole file
    // unreadable.
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1) {
        return std::nullopt;
    }
    const QString *workId = findNonEmptyString(object, "work_id"_L1);
    const QString *legacyBookId = findNonEmptyString(object, "legacy_book_id"_L1);
    if (workId == nullptr || legacyBookId == nullptr) {
        return std::nullopt;
    }
    const JsonValue *statusText = object.value("status"_L1);
    // A missing, non-string or unknown status text gives no status and so no journal.
    const std::optional<PublicationMigrationStatus> status =
        statusText != nullptr && statusText->isString()
            ? publicationMigrationStatusFromText(statusText->toString())
            : std::nullopt;
    if (!status) {
        return std::nullopt;
    }
    const JsonValue *completed = object.value("completed_publication_ids"_L1);
    if (completed == nullptr || !completed->isArray()) {
        return std::nullopt;
    }
    QStringList completedIds;
    // A single non-string element rejects the whole file.
    for (const JsonValue &element : completed->toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        completedIds.append(element.toString());
    }
    // Duplicate or empty ids are rejected here, so the constructor below does not throw for them.
    if (!hasDistinctNonEmptyTexts(completedIds)) {
        return std::nullopt;
    }
    const std::optional<UtcInstant> startedAt = instantMember(object.value("started_at_utc"_L1));
    const std::optional<UtcInstant> updatedAt = instantMember(object.value("updated_at_utc"_L1));
    if (!startedAt || !updatedAt) {
        return std::nullopt;
    }
    std::optional<UtcInstant> declinedAt;
    const JsonValue *declined = object.value("consent_declined_at_utc"_L1);
    // A missing or null decline member means no decline; any other value must parse as an instant.
    if (declined != nullptr && !declined->isNull()) {
        declinedAt = instantMember(declined);
        if (!declinedAt) {
            return std::nullopt;
        }
    }
    return PublicationMigrationJournal(*workId, *legacyBookId, *status, completedIds, *startedAt, *updatedAt,
                                       declinedAt);
}

JsonObject PublicationMigrationJournal::toJson() const
{
    JsonArray completed;
    for (const QString &id : _completedPublicationIds) {
        completed.append(id);
    }
    JsonObject object{
        {u"migration_version"_s, 1},
        {u"work_id"_s, _workId},
        {u"legacy_book_id"_s, _legacyBookId},
        {u"status"_s, publicationMigrationStatusText(_status)},
        {u"completed_publication_ids"_s, completed},
        {u"started_at_utc"_s, _startedAtUtc.toIso8601()},
        {u"updated_at_utc"_s, _updatedAtUtc.toIso8601()},
    };
    // Leaving the member out when unset reads back through fromJson as no decline.
    if (_consentDeclinedAtUtc) {
        object.insert(u"consent_declined_at_utc"_s, _consentDeclinedAtUtc->toIso8601());
    }
    return object;
}

PublicationMigrationJournal PublicationMigrationJournal::copyWith(const Changes &changes) const
{
    std::optional<UtcInstant> declinedAt = _consentDeclinedAtUtc;
    // Clearing takes precedence; with neither set the old decline instant is kept.
    if (changes.clearConsentDeclinedAtUtc) {
        declinedAt.reset();
    } else if (changes.consentDeclinedAtUtc) {
        declinedAt = changes.consentDeclinedAtUtc;
    }
    // updatedAtUtc is always taken from changes, since Changes gives it no unset state.
    return PublicationMigrationJournal(_workId, _legacyBookId, changes.status.value_or(_status),
                                       changes.completedPublicationIds.value_or(_completedPublicationIds),
                                       _startedAtUtc, changes.updatedAtUtc, declinedAt);
}

bool PublicationMigrationJournal::shouldResume() const
{
    // Only these two statuses make prepare resume; every other status is returned as it stands.
    return _status == PublicationMigrationStatus::staging ||
           _status == PublicationMigrationStatus::readyToCommit;
}

} // namespace lunveris
