#pragma once

#include "account/account_test_policy.h"
#include "package-tools/installed_publication.h"
#include "package-tools/package_builder.h"
#include "platform/file_operations.h"
#include "publications/publication_catalog.h"
#include "publications/publication_library.h"
#include "support/fake_clock.h"
#include "support/temporary_directory.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lunveris::test {

/// The publisher whose key the library's test registry trusts.
const PublisherKey &libraryPublisher();

/// A validator trusting libraryPublisher() only.
std::shared_ptr<PublicationPackageValidator> libraryTestValidator();

/// A description of a catalog installation: book id and publication id equal.
PackageDescription catalogPackage(const QString &publicationId = QStringLiteral("sample.book"),
                                  const QString &version = QStringLiteral("1.0"));

/// A catalog of one work holding the given publications.
PublicationCatalog catalogOf(const QList<PublicationModel> &publications);

/// A library over an application directory "app" in a fresh folder, with the policy current and a
/// frozen clock.
class LibraryTest : public TemporaryDirectoryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A library over the application directory; another file operation seam when given.
    std::unique_ptr<PublicationLibrary> makeLibrary(FileOperations &operations = systemFileOperations());
    PublicationLibrary &library() { return *_library; }

    QString applicationDirectory() const { return path(QStringLiteral("app")); }
    QString libraryDirectory() const { return path(QStringLiteral("app/Library")); }
    QString quarantineDirectory() const { return path(QStringLiteral("app/Library/.quarantine")); }
    /// A path below the library folder.
    QString libraryPath(const QString &relative) const;

    /// Writes an installed folder into the library, its receipt for catalogPublication or none.
    InstalledPublication install(const PackageDescription &description,
                                 const std::optional<PublicationModel> &catalogPublication = std::nullopt);
    /// Writes a package file into the library under name and returns its path.
    QString writePackageFile(const BuiltPackage &package,
                             const QString &name = QStringLiteral(".sample.book.1.download.lunverisbook"));

    /// The names in a folder below the library (the library itself for ""), sorted.
    QStringList namesIn(const QString &relative = QString()) const;
    /// The book ids a load returns, in its order.
    QStringList loadBookIds(const std::optional<PublicationCatalog> &catalog = std::nullopt);

    AccountTestPolicy _policy;
    std::shared_ptr<FakeClock> _clock = std::make_shared<FakeClock>();
    std::unique_ptr<PublicationLibrary> _library;
};

} // namespace lunveris::test
