#pragma once

#include "i18n/reader_localizations.h"
#include "publications/lunveris_library_work_card_content.h"
#include "publications/publication.h"
#include "publications/publication_catalog.h"
#include "publications/publication_model.h"
#include "publications/work_model.h"
#include "reading/reading_ribbon.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Catalogs, installed publications and translations for the library home's suites.
//
// The fixture catalog: "lantern" (The Lantern Keeper, legacy book id "the-lantern-keeper") with
// lantern.en and lantern.de at 1.10 and lantern.ja coming soon; "salt" (The Salt Road) with salt.en
// and salt.es at 2.0. Every available edition has a file hash of its own and package schema 2.
namespace lunveris::test::home {

inline const QString lantern = QStringLiteral("lantern");
inline const QString salt = QStringLiteral("salt");
inline const QString lanternLegacyId = QStringLiteral("the-lantern-keeper");

/// The catalog publication of a work in a language, with a hash made from its id.
PublicationModel edition(const QString &workId, const QString &languageCode, const QString &title,
                         const QString &version, PublicationStatus status = PublicationStatus::available);
/// The file hash the fixture gives a publication id.
QString hashOf(const QString &publicationId);

WorkModel lanternWork();
WorkModel saltWork();
PublicationCatalog fixtureCatalog();

/// An installed publication with two chapters ("ch-1", "ch-2", each opening with a level-1 heading) in
/// languageCode, titled title, recorded at installation with version, the hash of the catalog entry of
/// bookId (or hash) and package schema 2.
Publication installedPublication(const QString &bookId, const QString &languageCode, const QString &title,
                                 const QString &version, std::optional<QString> hash = std::nullopt,
                                 std::optional<QString> coverPath = std::nullopt);

/// A ribbon of a book in a language at a chapter and scroll fraction.
ReadingRibbon ribbon(const QString &key, const QString &languageCode, const QString &chapterId,
                     double fraction);

/// A translation context over the shipped translations, in languageCode.
std::unique_ptr<ReaderLocalizations> shippedLocalizations(const QString &languageCode = QStringLiteral("en"));

/// One line per card part, for table comparisons: the card's title, state, chapter, progress and
/// continue button, then one line per language row.
QString summary(const LunverisLibraryWorkCardContent &content);

} // namespace lunveris::test::home
