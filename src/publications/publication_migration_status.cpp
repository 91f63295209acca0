/*
 * Maps each migration status to its wire text and back through one table of seven pairs, searched
 * from the start in both directions. Text is compared exactly, so "Staging" or " staging" reads as
 * no status.
 */
#include "publications/publication_migration_status.h"

#include <array>
#include <utility>

namespace lunveris {

namespace {

// Each enumerator appears once, so the first match in either lookup is the only one; a new status
// needs a row here and a larger count.
constexpr std::array<std::pair<PublicationMigrationStatus, QStringView>, 7> migrationStatusTexts{{
    {PublicationMigrationStatus::legacyActive, u"legacy_active"},
    {PublicationMigrationStatus::awaitingConsent, u"awaiting_consent"},
    {PublicationMigrationStatus::staging, u"staging"},
    {PublicationMigrationStatus::readyToCommit, u"ready_to_commit"},
    {PublicationMigrationStatus::newActive, u"new_active"},
    {PublicationMigrationStatus::legacyRetained, u"legacy_retained"},
    {PublicationMigrationStatus::rolledBack, u"rolled_back"},
}};

} // namespace

QStringView publicationMigrationStatusText(PublicationMigrationStatus status)
{
    for (const auto &[value, text] : migrationStatusTexts) {
        if (value == status) {
            return text;
        }
    }
    // Reached only for a value outside the seven enumerators, such as a cast integer, and gives an
    // empty view.
    return {};
}

std::optional<PublicationMigrationStatus> publicationMigrationStatusFromText(QStringView text)
{
    for (const auto &[value, wireText] : migrationStatusTexts) {
        if (wireText == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace lunveris
