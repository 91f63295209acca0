#pragma once

#include "account/account_test_policy.h"
#include "account/account_test_vendor.h"
#include "platform/timer_factory.h"
#include "publications/publication_library.h"
#include "publications/publication_model.h"
#include "publications/publication_package_downloader.h"
#include "support/forwarding_file_operations.h"
#include "support/temporary_directory.h"

#include "demo_response.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace lunveris::test {

/// The real file operations, except that deleting a temporary package file fails and leaves it in place.
class FailingDownloadFileDeletion final : public ForwardingFileOperations {
public:
    static constexpr const char *message = "Injected deletion failure of a download file.";

    void removeFile(const QString &path) override;
    /// How many deletions of a download file failed.
    int failures() const { return _failures; }

private:
    int _failures = 0;
};

/// A library over an application directory in a fresh folder, trusting the demo publisher, a package
/// downloader over it and the local vendor server with its demo packages; the policy is current.
class DownloadTest : public TemporaryDirectoryTest {
public:
    void SetUp() override;
    void TearDown() override;

    static AccountTestVendor &vendor() { return AccountTestVendor::instance(); }
    static demo::DemoVendorServer &server() { return vendor().server(); }
    static const demo::DemoPackage &package(const QString &publicationId)
    {
        return vendor().api().package(publicationId);
    }

    /// The catalog entry that describes the demo package of publicationId exactly, with its download
    /// address relative to the catalog document.
    static PublicationModel catalogEntry(const QString &publicationId);
    /// The address of the demo catalog document.
    static QUrl catalogAddress();
    /// A problem answer with a JSON detail.
    static demo::DemoResponse problem(int status, const QString &detail);
    /// The demo vendor's right answer to the package request of publicationId.
    static demo::DemoResponse packageResponseFor(const QString &publicationId);
    /// Lowercase hexadecimal SHA-256.
    static QString sha256Hex(const QByteArray &bytes);
    /// The demo answer of publicationId, with its body replaced.
    static demo::DemoResponse packageAnswerWithBody(const QString &publicationId, QByteArray body);

    QString libraryDirectory() const { return path(QStringLiteral("app/Library")); }
    /// The temporary package files left in the library folder.
    QStringList downloadFilesLeft() const;
    /// The names in the library folder that do not begin with ".".
    QStringList installedNames() const;

    /// Makes the library and the downloader again, the library over operations, which must outlive them,
    /// and the downloader with idleTimeout and its rate floor over timers when given.
    void remakeLibrary(FileOperations &operations, std::shared_ptr<TimerFactory> timers = nullptr,
                       std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(1500));

    AccountTestPolicy _policy;
    std::unique_ptr<PublicationLibrary> _library;
    std::unique_ptr<PublicationPackageDownloader> _downloader;
};

} // namespace lunveris::test
