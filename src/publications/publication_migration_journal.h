#pragma once

#include "platform/json_value.h"
#include "platform/utc_instant.h"
#include "publications/publication_migration_status.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lunveris {

/// The record of one legacy migration: which work replaces which legacy book id, how far it has come
/// and when. An immutable value, kept in "publication_migration.v1.json" by its store.
class PublicationMigrationJournal {
public:
    /// What copyWith changes; everything left unset stays as it was.
    struct Changes {
        UtcInstant updatedAtUtc;
        std::optional<PublicationMigrationStatus> status = std::nullopt;
        std::optional<QStringList> completedPublicationIds = std::nullopt;
        std::optional<UtcInstant> consentDeclinedAtUtc = std::nullopt;
        /// Removes the decline instant; wins over consentDeclinedAtUtc.
        bool clearConsentDeclinedAtUtc = false;
    };

    /// A journal of version 1. Throws StateError for an empty work or book id or a repeated or empty
    /// completed id, which no file could hold.
    PublicationMigrationJournal(QString workId, QString legacyBookId, PublicationMigrationStatus status,
                                QStringList completedPublicationIds, UtcInstant startedAtUtc,
                                UtcInstant updatedAtUtc,
                                std::optional<UtcInstant> consentDeclinedAtUtc = std::nullopt);

    /// The journal a file's JSON value holds, or nothing when it breaks any rule of the format.
    static std::optional<PublicationMigrationJournal> fromJson(const JsonValue &value);
    /// The file's object, members in their fixed order; the decline instant only when set.
    JsonObject toJson() const;

    PublicationMigrationJournal copyWith(const Changes &changes) const;

    /// Always 1.
    int migrationVersion() const { return 1; }
    const QString &workId() const { return _workId; }
    const QString &legacyBookId() const { return _legacyBookId; }
    PublicationMigrationStatus status() const { return _status; }
    /// Publications of the work already staged or installed, each once.
    const QStringList &completedPublicationIds() const { return _completedPublicationIds; }
    UtcInstant startedAtUtc() const { return _startedAtUtc; }
    UtcInstant updatedAtUtc() const { return _updatedAtUtc; }
    const std::optional<UtcInstant> &consentDeclinedAtUtc() const { return _consentDeclinedAtUtc; }
    /// Whether an interrupted migration continues at the next preparation (staging, readyToCommit).
    bool shouldResume() const;

    friend bool operator==(const PublicationMigrationJournal &,
                           const PublicationMigrationJournal &) = default;

private:
    QString _workId;
    QString _legacyBookId;
    PublicationMigrationStatus _status;
    QStringList _completedPublicationIds;
    UtcInstant _startedAtUtc;
    UtcInstant _updatedAtUtc;
    std::optional<UtcInstant> _consentDeclinedAtUtc;
};

} // namespace lunveris
