/*
 * Writes into a reader library what an older reader would have left of the demo work that lists
 * the legacy book id. It takes that work's first edition, renames its book and publication ids to
 * the legacy id, sets its version to the edition's previous version, and writes it with the
 * publisher's key.
 */
#include "demo_legacy_installation.h"

#include "demo_packages.h"
#include "demo_publisher.h"
#include "demo_works.h"

#include "package-tools/installed_publication.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace lunveris::demo {

using namespace Qt::StringLiterals;

bool placeDemoLegacyInstallation(const DemoPublisher &publisher, const QString &libraryFolder)
{
    const QString bookId = demoLegacyBookId.toString();
    // Anything at that path, file or folder, counts as already placed, so repeated runs leave the
    // library untouched.
    if (entryType(joinPath(libraryFolder, bookId)) != FileEntryType::missing) {
        return false;
    }
    for (const DemoWork &work : demoWorks()) {
        if (!work.legacyBookIds.contains(bookId)) {
            continue;
        }
        const DemoEdition &edition = work.editions.constFirst();
        test::PackageDescription description = demoPackageDescription(work, edition);
        // Older readers knew the work by one book id for its one edition.
        description.bookId = bookId;
        description.publicationId = bookId;
        description.publicationVersion = edition.previousVersion;
        // The JSON values are edited as copies, so the changed publication goes back into the
        // array, and the array back into the document, before the document replaces the
        // description's.
        JsonObject document = *description.publicationDocument;
        JsonArray publications = document.value("publications"_L1)->toArray();
        JsonObject publication = publications.front().toObject();
        publication.insert(u"book_id"_s, bookId);
        publications[0] = publication;
        document.insert(u"publications"_s, publications);
        description.publicationDocument = document;
        test::writeInstalledPublication(libraryFolder, description, publisher.key());
        return true;
    }
    throw StateError(u"No demo work lists the legacy book id."_s);
}

} // namespace lunveris::demo
