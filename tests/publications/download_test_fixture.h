#pragma once

#include "account/account_test_policy.h"
#include "account/account_test_vendor.h"
#include "publications/publication_library.h"
#include "publications/publication_model.h"
#include "publications/publication_package_downloader.h"
#include "support/temporary_directory.h"

#include "demo_response.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace lunveris::test {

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

    AccountTestPolicy _policy;
    std::unique_ptr<PublicationLibrary> _library;
    std::unique_ptr<PublicationPackageDownloader> _downloader;
};

} // namespace lunveris::test
