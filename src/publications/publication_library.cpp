#include "publications/publication_library.h"
#include "publications/publication_package_file_names.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/resource_asset_reader.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "platform/zip_reader.h"
#include "publications/compare_publication_versions.h"
#include "publications/publication_figure_placement.h"
#include "publications/publication_installation_receipt.h"
#include "publications/publication_package_contents.h"
#include "publications/publication_package_fields.h"
#include "publications/publication_package_signature_verifier.h"
#include "publications/publication_package_validator.h"
#include "publications/publication_removal_notifier.h"
#include "publications/publication_storage_error.h"
#include "publications/validated_package_contents.h"
#include "publications/validated_publication_package.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <exception>

namespace lunveris {

using namespace Qt::StringLiterals;

/// What a folder's "metadata.json" says, read leniently: it only completes a publication that has
/// passed the package rules, and the identity fields are compared, never trusted.
struct PublicationLibrary::PackageMetadata {
    std::optional<QString> coverPath;
    LanguageTextMap titles;
    LanguageTextMap coverAssetPaths;
    std::optional<QString> bookId;
    std::optional<QString> publicationId;
    std::optional<QString> workId;
    std::optional<QString> languageCode;
    std::optional<int> packageSchemaVersion;
    std::optional<QString> contentVersion;
};

namespace {

const QString figuresFolder = u"figures"_s;
const QString installedIdentityMismatch = u"Installed publication identity mismatch."_s;
constexpr qint64 maximumMetadataBytes = 16 * 1024 * 1024;
constexpr qint64 maximumReceiptBytes = 64 * 1024;

// An id from outside (the catalog, a caller) becomes a path segment only as one plain name.
bool isPlainName(const QString &id)
{
    return !id.isEmpty() && !id.startsWith(u'.') && !id.contains(u'/') && !id.contains(u'\\') &&
           !id.contains(QChar(u'\0'));
}

bool isPublicationIdentity(const QString &id)
{
    return isPlainName(id) && publication_package::isIdentity(id);
}

[[noreturn]] void failIdentity()
{
    throw FormatError(installedIdentityMismatch);
}

// The validated package is the one its installation receipt names.
void assertReceiptIdentity(const ValidatedPublicationPackage &package,
                           const std::optional<PublicationInstallationReceipt> &receipt)
{
    if (!receipt || package.publicationId != receipt->publicationId ||
        package.publicationVersion != receipt->catalogVersion ||
        package.packageIdentity.toLower() != receipt->packageIdentity ||
        package.signingKeyId != receipt->signingKeyId) {
        failIdentity();
    }
}

// A copy installed under a legacy book id of a catalog work has no catalog entry by design: binding it
// would quarantine it before the migration is offered, and the state cleaner would then take the reading
// state that every edition of the work keeps under that id.
bool isLegacyCopy(const PublicationCatalog &catalog, const QString &bookId)
{
    return catalog.workForLegacyBookId(bookId).has_value();
}

[[noreturn]] void failBinding()
{
    throw FormatError(u"Publication catalog binding mismatch."_s);
}

bool isAllowedExtractedName(const QString &name)
{
    static const QStringList fixed{publicationFileName,
                                   metadataFileName,
                                   u"cover.webp"_s,
                                   u"cover.png"_s,
                                   u"cover.jpg"_s,
                                   u"cover.jpeg"_s,
                                   u"package-manifest.v1.json"_s,
                                   u"package-signature.v1.json"_s};
    static const WholePattern figure(u"figures/[a-f0-9]{64}\\.(png|jpg|jpeg|webp)"_s);
    return fixed.contains(name) || figure.matches(name);
}

// Waits for a validation whose outcome is not wanted any more, so that nothing still reads its folder when
// the folder moves; whatever it found is dropped, failures included, since the folder is judged otherwise.
QCoro::Task<void> settleUnwanted(QCoro::Task<ValidatedPackageContents> validation)
{
    try {
        co_await std::move(validation);
    } catch (const std::exception &) {
    }
}

// The digests of a validated package's figure entries, by their path in the package.
PublicationLoader::FigureDigests figureDigestsOf(const PublicationPackageContents &contents)
{
    PublicationLoader::FigureDigests figures;
    for (const QString &name : contents.namesInArchiveOrder()) {
        if (name.startsWith(figuresFolder + u'/')) {
            figures.insert(name, *contents.sha256Hex(name));
        }
    }
    return figures;
}

// Whatever the package limits allow, with room for the archive's own headers.
qint64 packageFileLimit()
{
    const qint64 total = ZipReadLimits{}.maximumTotalBytes;
    return total + total / 8;
}

const std::shared_ptr<PublicationPackageValidator> &sharedAssetValidator()
{
    static const ResourceAssetReader assets;
    static const std::shared_ptr<PublicationPackageValidator> validator =
        PublicationLibrary::assetValidator(assets);
    return validator;
}

PublicationPackageMetadata completionFrom(const std::optional<QString> &coverPath,
                                          const LanguageTextMap &coverAssetPaths,
                                          const LanguageTextMap &titles,
                                          std::optional<int> packageSchemaVersion)
{
    PublicationPackageMetadata completion;
    completion.coverPath = coverPath;
    completion.coverAssetPaths = coverAssetPaths;
    completion.titles = titles;
    completion.packageSchemaVersion = packageSchemaVersion;
    return completion;
}

} // namespace

std::shared_ptr<PublicationPackageValidator> PublicationLibrary::assetValidator(const AssetReader &assets)
{
    return std::make_shared<PublicationPackageValidator>(
        std::make_shared<PublicationPackageSignatureVerifier>(
            PublicationPackageSignatureVerifier::assetTrustRegistryLoader(assets)));
}

PublicationLibrary::PublicationLibrary(ReaderRuntimePolicyController &runtimePolicyController,
                                       std::shared_ptr<PublicationPackageValidator> validator,
                                       DirectoryResolver applicationDirectoryResolver,
                                       std::shared_ptr<const Clock> clock, FileOperations &fileOperations)
    : _loader(fileOperations)
    , _validator(validator ? std::move(validator) : sharedAssetValidator())
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , _quarantine(_clock, applicationDirectoryResolver, fileOperations)
    , _migrationJournalStore(applicationDirectoryResolver, fileOperations)
    , _runtimePolicyController(&runtimePolicyController)
    , _removals(std::make_unique<PublicationRemovalNotifier>())
    , _applicationDirectoryResolver(std::move(applicationDirectoryResolver))
    , _fileOperations(&fileOperations)
{
}

PublicationLibrary::~PublicationLibrary() = default;

QCoro::Task<QString> PublicationLibrary::resolveLibraryDirectory()
{
    QCoro::Task<QString> resolving = _applicationDirectoryResolver();
    const QString applicationDirectory = co_await std::move(resolving);
    const QString library = QDir::cleanPath(
        QFileInfo(joinPath(applicationDirectory, libraryFolderName.toString())).absoluteFilePath());
    try {
        ensureDirectory(*_fileOperations, library);
    } catch (const IoError &) {
        throw PublicationStorageError(PublicationStorageError::Folder::library, library,
                                      u"Reader library root is unsafe."_s);
    }
    co_return library;
}

QList<FileEntry> PublicationLibrary::_listLibrary(const QString &libraryFolder)
{
    try {
        // A name that is not valid text is none of the reader's: it is passed over like other foreign
        // names, instead of hiding the whole library.
        return listChildren(libraryFolder, UndecodableNames::skip);
    } catch (const IoError &) {
        throw PublicationStorageError(PublicationStorageError::Folder::library, libraryFolder,
                                      u"Reader library root is unsafe."_s);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Load and validation of installed folders.

QCoro::Task<QList<Publication>> PublicationLibrary::load(std::optional<PublicationCatalog> catalog)
{
    // Refused before anything is touched, and before waiting for the lock.
    _runtimePolicyController->require(ReaderProtectedOperation::openPublication);
    auto queued = _lock.enqueue([this, catalog = std::move(catalog)] { return _load(catalog); });
    co_return co_await std::move(queued);
}

QCoro::Task<QList<Publication>> PublicationLibrary::_load(std::optional<PublicationCatalog> catalog)
{
    _runtimePolicyController->require(ReaderProtectedOperation::openPublication);
    // A null catalog means that no catalog is known, not that the vendor withdrew everything.
    if (catalog && catalog->isNull()) {
        catalog.reset();
    }
    QCoro::Task<std::optional<PublicationMigrationJournal>> loadingJournal = _migrationJournalStore.load();
    const std::optional<PublicationMigrationJournal> journal = co_await std::move(loadingJournal);
    QCoro::Task<QString> resolvingLibrary = resolveLibraryDirectory();
    const QString library = co_await std::move(resolvingLibrary);
    QCoro::Task<QList<PublicationSecurityEvent>> resuming = _quarantine.resumeInterruptedCleanup();
    const QList<PublicationSecurityEvent> resumed = co_await std::move(resuming);
    _pendingSecurityEvents.append(resumed);
    if (_runtimePolicyController->decision().allows(ReaderProtectedOperation::restorePublication)) {
        _recoverInterruptedInstallations(library);
    }
    _cleanupInterruptedDownloads(library);

    // Folders that are not publication folders, or that the migration hides, are passed over.
    const auto isCandidate = [&journal](const FileEntry &child) {
        const QString &name = child.name;
        if (child.type != FileEntryType::directory || name.startsWith(u'.')) {
            return false;
        }
        // Only a finished migration hides anything: its legacy copy. The editions of an unfinished one
        // wait in the staging folder; one installed here (downloaded through the account, or committed
        // before a later step failed) is valid and shown, or a failing edition would hide it for good.
        if (journal &&
            (journal->status() == PublicationMigrationStatus::newActive ||
             journal->status() == PublicationMigrationStatus::legacyRetained) &&
            name == journal->legacyBookId()) {
            return false;
        }
        // A folder the quarantine would refuse as a managed item was not made by the reader; failing every
        // load over it until someone removes it by hand would lock the user out of the whole library.
        return publication_package::isIdentity(name);
    };

    QList<Publication> publications;
    const QList<FileEntry> children = _listLibrary(library);
    // Each folder's validation starts a few folders before its turn, so that the workers read and hash
    // several folders at once; only reading happens ahead, and every outcome is judged, and every
    // failure handled, in listing order. A validation whose folder turns out not to need it is awaited
    // all the same before anything moves that folder, and so is every one started when the load fails.
    const qsizetype ahead = std::max(1, QThread::idealThreadCount());
    std::vector<std::optional<QCoro::Task<ValidatedPackageContents>>> validations(size_t(children.size()));
    qsizetype started = 0;
    const auto startValidations = [&](qsizetype through) {
        for (; started < children.size() && started <= through; ++started) {
            if (isCandidate(children.at(started))) {
                validations[size_t(started)].emplace(
                    _validator->validateInstalledContents(children.at(started).path));
            }
        }
    };
    std::exception_ptr loadFailure;
    try {
        for (qsizetype index = 0; index < children.size(); ++index) {
            startValidations(index + ahead);
            const FileEntry &child = children.at(index);
            const QString &name = child.name;
            if (child.type == FileEntryType::link) {
                // A link is never the reader's. One with a name the quarantine cannot record is simply
                // deleted, like the links among the internal entries.
                if (name.startsWith(u'.') || !publication_package::isIdentity(name)) {
                    _fileOperations->removeFile(child.path);
                } else {
                    QCoro::Task<PublicationSecurityEvent> removing =
                        _quarantine.removeInvalidManagedLink(child.path);
                    const PublicationSecurityEvent event = co_await std::move(removing);
                    _pendingSecurityEvents.append(event);
                }
                continue;
            }
            if (!isCandidate(child)) {
                continue;
            }
            // Taken out of the list only where it is awaited, so that a failure of the load still waits
            // for it.
            std::optional<QCoro::Task<ValidatedPackageContents>> &validation = validations[size_t(index)];

            std::optional<QString> failure;
            FileEntryType artifactType = FileEntryType::missing;
            try {
                artifactType = _fileOperations->entryType(joinPath(child.path, publicationFileName));
            } catch (const IoError &) {
                // A folder the reader may not look into is judged like one it cannot read in full.
                failure = u"Installed publication cannot be read."_s;
            }
            if (failure || artifactType == FileEntryType::missing) {
                QCoro::Task<void> unwanted = settleUnwanted(std::move(*validation));
                validation.reset();
                co_await std::move(unwanted);
            }
            if (!failure && artifactType == FileEntryType::missing) {
                QCoro::Task<PublicationSecurityEvent> removal = _quarantine.removeInvalidManagedPublication(
                    child.path, u"missing_publication_artifact"_s);
                const PublicationSecurityEvent event = co_await std::move(removal);
                _pendingSecurityEvents.append(event);
                continue;
            }

            std::optional<PublicationInstallationReceipt> receipt;
            PackageMetadata metadata;
            std::optional<ValidatedPackageContents> validated;
            if (!failure) {
                try {
                    metadata = _metadataFor(child.path);
                    receipt = _installationReceiptFor(child.path);
                } catch (const FormatError &error) {
                    failure = error.message();
                }
                if (failure) {
                    QCoro::Task<void> unwanted = settleUnwanted(std::move(*validation));
                    validation.reset();
                    co_await std::move(unwanted);
                }
            }
            if (!failure) {
                try {
                    QCoro::Task<ValidatedPackageContents> validating = std::move(*validation);
                    validation.reset();
                    validated.emplace(co_await std::move(validating));
                    const ValidatedPublicationPackage &package = validated->package;
                    assertReceiptIdentity(package, receipt);
                    if (package.publicationId != metadata.publicationId ||
                        package.workId != metadata.workId || package.languageCode != metadata.languageCode ||
                        package.packageSchemaVersion != metadata.packageSchemaVersion) {
                        failIdentity();
                    }
                    if (catalog && !isLegacyCopy(*catalog, name)) {
                        _assertCatalogBinding(*catalog, package, *receipt);
                    }
                } catch (const FormatError &error) {
                    failure = error.message();
                }
            }
            if (failure) {
                QCoro::Task<void> removal = _quarantineInvalid(child.path, *failure);
                co_await std::move(removal);
                continue;
            }

            // The validation read and hashed every figure file just now: the loader takes those digests
            // instead of reading and hashing each figure once more.
            QCoro::Task<QList<Publication>> reading = _loader.load(joinPath(child.path, publicationFileName),
                                                                   figureDigestsOf(*validated->contents));
            const QList<Publication> loaded = co_await std::move(reading);
            for (const Publication &publication : loaded) {
                PublicationPackageMetadata completion =
                    completionFrom(metadata.coverPath, metadata.coverAssetPaths, metadata.titles,
                                   metadata.packageSchemaVersion);
                if (receipt->publicationId == publication.bookId()) {
                    completion.catalogFileHash = receipt->catalogFileHash;
                    completion.catalogVersion = receipt->catalogVersion;
                }
                publications.append(publication.withPackageMetadata(completion));
            }
        }
    } catch (...) {
        loadFailure = std::current_exception();
    }
    if (loadFailure) {
        for (std::optional<QCoro::Task<ValidatedPackageContents>> &validation : validations) {
            if (validation) {
                QCoro::Task<void> unwanted = settleUnwanted(std::move(*validation));
                validation.reset();
                co_await std::move(unwanted);
            }
        }
        std::rethrow_exception(loadFailure);
    }
    co_return publications;
}

QCoro::Task<bool> PublicationLibrary::validateInstalledPublication(QString bookId,
                                                                   std::optional<PublicationCatalog> catalog)
{
    auto queued = _lock.enqueue([this, bookId = std::move(bookId), catalog = std::move(catalog)] {
        return _validateInstalledPublication(bookId, catalog);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<bool> PublicationLibrary::_validateInstalledPublication(QString bookId,
                                                                    std::optional<PublicationCatalog> catalog)
{
    if (catalog && catalog->isNull()) {
        catalog.reset();
    }
    if (!isPublicationIdentity(bookId)) {
        co_return false;
    }
    QCoro::Task<QString> resolving = resolveLibraryDirectory();
    const QString library = co_await std::move(resolving);
    const QString folder = joinPath(library, bookId);
    if (_fileOperations->entryType(folder) != FileEntryType::directory) {
        co_return false;
    }
    std::optional<QString> failure;
    FileEntryType artifactType = FileEntryType::missing;
    try {
        artifactType = _fileOperations->entryType(joinPath(folder, publicationFileName));
    } catch (const IoError &) {
        // Judged as the load judges a folder the reader may not look into.
        failure = u"Installed publication cannot be read."_s;
    }
    if (!failure && artifactType == FileEntryType::missing) {
        co_return false;
    }
    if (!failure) {
        try {
            QCoro::Task<ValidatedPublicationPackage> validation =
                _validator->validateInstalledDirectory(folder);
            const ValidatedPublicationPackage package = co_await std::move(validation);
            const std::optional<PublicationInstallationReceipt> receipt = _installationReceiptFor(folder);
            assertReceiptIdentity(package, receipt);
            if (catalog && !isLegacyCopy(*catalog, bookId)) {
                _assertCatalogBinding(*catalog, package, *receipt);
            }
        } catch (const FormatError &error) {
            failure = error.message();
        }
    }
    if (failure) {
        QCoro::Task<void> removal = _quarantineInvalid(folder, *failure);
        co_await std::move(removal);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> PublicationLibrary::_quarantineInvalid(QString folder, QString failure)
{
    QCoro::Task<PublicationSecurityEvent> removal =
        _quarantine.removeInvalidManagedPublication(folder, _safeQuarantineReason(failure));
    const PublicationSecurityEvent event = co_await std::move(removal);
    _pendingSecurityEvents.append(event);
}

QString PublicationLibrary::_safeQuarantineReason(const QString &message)
{
    const QString lowered = message.toLower();
    if (lowered.contains("signature"_L1) || lowered.contains("trust"_L1)) {
        return u"signature_or_trust_invalid"_s;
    }
    if (lowered.contains("link"_L1)) {
        return u"unsafe_link"_s;
    }
    if (lowered.contains("identity"_L1)) {
        return u"package_identity_invalid"_s;
    }
    return u"package_integrity_invalid"_s;
}

void PublicationLibrary::_assertCatalogBinding(const PublicationCatalog &catalog,
                                               const ValidatedPublicationPackage &package,
                                               const PublicationInstallationReceipt &receipt)
{
    const std::optional<WorkModel> work = catalog.workForPublicationId(package.publicationId);
    if (!work) {
        failBinding();
    }
    const PublicationModel *entry = nullptr;
    for (const PublicationModel &candidate : work->publications) {
        if (candidate.publicationId == package.publicationId) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr || entry->status != PublicationStatus::available) {
        failBinding();
    }
    const std::optional<QString> fileHash = entry->normalizedFileHash();
    const QString version = entry->normalizedVersion();
    if (!fileHash || !isLowerHexSha256(*fileHash) || work->workId != package.workId ||
        entry->workId != package.workId || entry->languageCode != package.languageCode ||
        receipt.workId != package.workId || receipt.languageCode != package.languageCode) {
        failBinding();
    }
    // A newer catalog version of the installed edition is an update waiting to be offered, not a
    // withdrawal: the edition stays, and with it the reading state of every language edition of the work.
    if (comparePublicationVersions(version, package.publicationVersion) > 0) {
        return;
    }
    if (version != package.publicationVersion || entry->manifestVersion != package.packageSchemaVersion ||
        receipt.catalogVersion != version || receipt.catalogFileHash != *fileHash) {
        failBinding();
    }
}

PublicationLibrary::PackageMetadata PublicationLibrary::_metadataFor(const QString &folder) const
{
    PackageMetadata empty;
    JsonValue document;
    try {
        const QString file = joinPath(folder, metadataFileName);
        if (_fileOperations->entryType(file) != FileEntryType::file) {
            return empty;
        }
        document = parseJson(_fileOperations->readFile(file, maximumMetadataBytes));
    } catch (const Error &) {
        return empty;
    }
    if (!document.isObject()) {
        return empty;
    }
    const JsonObject &object = document.toObject();
    bool invalid = false;
    const auto optionalText = [&](QLatin1StringView key) -> std::optional<QString> {
        const JsonValue *value = object.value(key);
        if (value == nullptr || value->isNull()) {
            return std::nullopt;
        }
        if (!value->isString()) {
            invalid = true;
            return std::nullopt;
        }
        return value->toString();
    };

    PackageMetadata metadata;
    metadata.bookId = optionalText("book_id"_L1);
    metadata.publicationId = optionalText("publication_id"_L1);
    metadata.workId = optionalText("work_id"_L1);
    metadata.languageCode = optionalText("language_code"_L1);
    metadata.contentVersion = optionalText("content_version"_L1);
    const JsonValue *schema = object.value("package_schema_version"_L1);
    if (schema != nullptr && !schema->isNull()) {
        if (!schema->isInteger() || schema->toInteger() < std::numeric_limits<int>::min() ||
            schema->toInteger() > std::numeric_limits<int>::max()) {
            invalid = true;
        } else {
            metadata.packageSchemaVersion = int(schema->toInteger());
        }
    }
    if (invalid) {
        return empty;
    }

    static const WholePattern coverPattern(u"cover\\.(webp|png|jpg|jpeg)"_s);
    const JsonValue *cover = object.value("cover"_L1);
    if (cover != nullptr && cover->isString() && coverPattern.matches(cover->toString())) {
        const QString coverFile = joinPath(folder, cover->toString());
        if (_fileOperations->entryType(coverFile) == FileEntryType::file) {
            metadata.coverPath = coverFile;
        }
    }
    const JsonValue *titles = object.value("titles"_L1);
    if (titles != nullptr && titles->isObject()) {
        for (const JsonMember &member : titles->toObject()) {
            if (member.value.isString() && isNonEmptyText(member.value.toString())) {
                metadata.titles.insert(member.key, member.value.toString());
            }
        }
    }
    const JsonValue *coverAssets = object.value("cover_assets"_L1);
    if (coverAssets != nullptr && coverAssets->isObject()) {
        for (const JsonMember &member : coverAssets->toObject()) {
            if (member.value.isString() && member.value.toString().startsWith("assets/"_L1) &&
                !member.value.toString().contains(".."_L1) && !member.value.toString().contains(u'\\')) {
                metadata.coverAssetPaths.insert(member.key, member.value.toString());
            }
        }
    }
    return metadata;
}

std::optional<PublicationInstallationReceipt>
PublicationLibrary::_installationReceiptFor(const QString &folder) const
{
    const QString file = joinPath(folder, PublicationInstallationReceipt::fileName.toString());
    try {
        if (_fileOperations->entryType(file) != FileEntryType::file) {
            return std::nullopt;
        }
        return PublicationInstallationReceipt::fromJsonText(
            _fileOperations->readFile(file, maximumReceiptBytes));
    } catch (const IoError &) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Security events and the questions of the download, migration and opening paths.

QList<PublicationSecurityEvent> PublicationLibrary::takeSecurityEvents()
{
    QList<PublicationSecurityEvent> events = std::exchange(_pendingSecurityEvents, {});
    if (!events.isEmpty()) {
        QStringList ids;
        for (const PublicationSecurityEvent &event : events) {
            ids.append(event.publicationId);
        }
        emit _removals->removed(ids);
    }
    return events;
}

QCoro::Task<void> PublicationLibrary::acknowledgeSecurityEvents(QList<PublicationSecurityEvent> events)
{
    auto queued = _lock.enqueue(
        [this, events = std::move(events)] { return _quarantine.acknowledgeStateCleanup(events); });
    co_await std::move(queued);
}

QCoro::Task<std::optional<QString>> PublicationLibrary::resolvePackageArtifactFile(QString id)
{
    if (!isPlainName(id)) {
        co_return std::nullopt;
    }
    QCoro::Task<QString> resolving = resolveLibraryDirectory();
    const QString library = co_await std::move(resolving);
    co_return joinPath(library, id, publicationFileName);
}

QCoro::Task<bool> PublicationLibrary::packageExists(QString id)
{
    QCoro::Task<std::optional<QString>> resolvingArtifact = resolvePackageArtifactFile(id);
    const std::optional<QString> file = co_await std::move(resolvingArtifact);
    co_return file && _fileOperations->entryType(*file) != FileEntryType::missing;
}

QCoro::Task<QString> PublicationLibrary::createTemporaryPackageFile(QString publicationId)
{
    if (!publication_package::isIdentity(publicationId)) {
        throw ArgumentError(u"publicationId"_s, u"Invalid Publication ID."_s);
    }
    QCoro::Task<QString> resolving = resolveLibraryDirectory();
    const QString library = co_await std::move(resolving);
    // Two downloads in one microsecond would otherwise share a name; a name already taken on disk, by a
    // leftover or by anything put there, is passed over, since the download creates its file afresh.
    qint64 microseconds = _clock->now().microseconds();
    QString file;
    for (;; ++microseconds) {
        file = joinPath(library, u'.' + publicationId + u'.' + QString::number(microseconds) +
                                     u".download.lunverisbook"_s);
        if (!_temporaryPackageFiles.contains(file) &&
            _fileOperations->entryType(file) == FileEntryType::missing) {
            break;
        }
    }
    _temporaryPackageFiles.insert(file);
    co_return file;
}

QString PublicationLibrary::_microsecondsNow() const
{
    return QString::number(_clock->now().microseconds());
}

void PublicationLibrary::_cleanupInterruptedDownloads(const QString &libraryFolder)
{
    static const WholePattern pattern(u"\\..+\\.\\d+\\.download\\.lunverisbook"_s);
    for (const FileEntry &child : _listLibrary(libraryFolder)) {
        if ((child.type == FileEntryType::file || child.type == FileEntryType::link) &&
            pattern.matches(child.name) && !_temporaryPackageFiles.contains(child.path)) {
            _fileOperations->removeFile(child.path);
        }
    }
}

// The Reader's own words for a deletion it refuses come first. What the folder holds is deleted as the
// quarantine deletes hostile content: devices, pipes and sockets are unlinked without being opened, and
// the file layer's confined deletion removes the rest, links and never their destinations. A leftover of
// an interrupted installation holding such an entry would otherwise stop every later load.
void PublicationLibrary::_deleteManagedDirectory(const QString &root, const QString &target)
{
    if (!isPathInsideRoot(root, target)) {
        throw IoError(u"Reader cleanup target is not contained."_s);
    }
    if (_fileOperations->entryType(target) != FileEntryType::directory) {
        throw IoError(u"Reader cleanup target is unsafe."_s);
    }
    removeSpecialEntriesInsideRoot(root, target);
    _fileOperations->removeTree(root, target);
}

// ---------------------------------------------------------------------------------------------------------
// Installation, migration staging and commit.

QCoro::Task<Publication>
PublicationLibrary::installOrReplacePackage(QString file, std::optional<PublicationModel> catalogPublication)
{
    _runtimePolicyController->require(ReaderProtectedOperation::importPublication);
    auto queued =
        _lock.enqueue([this, file = std::move(file),
                       catalogPublication = std::move(catalogPublication)]() -> QCoro::Task<Publication> {
            return installInto(file, std::nullopt, catalogPublication);
        });
    co_return co_await std::move(queued);
}

QCoro::Task<Publication> PublicationLibrary::stageMigrationPackage(QString file, QString workId)
{
    _runtimePolicyController->require(ReaderProtectedOperation::restorePublication);
    if (!publication_package::isIdentity(workId)) {
        throw ArgumentError(u"workId"_s, u"Invalid Work ID."_s);
    }
    auto queued = _lock.enqueue([this, file = std::move(file), workId = std::move(workId)] {
        return installInto(file, workId, std::nullopt);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<Publication> PublicationLibrary::installInto(QString file, std::optional<QString> workId,
                                                         std::optional<PublicationModel> catalogPublication)
{
    QCoro::Task<QString> resolving = workId ? _migrationStagingDirectory(*workId) : resolveLibraryDirectory();
    const QString root = co_await std::move(resolving);
    if (workId) {
        // No load searches a staging root: what a staging killed midway left goes at the next one, before
        // a frozen or repeated clock can give the new staging folder the same name.
        _removeStaleStagingFolders(root);
    }
    QCoro::Task<Publication> installation = _installPackageInto(file, root, catalogPublication, !workId);
    co_return co_await std::move(installation);
}

QCoro::Task<QString> PublicationLibrary::_migrationStagingDirectory(QString workId)
{
    if (!publication_package::isIdentity(workId)) {
        throw ArgumentError(u"workId"_s, u"Invalid Work ID."_s);
    }
    QCoro::Task<QString> resolving = resolveLibraryDirectory();
    const QString library = co_await std::move(resolving);
    const QString staging = joinPath(library, u".migration-"_s + workId);
    ensureDirectory(*_fileOperations, staging);
    // A link planted under the name would carry the staged packages, and the commit's renames, wherever
    // it points; only a real folder inside the library is the staging root.
    if (!isPathInsideRoot(library, staging) ||
        _fileOperations->entryType(staging) != FileEntryType::directory) {
        throw IoError(u"Publication install target is unsafe."_s);
    }
    co_return staging;
}

void PublicationLibrary::_assertManagedPackageSource(const QString &libraryFolder, const QString &file) const
{
    // Letter case counts where the file system's names do: on Linux "library/" is another folder than
    // "Library/", and a package there comes from outside.
    if (!isPathInsideRoot(libraryFolder, file)) {
        throw IoError(u"External publication packages cannot be imported."_s);
    }
    if (_fileOperations->entryType(file) != FileEntryType::file) {
        throw IoError(u"Managed publication package is unsafe."_s);
    }
}

void PublicationLibrary::lendValidatedPackage(const QString &file,
                                              const PublicationPackageValidator &validator,
                                              const ValidatedPackageContents &validated)
{
    if (&validator != _validator.get() || !validated.contents) {
        return;
    }
    _lentPackages.insert(file, std::make_shared<const ValidatedPackageContents>(validated));
}

void PublicationLibrary::withdrawValidatedPackage(const QString &file)
{
    _lentPackages.remove(file);
}

void PublicationLibrary::releaseMigrationContents()
{
    _checkedContents.clear();
}

void PublicationLibrary::_rememberCheckedContents(const QString &folder,
                                                  std::shared_ptr<const PublicationPackageContents> contents)
{
    if (contents) {
        _checkedContents.insert(QDir::cleanPath(folder), std::move(contents));
    }
}

QCoro::Task<Publication> PublicationLibrary::_installPackageInto(
    QString file, QString root, std::optional<PublicationModel> catalogPublication, bool replaceExisting)
{
    FileOperations &operations = *_fileOperations;
    QCoro::Task<QString> resolving = resolveLibraryDirectory();
    const QString library = co_await std::move(resolving);
    _assertManagedPackageSource(library, file);
    std::shared_ptr<const ValidatedPackageContents> validated = _lentPackages.value(file);
    // A file validated here is read back before extraction; lent contents are the bytes that were checked.
    const std::optional<QString> readBack = validated ? std::nullopt : std::optional<QString>(file);
    if (!validated) {
        QCoro::Task<ValidatedPackageContents> validation = _validator->validateContents(file);
        validated = std::make_shared<const ValidatedPackageContents>(co_await std::move(validation));
    }
    const ValidatedPublicationPackage &package = validated->package;
    if (!isPlainName(package.bookId)) {
        throw FormatError(u"Publication install target is unsafe."_s);
    }
    const QString target = joinPath(root, package.bookId);
    const QString backup = joinPath(root, u'.' + package.bookId + u".backup"_s);
    _recoverInterruptedInstallation(root, package.bookId);
    const FileEntryType targetType = operations.entryType(target);
    if (targetType != FileEntryType::missing && targetType != FileEntryType::directory) {
        throw IoError(u"Publication install target is unsafe."_s);
    }
    if (targetType == FileEntryType::directory && !replaceExisting) {
        throw StateError(u"Publication is already installed."_s);
    }

    const QString staging = joinPath(root, u'.' + package.bookId + u'.' + _microsecondsNow() + u".install"_s);
    operations.createDirectory(staging);
    _stagingFolders.insert(staging);
    PublicationLoader::FigureDigests figures;
    std::shared_ptr<const PublicationPackageContents> staged;
    std::exception_ptr failure;
    try {
        _extractValidatedPackage(readBack, *validated, staging);
        // The folder is judged as every later load judges it, so that a write the disk did not keep never
        // replaces a good version. Its files are read back and compared with the validated entries they
        // were written from: a file with the same bytes has their digest, and only one that differs is
        // hashed again, so the check costs a read instead of the hashing the validation did already.
        QCoro::Task<ValidatedPackageContents> checking =
            _validator->validateInstalledContents(staging, validated->contents);
        staged = (co_await std::move(checking)).contents;
        // The loader takes the digests of the files as the check just read them instead of hashing them.
        figures = figureDigestsOf(*staged);
        QCoro::Task<QList<Publication>> reading =
            _loader.load(joinPath(staging, publicationFileName), figures);
        const QList<Publication> publications = co_await std::move(reading);
        if (publications.size() != 1 || publications.front().bookId() != package.bookId) {
            throw FormatError(u"Installed package identity is invalid."_s);
        }
        operations.writeFileFlushed(
            joinPath(staging, PublicationInstallationReceipt::fileName.toString()),
            PublicationInstallationReceipt::forInstallation(package, catalogPublication).toJsonText());
        // The files are flushed, but their names are entries of the staging folders: flushed too before the
        // move, a power loss never leaves a version in place whose files are missing.
        const QString stagedFigures = joinPath(staging, figuresFolder);
        if (operations.entryType(stagedFigures) == FileEntryType::directory) {
            operations.syncDirectory(stagedFigures);
        }
        operations.syncDirectory(staging);
        _swapIntoPlace(root, staging, target, backup);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            if (operations.entryType(staging) != FileEntryType::missing) {
                _deleteManagedDirectory(root, staging);
            }
        } catch (const Error &) {
            // The failure that stopped the installation is the one to report; the next load's recovery
            // deletes a staging folder left behind.
        }
        _stagingFolders.remove(staging);
        std::rethrow_exception(failure);
    }
    _stagingFolders.remove(staging);
    if (!replaceExisting) {
        _rememberCheckedContents(target, std::move(staged));
    }

    // From here the new version is installed; a failure to read it back reaches the caller, and the next
    // load judges the folder again.
    QCoro::Task<QList<Publication>> reading = _loader.load(joinPath(target, publicationFileName), figures);
    const QList<Publication> installed = co_await std::move(reading);
    if (installed.size() != 1) {
        throw FormatError(u"Installed package identity is invalid."_s);
    }
    const PackageMetadata metadata = _metadataFor(target);
    PublicationPackageMetadata completion = completionFrom(metadata.coverPath, metadata.coverAssetPaths,
                                                           metadata.titles, metadata.packageSchemaVersion);
    if (catalogPublication) {
        completion.catalogFileHash = catalogPublication->normalizedFileHash();
        completion.catalogVersion = catalogPublication->normalizedVersion();
    }
    co_return installed.front().withPackageMetadata(completion);
}

void PublicationLibrary::_swapIntoPlace(const QString &root, const QString &staging, const QString &target,
                                        const QString &backup)
{
    FileOperations &operations = *_fileOperations;
    bool movedPrevious = false;
    try {
        if (operations.entryType(target) == FileEntryType::directory) {
            operations.rename(target, backup);
            movedPrevious = true;
        }
        // Both renames reach the disk before any of the backup is deleted: a power loss could otherwise undo
        // them and leave the old version, half deleted, under the book's name.
        renameDurably(operations, staging, target);
    } catch (...) {
        // Unless the staging folder reached the target name (and only the flush failed), the target is free
        // for the previous version.
        if (movedPrevious && operations.entryType(backup) == FileEntryType::directory &&
            operations.entryType(target) == FileEntryType::missing) {
            operations.rename(backup, target);
        }
        throw;
    }
    // The new version is in place. A backup that cannot be deleted now is deleted by the next load's
    // recovery; undoing the swap over it would throw away the good new version for a half-deleted old one.
    try {
        if (operations.entryType(backup) != FileEntryType::missing) {
            _deleteManagedDirectory(root, backup);
        }
    } catch (const Error &) {
    }
}

void PublicationLibrary::_extractValidatedPackage(const std::optional<QString> &file,
                                                  const ValidatedPackageContents &validated,
                                                  const QString &staging)
{
    FileOperations &operations = *_fileOperations;
    if (file) {
        QByteArray bytes;
        try {
            bytes = operations.readFile(*file, packageFileLimit());
        } catch (const FileTooLargeError &) {
            throw FormatError(u"Publication package changed after signature validation."_s);
        }
        // The same digest means the same bytes, so the entries validated are this file's entries.
        if (encodeLowerHex(sha256(bytes)) != validated.package.packageSha256.toLower()) {
            throw FormatError(u"Publication package changed after signature validation."_s);
        }
    }
    const PublicationPackageContents &contents = *validated.contents;
    QList<FileToWrite> files;
    files.reserve(contents.namesInArchiveOrder().size());
    for (const QString &name : contents.namesInArchiveOrder()) {
        if (!isAllowedExtractedName(name)) {
            throw FormatError(u"Package extraction is unsafe."_s);
        }
        if (name.startsWith(figuresFolder + u'/')) {
            ensureDirectory(operations, joinPath(staging, figuresFolder));
        }
        files.append(FileToWrite{joinPath(staging, name), *contents.content(name)});
    }
    // Flushed as one batch: a package holds up to thousands of files, and each flush on its own waits
    // for the disk. Each file is still flushed before the staging folder is moved into place.
    operations.writeFilesFlushed(files);
}

void PublicationLibrary::_recoverInterruptedInstallation(const QString &root, const QString &bookId)
{
    FileOperations &operations = *_fileOperations;
    const QString target = joinPath(root, bookId);
    const QString backup = joinPath(root, u'.' + bookId + u".backup"_s);
    switch (operations.entryType(backup)) {
    case FileEntryType::missing:
        return;
    case FileEntryType::link:
    case FileEntryType::other:
        // A link, device, pipe or socket under the backup name holds no previous version: it is deleted as
        // an entry, never followed or opened.
        operations.removeFile(backup);
        return;
    case FileEntryType::directory:
        switch (operations.entryType(target)) {
        case FileEntryType::directory:
            // The swap had completed.
            _deleteManagedDirectory(root, backup);
            return;
        case FileEntryType::missing:
            // The previous version returns.
            renameDurably(operations, backup, target);
            return;
        default:
            throw IoError(u"Publication recovery target is unsafe."_s);
        }
    default:
        throw IoError(u"Publication backup is unsafe."_s);
    }
}

void PublicationLibrary::_recoverInterruptedInstallations(const QString &libraryFolder)
{
    static const WholePattern backupPattern(u"\\.(.+)\\.backup"_s);
    for (const FileEntry &child : _listLibrary(libraryFolder)) {
        if (!backupPattern.matches(child.name)) {
            continue;
        }
        if (child.type == FileEntryType::link) {
            _fileOperations->removeFile(child.path);
        } else if (child.type == FileEntryType::directory) {
            const qsizetype suffix = qsizetype(std::char_traits<char>::length(".backup"));
            _recoverInterruptedInstallation(libraryFolder, child.name.mid(1, child.name.size() - 1 - suffix));
        }
    }
    _removeStaleStagingFolders(libraryFolder);
}

void PublicationLibrary::_removeStaleStagingFolders(const QString &root)
{
    static const WholePattern stagingPattern(u"\\..+\\.\\d+\\.install"_s);
    for (const FileEntry &child : _listLibrary(root)) {
        if (!stagingPattern.matches(child.name) || _stagingFolders.contains(child.path)) {
            continue;
        }
        if (child.type == FileEntryType::link) {
            _fileOperations->removeFile(child.path);
        } else if (child.type == FileEntryType::directory) {
            _deleteManagedDirectory(root, child.path);
        }
    }
}

QCoro::Task<bool> PublicationLibrary::packageMatches(PublicationModel publicationModel)
{
    auto queued = _lock.enqueue([this, publicationModel = std::move(publicationModel)] {
        return packageMatchesIn(std::nullopt, publicationModel);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<bool> PublicationLibrary::stagedPackageMatches(QString workId, PublicationModel publicationModel)
{
    auto queued =
        _lock.enqueue([this, workId = std::move(workId), publicationModel = std::move(publicationModel)] {
            return packageMatchesIn(workId, publicationModel);
        });
    co_return co_await std::move(queued);
}

QCoro::Task<bool> PublicationLibrary::packageMatchesIn(std::optional<QString> workId,
                                                       PublicationModel publicationModel)
{
    if (!isPublicationIdentity(publicationModel.publicationId) ||
        (workId && !publication_package::isIdentity(*workId))) {
        co_return false;
    }
    QCoro::Task<QString> resolving = workId ? _migrationStagingDirectory(*workId) : resolveLibraryDirectory();
    const QString root = co_await std::move(resolving);
    QCoro::Task<bool> matching = _packageMatchesArtifact(
        joinPath(root, publicationModel.publicationId, publicationFileName), publicationModel);
    co_return co_await std::move(matching);
}

QCoro::Task<bool> PublicationLibrary::_packageMatchesArtifact(QString publicationFile, PublicationModel model)
{
    try {
        if (_fileOperations->entryType(publicationFile) != FileEntryType::file) {
            co_return false;
        }
        const QString folder = QFileInfo(publicationFile).path();
        QCoro::Task<ValidatedPackageContents> validation =
            _validator->validateInstalledContents(folder, _checkedContents.value(QDir::cleanPath(folder)));
        const ValidatedPackageContents validated = co_await std::move(validation);
        const ValidatedPublicationPackage &package = validated.package;
        // The figure files were read and hashed by the validation just now, within this one test: the
        // loader takes those digests of them instead of reading and hashing every figure once more.
        QCoro::Task<QList<Publication>> reading =
            _loader.load(publicationFile, figureDigestsOf(*validated.contents));
        const QList<Publication> publications = co_await std::move(reading);
        if (publications.size() != 1) {
            co_return false;
        }
        const Publication &publication = publications.front();
        const PackageMetadata metadata = _metadataFor(folder);
        co_return package.publicationId == model.publicationId &&package.workId ==
                model.workId &&package.languageCode == model.languageCode &&package.publicationVersion ==
                model.normalizedVersion() &&
            publication.bookId() == model.publicationId &&publication.availableLanguages().size() == 1 &&
            publication.availableLanguages().front().languageCode == model.languageCode &&metadata.bookId ==
                model.publicationId &&metadata.publicationId == model.publicationId &&metadata.workId ==
                model.workId &&metadata.languageCode ==
                model.languageCode &&metadata.packageSchemaVersion &&*metadata.packageSchemaVersion ==
                model.manifestVersion;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<void> PublicationLibrary::discardStagedPackage(QString workId, QString publicationId)
{
    _runtimePolicyController->require(ReaderProtectedOperation::restorePublication);
    if (!isPublicationIdentity(publicationId)) {
        throw ArgumentError(u"publicationId"_s, u"Invalid Publication ID."_s);
    }
    auto queued = _lock.enqueue([this, workId = std::move(workId), publicationId = std::move(publicationId)] {
        return _discardStagedPackage(workId, publicationId);
    });
    co_await std::move(queued);
}

QCoro::Task<void> PublicationLibrary::_discardStagedPackage(QString workId, QString publicationId)
{
    QCoro::Task<QString> resolving = _migrationStagingDirectory(workId);
    const QString staging = co_await std::move(resolving);
    const QString target = joinPath(staging, publicationId);
    switch (_fileOperations->entryType(target)) {
    case FileEntryType::missing:
        break;
    case FileEntryType::directory:
        _checkedContents.remove(QDir::cleanPath(target));
        _deleteManagedDirectory(staging, target);
        break;
    default:
        // Never followed or opened: whatever it is, it is no staged publication.
        _fileOperations->removeFile(target);
        break;
    }
}

QCoro::Task<void> PublicationLibrary::commitStagedPackages(QString workId,
                                                           QList<PublicationModel> publicationModels)
{
    _runtimePolicyController->require(ReaderProtectedOperation::restorePublication);
    auto queued =
        _lock.enqueue([this, workId = std::move(workId), publicationModels = std::move(publicationModels)] {
            return _commitStagedPackages(workId, publicationModels);
        });
    co_await std::move(queued);
}

QCoro::Task<void> PublicationLibrary::_commitStagedPackages(QString workId,
                                                            QList<PublicationModel> publicationModels)
{
    FileOperations &operations = *_fileOperations;
    QCoro::Task<QString> resolvingStaging = _migrationStagingDirectory(workId);
    const QString staging = co_await std::move(resolvingStaging);
    QCoro::Task<QString> resolvingLibrary = resolveLibraryDirectory();
    const QString library = co_await std::move(resolvingLibrary);
    _removeStaleStagingFolders(staging);
    QList<bool> installed;
    for (const PublicationModel &model : publicationModels) {
        QCoro::Task<bool> inLibrary = packageMatchesIn(std::nullopt, model);
        const bool matches = co_await std::move(inLibrary);
        installed.append(matches);
        if (!matches) {
            QCoro::Task<bool> inStaging = packageMatchesIn(workId, model);
            if (!co_await std::move(inStaging)) {
                throw StateError(u"A staged publication is missing or invalid."_s);
            }
        }
    }
    for (qsizetype index = 0; index < publicationModels.size(); ++index) {
        if (installed.at(index)) {
            continue;
        }
        const QString &id = publicationModels.at(index).publicationId;
        const QString target = joinPath(library, id);
        _recoverInterruptedInstallation(library, id);
        const FileEntryType targetType = operations.entryType(target);
        if (targetType == FileEntryType::missing) {
            renameDurably(operations, joinPath(staging, id), target);
        } else if (targetType == FileEntryType::directory) {
            // Another version of the edition (an older download, damage): refusing it would fail every
            // resume for ever, so it is replaced as an installation replaces, through a backup.
            _swapIntoPlace(library, joinPath(staging, id), target,
                           joinPath(library, u'.' + id + u".backup"_s));
        } else {
            throw IoError(u"Publication install target is unsafe."_s);
        }
        // The checks of the moved folder compare its files with the entries staged, as they did there.
        _rememberCheckedContents(target, _checkedContents.take(QDir::cleanPath(joinPath(staging, id))));
    }
    for (const PublicationModel &model : publicationModels) {
        QCoro::Task<bool> committed = packageMatchesIn(std::nullopt, model);
        if (!co_await std::move(committed)) {
            throw StateError(u"Committed publication verification failed."_s);
        }
    }
    // The migration's publications are all in the library: whatever the root still holds (a staged
    // edition the catalog no longer lists, what a killed step left) is no one's any more.
    if (operations.entryType(staging) == FileEntryType::directory) {
        for (const FileEntry &child : listChildren(staging)) {
            _checkedContents.remove(QDir::cleanPath(child.path));
        }
        _deleteManagedDirectory(library, staging);
    }
}

} // namespace lunveris
