/*
 * Builds the demo vendor's catalog JSON from the demo works and serves it on one GET route that
 * can be switched to misbehave. demoCatalogDocument walks every work and its editions, picks each
 * edition's version with demoEditionVersion and attaches download members from a package table.
 * DemoCatalogRoute keeps its switch, packages and publication record in one State behind one
 * mutex, which the server's handler and the test's thread share. respond copies that state under
 * the lock and builds the answer after releasing it. keepPublishedIn ties the newer switch to a
 * file, so a later process keeps serving the newer document for Behaviour::current.
 */
#include "demo_catalog_route.h"

#include "demo_response.h"
#include "demo_vendor_server.h"
#include "demo_works.h"

#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <exception>

namespace lunveris::demo {

namespace {

// Builds one publication entry for the chosen document, with download members only when a package
// matches.
JsonObject publicationObject(const DemoWork &work, const DemoEdition &edition, DemoCatalogEdition which,
                             const QHash<QString, DemoCatalogPackage> &packages)
{
    const QString version = demoEditionVersion(edition, which);
    JsonObject publication{
        {QStringLiteral("publication_id"), edition.publicationId},
        {QStringLiteral("work_id"), work.workId},
        {QStringLiteral("language_code"), edition.languageCode},
        {QStringLiteral("title"), edition.title},
        {QStringLiteral("version"), version},
        {QStringLiteral("publication_status"), publicationStatusText(edition.status).toString()},
        {QStringLiteral("manifest_version"), edition.packageSchemaVersion},
    };
    // The version-specific entry wins; e.g. edition "p1" at "2.0" first looks up "p1\n2.0", then
    // "p1" alone, and with neither gets no download members at all.
    auto package = packages.constFind(demoCatalogPackageKey(edition.publicationId, version));
    if (package == packages.cend()) {
        package = packages.constFind(edition.publicationId);
    }
    // The three download members are inserted together or not at all.
    if (package != packages.cend()) {
        publication.insert(QStringLiteral("download_url"), package->downloadUrl);
        publication.insert(QStringLiteral("file_hash"), package->fileHash);
        publication.insert(QStringLiteral("file_size"), package->fileSize);
    }
    return publication;
}

// Each document gets a fixed timestamp, ordered older before current before newer, so every
// document is byte-stable from run to run.
QString generatedAtOf(DemoCatalogEdition which)
{
    switch (which) {
    case DemoCatalogEdition::older:
        return QStringLiteral("2025-03-01T09:00:00Z");
    case DemoCatalogEdition::newer:
        return QStringLiteral("2025-09-01T09:00:00Z");
    case DemoCatalogEdition::current:
        break;
    }
    // Behaviour::current breaks out of the switch to reach this default.
    return QStringLiteral("2025-06-01T09:00:00Z");
}

} // namespace

// For older, previousVersion is used for every edition. For newer, an edition without an update
// keeps its own version, so it reads exactly as in the current document.
QString demoEditionVersion(const DemoEdition &edition, DemoCatalogEdition which)
{
    switch (which) {
    case DemoCatalogEdition::older:
        return edition.previousVersion;
    case DemoCatalogEdition::newer:
        return edition.update ? edition.update->version : edition.version;
    case DemoCatalogEdition::current:
        break;
    }
    return edition.version;
}

QByteArray demoCatalogDocument(DemoCatalogEdition edition, const QHash<QString, DemoCatalogPackage> &packages)
{
    JsonArray works;
    // Entries follow the order of demoWorks() and of each work's editions list.
    for (const DemoWork &work : demoWorks()) {
        JsonArray publications;
        for (const DemoEdition &demoEdition : work.editions) {
            publications.append(publicationObject(work, demoEdition, edition, packages));
        }
        JsonObject object{
            {QStringLiteral("work_id"), work.workId},
            {QStringLiteral("canonical_title"), work.canonicalTitle},
            {QStringLiteral("canonical_language_code"), work.canonicalLanguageCode},
        };
        // A work with no legacy ids gets no legacy_book_ids member at all, not an empty array.
        if (!work.legacyBookIds.isEmpty()) {
            JsonArray legacyBookIds;
            for (const QString &bookId : work.legacyBookIds) {
                legacyBookIds.append(bookId);
            }
            object.insert(QStringLiteral("legacy_book_ids"), legacyBookIds);
        }
        object.insert(QStringLiteral("publications"), publications);
        works.append(object);
    }
    // The schema version is 1 in all three documents; they differ only in generated_at_utc and in
    // the versions listed.
    return writeJson(JsonObject{
        {QStringLiteral("catalog_schema_version"), 1},
        {QStringLiteral("generated_at_utc"), generatedAtOf(edition)},
        {QStringLiteral("works"), works},
    });
}

// Every copy of the route and the server's handler hold this through the shared_ptr, so it lives
// as long as the last of them. Each field is read and written only with mutex held.
struct DemoCatalogRoute::State {
    // Mutable so that the const respond() and savePublished() can lock it.
    mutable QMutex mutex;
    Behaviour behaviour = Behaviour::current;
    QHash<QString, DemoCatalogPackage> packages;
    QString publishedFile; // where the published document outlives the process, when set
    // Only ever set to true here, never back to false.
    bool newerPublished = false;

