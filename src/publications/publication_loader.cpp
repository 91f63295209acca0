#include "publications/publication_loader.h"

#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/sha256_hasher.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// The lower-case SHA-256 of each figure file, read once per load however many placements name it;
// nothing for a file that is missing or is not a plain file in a plain folder of the package (a link
// could point anywhere). With known digests, those stand for the files, which are not read.
class FigureFileDigests {
public:
    FigureFileDigests(FileOperations &operations, const QString &folder,
                      const PublicationLoader::FigureDigests *known)
        : _operations(operations)
        , _prefix(QDir::fromNativeSeparators(joinPath(folder, QString())))
        , _known(known)
    {
    }

    std::optional<QString> digestOf(const QString &assetPath)
    {
        if (_known != nullptr) {
            const QString path = QDir::fromNativeSeparators(assetPath);
            const auto found =
                path.startsWith(_prefix) ? _known->constFind(path.mid(_prefix.size())) : _known->constEnd();
            return found == _known->constEnd() ? std::nullopt : std::optional<QString>(*found);
        }
        const auto known = _digests.constFind(assetPath);
        if (known != _digests.constEnd()) {
            return *known;
        }
        std::optional<QString> digest;
        if (_operations.entryType(QFileInfo(assetPath).path()) == FileEntryType::directory &&
            _operations.entryType(assetPath) == FileEntryType::file) {
            digest =
                encodeLowerHex(sha256(_operations.readFile(assetPath, PublicationLoader::maximumFileBytes)));
        }
        return *_digests.insert(assetPath, std::move(digest));
    }

private:
    FileOperations &_operations;
    QString _prefix;
    const PublicationLoader::FigureDigests *_known;
    QHash<QString, std::optional<QString>> _digests;
};

// Within one content, figure ids and stable ids are unique and offsets never go backwards; two figures
// may share an offset. Each figure's file is checked as it is reached, so the first failure in document
// order decides the message.
void checkFigures(const PublicationChapterContent &content, FigureFileDigests &digests)
{
    QSet<QString> stableIds;
    QSet<QString> figureIds;
    qint64 previousOffset = -1;
    for (const PublicationFigurePlacement &figure : content.figures()) {
        if (stableIds.contains(figure.stableId) || figureIds.contains(figure.figureId) ||
            figure.contentOffset < previousOffset || figure.contentOffset > content.content().size()) {
            failFormat(u"Invalid publication figure placement."_s);
        }
        stableIds.insert(figure.stableId);
        figureIds.insert(figure.figureId);
        if (digests.digestOf(figure.assetPath) != figure.sha256) {
            failFormat(u"Publication figure asset is missing or corrupt: "_s + figure.figureId + u'.');
        }
        previousOffset = figure.contentOffset;
    }
}

// loadDocument, with the figure digests of knownFigures when there are any.
QList<Publication> loadWithDigests(FileOperations &operations, QByteArrayView bytes,
                                   const QString &packageFolder,
                                   const PublicationLoader::FigureDigests *knownFigures)
{
    const JsonValue root = parseJson(bytes);
    if (!root.isObject()) {
        failFormat(u"Publication artifact must contain an object."_s);
    }
    const JsonObject &document = root.toObject();
    const JsonValue *readOnly = document.value("read_only"_L1);
    if (readOnly == nullptr || !readOnly->isBool() || !readOnly->toBool()) {
        failFormat(u"Publication artifact must be read-only."_s);
    }
    const JsonValue *publicationValues = document.value("publications"_L1);
    if (publicationValues == nullptr || !publicationValues->isArray() ||
        publicationValues->toArray().isEmpty()) {
        failFormat(u"Publication artifact must contain publications."_s);
    }

    const QString folder = QDir::cleanPath(QDir(packageFolder).absolutePath());
    QList<Publication> publications;
    publications.reserve(publicationValues->toArray().size());
    for (const JsonValue &value : publicationValues->toArray()) {
        if (!value.isObject()) {
            failFormat(u"Publication must be an object."_s);
        }
        publications.append(Publication::fromJson(value.toObject(), folder));
    }

    // Identity ranges refer to the raw chapter texts, so they are taken from the document itself rather
    // than from the chapters read above, which have lost their legacy cover blocks.
    if (document.contains("content_identity"_L1)) {
        if (publications.size() != 1 || publications.front().availableLanguages().size() != 1) {
            failFormat(u"Identity-enabled publication must contain one language."_s);
        }
        const QString languageCode = publications.front().availableLanguages().front().languageCode;
        const RawChapterTexts rawTexts = publicationChapterContentsForLanguage(document, languageCode);
        publications.front() = publications.front().withContentIdentity(
            parseOptionalPublicationContentIdentity(document, rawTexts, languageCode));
    }

    FigureFileDigests digests(operations, folder, knownFigures);
    for (const Publication &publication : std::as_const(publications)) {
        for (const PublicationChapter &chapter : publication.chapters()) {
            for (const PublicationChapterContent &content : chapter.contents()) {
                checkFigures(content, digests);
            }
        }
    }
    return publications;
}

} // namespace

PublicationLoader::PublicationLoader(FileOperations &fileOperations) : _fileOperations(&fileOperations)
{
}

QCoro::Task<QList<Publication>> PublicationLoader::load(QString file) const
{
    const QByteArray bytes = _fileOperations->readFile(file, maximumFileBytes);
    co_return loadWithDigests(*_fileOperations, bytes, QFileInfo(file).absolutePath(), nullptr);
}

QCoro::Task<QList<Publication>> PublicationLoader::load(QString file, FigureDigests knownFigures) const
{
    const QByteArray bytes = _fileOperations->readFile(file, maximumFileBytes);
    co_return loadWithDigests(*_fileOperations, bytes, QFileInfo(file).absolutePath(), &knownFigures);
}

QList<Publication> PublicationLoader::loadDocument(QByteArrayView bytes, const QString &packageFolder)
{
    return loadWithDigests(systemFileOperations(), bytes, packageFolder, nullptr);
}

QList<Publication> PublicationLoader::loadDocument(QByteArrayView bytes, const QString &packageFolder,
                                                   const FigureDigests &knownFigures)
{
    return loadWithDigests(systemFileOperations(), bytes, packageFolder, &knownFigures);
}

} // namespace lunveris
