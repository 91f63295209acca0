#pragma once

#include "platform/application_directory.h"
#include "platform/file_operations.h"
#include "platform/serial_queue.h"
#include "publications/publication.h"
#include "publications/publication_catalog.h"
#include "publications/publication_loader.h"
#include "publications/publication_migration_journal_store.h"
#include "publications/publication_model.h"
#include "publications/publication_quarantine.h"
#include "publications/publication_security_event.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace lunveris {

class AssetReader;
class Clock;
class PublicationPackageContents;
class PublicationPackageValidator;
class PublicationRemovalNotifier;
class ReaderRuntimePolicyController;
struct PublicationInstallationReceipt;
struct ValidatedPackageContents;
struct ValidatedPublicationPackage;

/// The installed library: the folder "Library" in the application directory, one folder per installed
/// publication (named by its book id) and internal entries whose names begin with ".".
///
/// A load re-validates every installed folder from scratch (package rules, installation receipt,
/// metadata and, given a catalog, the catalog entry), quarantines whatever fails and returns what
/// passed; before that it finishes interrupted quarantines, recovers interrupted installations and
/// deletes left-over download files. Installation is one transaction: validated package, staging
/// folder, validated extraction, receipt, and a swap that keeps the previous version as a backup until
/// the new one is in place. The security events of quarantined items wait in the library until the
/// library loader takes them, has their reading state removed and acknowledges them.
///
/// Loads, validations of installed publications, installations, staging, commits and acknowledgements
/// run one at a time under the library's lock, so that a reload never meets half of an installation.
/// The temporary package files it hands out and the staging folders it makes are never cleaned as
/// leftovers while this library runs. One library per run, on the event-loop thread; it must outlive
/// its running operations.
class PublicationLibrary {
public:
    static constexpr QStringView libraryFolderName = u"Library";

    /// The validator over the shipped publication trust registry, "assets/publication-trust.v1.json";
    /// assets must outlive it. The application hands the same validator to the package downloader.
    static std::shared_ptr<PublicationPackageValidator> assetValidator(const AssetReader &assets);

    /// Without a validator, the one over the assets compiled into the application; without a clock, the
    /// system's. clock and fileOperations are shared with the quarantine and the journal reader; the
    /// policy controller and fileOperations must outlive the library.
    explicit PublicationLibrary(ReaderRuntimePolicyController &runtimePolicyController,
                                std::shared_ptr<PublicationPackageValidator> validator,
                                DirectoryResolver applicationDirectoryResolver,
                                std::shared_ptr<const Clock> clock = nullptr,
                                FileOperations &fileOperations = systemFileOperations());
    ~PublicationLibrary();
    PublicationLibrary(const PublicationLibrary &) = delete;
    PublicationLibrary &operator=(const PublicationLibrary &) = delete;

    const std::shared_ptr<PublicationPackageValidator> &validator() const { return _validator; }
    /// The file operations of the library's own entries; the download paths delete the temporary package
    /// files it hands out through them.
    FileOperations &fileOperations() const { return *_fileOperations; }

    /// The library folder, created with its parents.
    QCoro::Task<QString> resolveLibraryDirectory();

    /// Every installed publication that passes, in listing order; with a catalog (not the null one)
    /// each must also match its catalog entry, except a folder named by a legacy book id of a catalog
    /// work, which has none. Requires openPublication.
    QCoro::Task<QList<Publication>> load(std::optional<PublicationCatalog> catalog = std::nullopt);

    /// Whether the installed folder of bookId passes; false when it has no "publication.json", or when it
    /// failed and was quarantined.
    QCoro::Task<bool> validateInstalledPublication(QString bookId,
                                                   std::optional<PublicationCatalog> catalog = std::nullopt);

    /// The events collected since the last call; the list is emptied. The removals notifier tells of
    /// their publications first.
    QList<PublicationSecurityEvent> takeSecurityEvents();

    /// Tells of the publications whose security events are taken: they are no longer installed.
    PublicationRemovalNotifier &removals() const { return *_removals; }

    /// Records the state cleanup of those events as completed.
    QCoro::Task<void> acknowledgeSecurityEvents(QList<PublicationSecurityEvent> events);

    /// "publication.json" in the library's folder named by id (not tested for existence); nothing for an
    /// id that is not one plain name.
    QCoro::Task<std::optional<QString>> resolvePackageArtifactFile(QString id);

    /// Whether that file exists.
    QCoro::Task<bool> packageExists(QString id);

    /// A new name "." + publication id + "." + microseconds + ".download.lunverisbook" in the library
    /// folder, not yet created, for a download to write its package into. An ArgumentError
    /// ("publicationId", "Invalid Publication ID.") for an id outside "^[a-z0-9][a-z0-9.-]*$".
    QCoro::Task<QString> createTemporaryPackageFile(QString publicationId);

    /// Installs the package file (inside the library folder) in place of any installed version of its
    /// book id; catalogPublication is the catalog entry it was downloaded for. Requires
    /// importPublication. Without a lent package the file is validated, read back (it must still have
    /// the digest validated) and unpacked into a staging folder; either way that folder is validated
    /// before the swap.
    QCoro::Task<Publication> installOrReplacePackage(QString file,
                                                     std::optional<PublicationModel> catalogPublication);