    /// Records in publishedFile that the newer document is out; called with mutex held.
    void savePublished() const
    {
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier
        // record in place. A failure only warns: newerPublished stays true for this process.
        QSaveFile file(publishedFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(writeJson(JsonObject{{QStringLiteral("published"), QStringLiteral("newer")}})) < 0 ||
            !file.commit()) {
            qWarning("The demo vendor cannot keep its published catalog in %s", qPrintable(publishedFile));
        }
    }

    /// Reads what a previous process recorded in publishedFile; called with mutex held.
    void loadPublished()
    {
        QFile file(publishedFile);
        // A missing or unreadable file leaves the state as it is.
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        try {
            const JsonValue saved = parseJson(file.readAll());
            const JsonValue *published = saved.isObject() ? saved.toObject().value(u"published") : nullptr;
            // OR-ed with the current flag, so a record can raise it but never clear it. Any other
            // shape or value changes nothing.
            newerPublished = newerPublished || (published != nullptr && published->isString() &&
                                                published->toString() == u"newer");
        } catch (const std::exception &) {
            // An unreadable record keeps what this process knows.
        }
    }

    // Runs on the server's threads.
    DemoResponse respond() const
    {
        // The copies let the document be serialised after the lock is released, keeping the lock
        // held only briefly.
        Behaviour current;
        QHash<QString, DemoCatalogPackage> currentPackages;
        {
            QMutexLocker lock(&mutex);
            current = behaviour;
            currentPackages = packages;
            // A published release is never taken back: readers may have installed it.
            if (current == Behaviour::current && newerPublished) {
                current = Behaviour::newer;
            }
        }
        // Only older and newer choose another document; every fault behaviour builds on the
        // current one.
        const DemoCatalogEdition edition = current == Behaviour::older   ? DemoCatalogEdition::older
                                           : current == Behaviour::newer ? DemoCatalogEdition::newer
                                                                         : DemoCatalogEdition::current;
        const QByteArray document = demoCatalogDocument(edition, currentPackages);
        DemoResponse response = DemoResponse::withBody(200, document);
        switch (current) {
        case Behaviour::current:
        case Behaviour::older:
        case Behaviour::newer:
            break;
        case Behaviour::stallBeforeHead:
            response.stallBeforeHead = true;
            break;
        case Behaviour::stallInBody:
            // E.g. a 1000-byte document stalls after 500 bytes.
            response.stallAfterBytes = document.size() / 2;
            break;
        case Behaviour::truncatedBody:
            // E.g. a 1001-byte document announces 1001 bytes and sends 500.
            response.announcedLength = document.size();
            response.body = document.left(document.size() / 2);
            break;
        case Behaviour::invalidUtf8: {
            // Inside the first title, so that the rest of the document stays well-formed JSON.
            const qsizetype title = document.indexOf("\"title\":\"") + 9;
            // The 9 is the length of the searched text, so the index lands on the first character
            // of the title, which is overwritten.
            response.body[title] = '\xff';
            break;
        }
        case Behaviour::serverError:
            // The whole response is replaced; the document built above is dropped.
            response = DemoResponse::withBody(500, QByteArrayLiteral("The catalog is unavailable."),
                                              QByteArrayLiteral("text/plain"));
            break;
        }
        return response;
    }
};

// The handler captures the shared state, not this, so it keeps working with the same state after
// the route object is copied or gone.
DemoCatalogRoute::DemoCatalogRoute(DemoVendorServer &server) : _state(std::make_shared<State>())
{
    server.route(QByteArrayLiteral("GET"), QByteArray(path),
                 [state = _state](const DemoRequest &) { return state->respond(); });
}

void DemoCatalogRoute::setBehaviour(Behaviour behaviour)
{
    QMutexLocker lock(&_state->mutex);
    _state->behaviour = behaviour;
    // The record is written only the first time newer is chosen while a file is set. Switching to
    // another behaviour later leaves newerPublished true.
    if (behaviour == Behaviour::newer && !_state->publishedFile.isEmpty() && !_state->newerPublished) {
        _state->newerPublished = true;
        _state->savePublished();
    }
}

// Loading comes first so an earlier process's record is picked up; then a newer behaviour chosen
// before any file was set gets recorded now.
void DemoCatalogRoute::keepPublishedIn(const QString &file)
{
    QMutexLocker lock(&_state->mutex);
    _state->publishedFile = file;
    _state->loadPublished();
    if (_state->behaviour == Behaviour::newer && !_state->newerPublished) {
        _state->newerPublished = true;
        _state->savePublished();
    }
}

bool DemoCatalogRoute::newerPublished() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->newerPublished;
}

DemoCatalogRoute::Behaviour DemoCatalogRoute::behaviour() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->behaviour;
}

// E.g. "p1" and "2.0" give "p1\n2.0", while a package for every version is stored under "p1"
// alone.
QString demoCatalogPackageKey(const QString &publicationId, const QString &version)
{
    return publicationId + QLatin1Char('\n') + version;
}

void DemoCatalogRoute::setPackage(const QString &publicationId, DemoCatalogPackage package,
                                  const std::optional<QString> &version)
{
    QMutexLocker lock(&_state->mutex);
    // A second package under the same key replaces the first.
    _state->packages.insert(version ? demoCatalogPackageKey(publicationId, *version) : publicationId,
                            std::move(package));
}

} // namespace lunveris::demo
