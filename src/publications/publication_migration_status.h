#pragma once

#include <QStringView>

#include <optional>

namespace lunveris {

/// How far the legacy migration of one work has come, as the migration journal records it.
enum class PublicationMigrationStatus {
    legacyActive,    ///< "legacy_active": the user declined; the legacy copy stays in use
    awaitingConsent, ///< "awaiting_consent": a migration is possible and waits for the user's answer
    staging,         ///< "staging": new editions are being downloaded into the staging folder
    readyToCommit,   ///< "ready_to_commit": every edition is staged; the swap into the library is next
    newActive,       ///< "new_active": the new editions are installed and verified
    legacyRetained,  ///< "legacy_retained": final; the new editions are in use, the legacy copy stays
    rolledBack,      ///< "rolled_back": accepted when read, never written
};

/// The wire text of a status.
QStringView publicationMigrationStatusText(PublicationMigrationStatus status);

/// The status whose wire text is exactly text, or nothing.
std::optional<PublicationMigrationStatus> publicationMigrationStatusFromText(QStringView text);

} // namespace lunveris