    /// Lends the installations of file, a package file inside the library folder, the validated contents
    /// of the bytes that were checked as that file, until withdrawValidatedPackage: installing file then
    /// writes those entries instead of reading, validating and unpacking the file again. Only a package
    /// validated by the library's own validator is taken; for any other, installing file validates it.
    void lendValidatedPackage(const QString &file, const PublicationPackageValidator &validator,
                              const ValidatedPackageContents &validated);
    /// Ends the loan of file's validated contents, if there is one.
    void withdrawValidatedPackage(const QString &file);

    /// Installs the package file into the migration staging root of the work, without replacing.
    /// Requires restorePublication. The entries staged are kept until releaseMigrationContents, so that the
    /// migration's later tests of the folder (staged, and once committed) compare its files with them
    /// instead of hashing them again; every test still reads the folder and runs every rule on what it reads.
    QCoro::Task<Publication> stageMigrationPackage(QString file, QString workId);

    /// Lets go of the entries kept for the tests of staged and committed folders; the migration calls it
    /// when it ends, however it ends.
    void releaseMigrationContents();

    /// Whether the library's folder named by the model's publication id holds exactly that publication.
    QCoro::Task<bool> packageMatches(PublicationModel publicationModel);

    /// The same test inside the work's migration staging root.
    QCoro::Task<bool> stagedPackageMatches(QString workId, PublicationModel publicationModel);

    /// Deletes the folder of publicationId in the work's migration staging root, if there is one, so that
    /// it can be staged again. Requires restorePublication.
    QCoro::Task<void> discardStagedPackage(QString workId, QString publicationId);

    /// Moves the staged publications of the work into the library, each in place of a folder of its id
    /// that does not match (kept as a backup until the new one is in place); completes when every one of
    /// them is there and matches. Requires restorePublication.
    QCoro::Task<void> commitStagedPackages(QString workId, QList<PublicationModel> publicationModels);

private:
    struct PackageMetadata;

    QCoro::Task<QList<Publication>> _load(std::optional<PublicationCatalog> catalog);
    /// The library folder's children; a folder that cannot be listed fails as PublicationStorageError.
    QList<FileEntry> _listLibrary(const QString &libraryFolder);
    QCoro::Task<bool> _validateInstalledPublication(QString bookId,
                                                    std::optional<PublicationCatalog> catalog);
    QCoro::Task<Publication> installInto(QString file, std::optional<QString> workId,
                                         std::optional<PublicationModel> catalogPublication);
    QCoro::Task<bool> packageMatchesIn(std::optional<QString> workId, PublicationModel publicationModel);
    void _swapIntoPlace(const QString &root, const QString &staging, const QString &target,
                        const QString &backup);
    QCoro::Task<Publication> _installPackageInto(QString file, QString root,
                                                 std::optional<PublicationModel> catalogPublication,
                                                 bool replaceExisting);
    QCoro::Task<bool> _packageMatchesArtifact(QString publicationFile, PublicationModel publicationModel);
    QCoro::Task<void> _commitStagedPackages(QString workId, QList<PublicationModel> publicationModels);
    QCoro::Task<void> _discardStagedPackage(QString workId, QString publicationId);
    QCoro::Task<QString> _migrationStagingDirectory(QString workId);

    PackageMetadata _metadataFor(const QString &folder) const;
    std::optional<PublicationInstallationReceipt> _installationReceiptFor(const QString &folder) const;
    /// Quarantines an installed folder that failed its checks and records the security event.
    QCoro::Task<void> _quarantineInvalid(QString folder, QString failure);
    static QString _safeQuarantineReason(const QString &message);
    static void _assertCatalogBinding(const PublicationCatalog &catalog,
                                      const ValidatedPublicationPackage &package,
                                      const PublicationInstallationReceipt &receipt);
    void _recoverInterruptedInstallations(const QString &libraryFolder);
    void _recoverInterruptedInstallation(const QString &root, const QString &bookId);
    /// Deletes the staging folders in an install root that no running installation of this run made: a
    /// link under such a name as an entry, a folder with everything in it.
    void _removeStaleStagingFolders(const QString &root);
    void _cleanupInterruptedDownloads(const QString &libraryFolder);
    void _deleteManagedDirectory(const QString &root, const QString &target);
    void _assertManagedPackageSource(const QString &libraryFolder, const QString &file) const;
    void _rememberCheckedContents(const QString &folder,
                                  std::shared_ptr<const PublicationPackageContents> contents);
    void _extractValidatedPackage(const std::optional<QString> &file,
                                  const ValidatedPackageContents &validated, const QString &staging);
    QString _microsecondsNow() const;

    PublicationLoader _loader;
    std::shared_ptr<PublicationPackageValidator> _validator;
    std::shared_ptr<const Clock> _clock;
    PublicationQuarantine _quarantine;
    PublicationMigrationJournalStore _migrationJournalStore;
    ReaderRuntimePolicyController *_runtimePolicyController;
    QList<PublicationSecurityEvent> _pendingSecurityEvents;
    std::unique_ptr<PublicationRemovalNotifier> _removals;
    DirectoryResolver _applicationDirectoryResolver;
    FileOperations *_fileOperations;
    SerialQueue _lock;
    /// Paths handed out or made in this run that a clean-up must not take for leftovers.
    QSet<QString> _temporaryPackageFiles;
    QSet<QString> _stagingFolders;
    /// Validated contents lent for installing the package file they were checked as.
    QHash<QString, std::shared_ptr<const ValidatedPackageContents>> _lentPackages;
    /// The entries that staged folders of a migration were checked with, by the folder's cleaned path.
    QHash<QString, std::shared_ptr<const PublicationPackageContents>> _checkedContents;
};

} // namespace lunveris
