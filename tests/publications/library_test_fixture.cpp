/*
 * Supplies the shared pieces of library tests. One publisher key is generated once per process and
 * is the only key in the registry of the validator built here. Helpers build package descriptions
 * and one-work catalogs. LibraryTest makes the test policy current and builds a PublicationLibrary
 * over the fresh folder's "app" directory with a fake clock. Tests write installed folders and
 * package files straight into app/Library, then read back folder listings and loaded book ids to
 * compare.
 */
#include "publications/library_test_fixture.h"

#include "platform/application_directory.h"
#include "platform/async.h"
#include "platform/file_system.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "support/run_task.h"

#include <QDir>

#include <algorithm>

namespace lunveris::test {

const PublisherKey &libraryPublisher()
{
    // The function-local static generates the key on the first call only, so the validator's
    // registry and every publication written by install() use the same key.
    static const PublisherKey key = PublisherKey::generate(QStringLiteral("publisher-2026"));
    return key;
}

std::shared_ptr<PublicationPackageValidator> libraryTestValidator()
{
    const QByteArray registry = trustRegistryJson({{libraryPublisher().keyId, libraryPublisher().publicKey}});
    // The registry JSON is built once here; the verifier's source lambda hands back an already
    // completed task holding those same bytes on each call.
    return std::make_shared<PublicationPackageValidator>(
        std::make_shared<PublicationPackageSignatureVerifier>(
            [registry] { return completedTask(registry); }));
}

PackageDescription catalogPackage(const QString &publicationId, const QString &version)
{
    PackageDescription description;
    // Book id and publication id get the same value, which is what makes this a catalog
    // installation.
    description.bookId = publicationId;
    description.publicationId = publicationId;
    description.publicationVersion = version;
    return description;
}

PublicationCatalog catalogOf(const QList<PublicationModel> &publications)
{
    WorkModel work;
    work.workId = QStringLiteral("sample.work");
    work.canonicalTitle = QStringLiteral("Sample");
    work.publications = publications;
    // A fixed generation instant means two calls with equal publications give equal catalogs.
    return PublicationCatalog(UtcInstant::fromMicroseconds(1'700'000'000'000'000), {work});
}

void LibraryTest::SetUp()
{
    TemporaryDirectoryTest::SetUp();
    // The policy is made current before the library is built from its controller.
    _policy.makeCurrent();
    _library = makeLibrary();
}

void LibraryTest::TearDown()
{
    _library.reset();
}

std::unique_ptr<PublicationLibrary> LibraryTest::makeLibrary(FileOperations &operations)
{
    return std::make_unique<PublicationLibrary>(_policy.controller(), libraryTestValidator(),
                                                fixedDirectoryResolver(applicationDirectory()), _clock,
                                                operations);
}

QString LibraryTest::libraryPath(const QString &relative) const
{
    return joinPath(libraryDirectory(), relative);
}

InstalledPublication LibraryTest::install(const PackageDescription &description,
                                          const std::optional<PublicationModel> &catalogPublication)
{
    // mkpath creates app/Library and any missing parents, and it also succeeds when the folder
    // already exists.
    QDir().mkpath(libraryDirectory());
    return writeInstalledPublication(libraryDirectory(), description, libraryPublisher(), catalogPublication);
}

QString LibraryTest::writePackageFile(const BuiltPackage &package, const QString &name)
{
    QDir().mkpath(libraryDirectory());
    const QString file = libraryPath(name);
    // Tests download one package after another under one name; files are only ever created new.
    if (entryType(file) == FileEntryType::file) {
        removeFile(file);
    }
    writeFileFlushed(file, package.archive);
    return file;
}

QStringList LibraryTest::namesIn(const QString &relative) const
{
    QStringList names;
    const QString folder = relative.isEmpty() ? libraryDirectory() : libraryPath(relative);
    for (const FileEntry &entry : listChildren(folder)) {
        names.append(entry.name);
    }
    // Sorting makes the result independent of the order in which the file system lists children.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList LibraryTest::loadBookIds(const std::optional<PublicationCatalog> &catalog)
{
    QStringList ids;
    // runTask waits for the load to finish, and ids keep the order the load returned.
    for (const Publication &publication : runTask(_library->load(catalog))) {
        ids.append(publication.bookId());
    }
    return ids;
}

} // namespace lunveris::test
