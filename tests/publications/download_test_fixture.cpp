/*
 * Builds the fixture shared by the package download tests. Each test gets a publication library
 * rooted at an "app" folder in a fresh temporary directory, whose validator trusts the demo
 * publisher's registry, and a package downloader over that library that uses the default HTTP
 * client and the policy's controller. The downloader holds the library by reference, so it is
 * always made after the library and released before it. Static helpers derive catalog entries and
 * vendor answers from the demo packages, and two queries list what remains in the library folder
 * after a download.
 */
#include "publications/download_test_fixture.h"

#include "platform/application_directory.h"
#include "platform/async.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/http_client.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"

#include "demo_account_api.h"
#include "demo_catalog_route.h"

#include <algorithm>

namespace lunveris::test {

namespace {

// The registry is read once here and captured by value, so every request the signature verifier
// makes gets a completed task holding those same bytes.
std::shared_ptr<PublicationPackageValidator> demoPublisherValidator()
{
    const QByteArray registry = AccountTestVendor::instance().publisher().trustRegistry();
    return std::make_shared<PublicationPackageValidator>(
        std::make_shared<PublicationPackageSignatureVerifier>(
            [registry] { return completedTask(registry); }));
}

} // namespace

void DownloadTest::SetUp()
{
    TemporaryDirectoryTest::SetUp();
    // The vendor is a process-wide instance, so anything an earlier test left in it is cleared
    // before this test uses it.
    vendor().reset();
    _policy.makeCurrent();
    _library = std::make_unique<PublicationLibrary>(_policy.controller(), demoPublisherValidator(),
                                                    fixedDirectoryResolver(path(QStringLiteral("app"))),
                                                    _policy.clock());
    // The product's idle time-out: every suite that installs through this downloader would otherwise
    // fail its installation whenever a loaded machine paused the stream for a moment.
    _downloader = std::make_unique<PublicationPackageDownloader>(
        *_library, _library->validator(), defaultHttpClientFactory(), _policy.controller());
}

// Only removals of paths ending in the temporary package suffix fail, and each one is counted and
// leaves the file in place. Every other path goes to the real operations.
void FailingDownloadFileDeletion::removeFile(const QString &path)
{
    if (path.endsWith(QStringLiteral(".download.lunverisbook"))) {
        ++_failures;
        throw IoError(QString::fromLatin1(message));
    }
    real().removeFile(path);
}

// The downloader refers to the library being replaced, so it is released before the new library is
// assigned. A null timers pointer is passed on unchanged.
void DownloadTest::remakeLibrary(FileOperations &operations, std::shared_ptr<TimerFactory> timers,
                                 std::chrono::milliseconds idleTimeout)
{
    _downloader.reset();
    _library = std::make_unique<PublicationLibrary>(_policy.controller(), demoPublisherValidator(),
                                                    fixedDirectoryResolver(path(QStringLiteral("app"))),
                                                    _policy.clock(), operations);
    _downloader = std::make_unique<PublicationPackageDownloader>(
        *_library, _library->validator(), defaultHttpClientFactory(), _policy.controller(), idleTimeout,
        std::move(timers));
}

void DownloadTest::TearDown()
{
    // The downloader goes before the library because it keeps a reference to it.
    vendor().reset();
    _downloader.reset();
    _library.reset();
}

// The title is the publication id, and the hash and size come from the demo archive. A tampered
// body can then be caught by comparing against these values. The download address is the bare
// download path, left relative for the catalog document to resolve.
PublicationModel DownloadTest::catalogEntry(const QString &publicationId)
{
    const demo::DemoPackage &demo = package(publicationId);
    PublicationModel entry;
    entry.publicationId = demo.publicationId;
    entry.workId = demo.workId;
    entry.languageCode = demo.languageCode;
    entry.title = demo.publicationId;
    entry.version = demo.version;
    entry.status = PublicationStatus::available;
    entry.downloadUrl = QString::fromLatin1(demo::DemoAccountApi::downloadPath(publicationId));
    entry.fileHash = demo.sha256;
    entry.fileSize = demo.archive.size();
    entry.manifestVersion = 2;
    return entry;
}

QUrl DownloadTest::catalogAddress()
{
    return server().url(QString::fromLatin1(demo::DemoCatalogRoute::path));
}

// For example, problem(404, "gone") yields status 404 with the body {"detail":"gone"}.
demo::DemoResponse DownloadTest::problem(int status, const QString &detail)
{
    return demo::DemoResponse::withBody(status, writeJson(JsonObject{{QStringLiteral("detail"), detail}}));
}

demo::DemoResponse DownloadTest::packageResponseFor(const QString &publicationId)
{
    return vendor().api().packageResponse(publicationId);
}

QString DownloadTest::sha256Hex(const QByteArray &bytes)
{
    // The 32-byte digest becomes 64 lowercase hexadecimal characters.
    return encodeLowerHex(sha256(bytes));
}

demo::DemoResponse DownloadTest::packageAnswerWithBody(const QString &publicationId, QByteArray body)
{
    // Everything else in the demo answer is kept, and only the body is swapped.
    demo::DemoResponse response = vendor().api().packageResponse(publicationId);
    response.body = std::move(body);
    return response;
}

QStringList DownloadTest::downloadFilesLeft() const
{
    QStringList names;
    // If the library folder was never created, the result is an empty list rather than an attempt
    // to list a missing directory.
    if (entryType(libraryDirectory()) != FileEntryType::directory) {
        return names;
    }
    for (const FileEntry &entry : listChildren(libraryDirectory())) {
        if (entry.name.endsWith(QStringLiteral(".download.lunverisbook"))) {
            names.append(entry.name);
        }
    }
    return names;
}

QStringList DownloadTest::installedNames() const
{
    QStringList names;
    if (entryType(libraryDirectory()) != FileEntryType::directory) {
        return names;
    }
    for (const FileEntry &entry : listChildren(libraryDirectory())) {
        if (!entry.name.startsWith(u'.')) {
            names.append(entry.name);
        }
    }
    return names;
}

} // namespace lunveris::test
