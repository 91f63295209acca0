#include "reading/reading_figure_image_loader.h"

#include "platform/errors.h"
#include "platform/file_operations.h"
#include "platform/image_decoding.h"
#include "platform/serial_queue.h"
#include "platform/worker.h"

#include <QDir>
#include <QHash>

#include <utility>

namespace lunveris {

struct ReadingFigureImageLoader::State {
    struct Decoded {
        QImage image;
        /// The size the file's header claims.
        QSize source;
    };

    qint64 budgetBytes;
    FileOperations *operations;
    qint64 usedBytes = 0;
    /// By asset path: the largest image of each file decoded so far.
    QHash<QString, Decoded> images;
    SerialQueue queue;
};

namespace {

using FigureState = ReadingFigureImageLoader::State;

qint64 figureBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

bool coversFigureBox(const FigureState::Decoded &decoded, QSize box)
{
    const QSize wanted = limitedImageSize(decoded.source, box);
    return decoded.image.width() >= wanted.width() && decoded.image.height() >= wanted.height();
}

// A figure lies at <package>/figures/<name>: reading starts from the folder that holds the package folder,
// so that the package folder itself, swapped for a link after validation, is refused too.
QString figureReadRoot(const QString &assetPath)
{
    return QDir::cleanPath(assetPath + QStringLiteral("/../../.."));
}

// Runs on the worker; everything comes by value.
FigureState::Decoded decodeFigureFile(FileOperations *operations, const QString &assetPath, QSize box,
                                      qint64 maximumResultPixels)
{
    QByteArray bytes;
    try {
        bytes = operations->readFileInsideRoot(figureReadRoot(assetPath), assetPath,
                                               ReadingFigureImageLoader::maximumFileBytes);
    } catch (const IoError &) {
        // Missing, replaced by a link or something other than a file, or too large: the placeholder.
        return {};
    }
    FigureState::Decoded decoded;
    decoded.image = decodeLimitedImage(
        bytes, {ReadingFigureImageLoader::maximumSourcePixels, box, maximumResultPixels}, &decoded.source);
    return decoded;
}

QCoro::Task<QImage> readyFigureImage(QImage image)
{
    co_return image;
}

QCoro::Task<QImage> decodeFigureInTurn(std::shared_ptr<FigureState> state, QString assetPath, QSize box,
                                       QPointer<QObject> requester)
{
    if (!requester) {
        co_return QImage();
    }
    // An earlier turn may have decoded it meanwhile.
    FigureState::Decoded kept = state->images.value(assetPath);
    if (!kept.image.isNull() && coversFigureBox(kept, box)) {
        co_return kept.image;
    }
    // A larger decode replaces the smaller one, so what that one holds counts as room.
    const qint64 room =
        state->budgetBytes - state->usedBytes + (kept.image.isNull() ? 0 : figureBytes(kept.image.size()));
    FileOperations *operations = state->operations;
    QCoro::Task<FigureState::Decoded> decoding =
        onWorker([operations, assetPath, box, pixels = std::max<qint64>(room, 0) / 4] {
            return decodeFigureFile(operations, assetPath, box, pixels);
        });
    FigureState::Decoded decoded = co_await std::move(decoding);
    if (decoded.image.isNull()) {
        co_return kept.image;
    }
    state->usedBytes +=
        figureBytes(decoded.image.size()) - (kept.image.isNull() ? 0 : figureBytes(kept.image.size()));
    state->images.insert(assetPath, decoded);
    co_return decoded.image;
}

/// One queued decode; the queue keeps it alive until its task is done.
struct QueuedFigureDecode {
    std::shared_ptr<FigureState> state;
    QString assetPath;
    QSize box;
    QPointer<QObject> requester;

    QCoro::Task<QImage> operator()() const { return decodeFigureInTurn(state, assetPath, box, requester); }
};

} // namespace

ReadingFigureImageLoader::ReadingFigureImageLoader(qint64 budgetBytes)
    : ReadingFigureImageLoader(budgetBytes, systemFileOperations())
{
}

ReadingFigureImageLoader::ReadingFigureImageLoader(qint64 budgetBytes, FileOperations &operations)
    : _state(std::make_shared<State>(State{budgetBytes, &operations, 0, {}, {}}))
{
}

ReadingFigureImageLoader::~ReadingFigureImageLoader() = default;

QCoro::Task<QImage> ReadingFigureImageLoader::load(QString assetPath, QSize size, QPointer<QObject> requester)
{
    if (size.isEmpty()) {
        return readyFigureImage(QImage());
    }
    const auto found = _state->images.constFind(assetPath);
    if (found != _state->images.cend() && coversFigureBox(*found, size)) {
        return readyFigureImage(found->image);
    }
    // Named first: GCC 12 destroys an aggregate temporary inside a call that makes a task twice.
    QueuedFigureDecode queued{_state, std::move(assetPath), size, std::move(requester)};
    return _state->queue.enqueue(std::move(queued));
}

qint64 ReadingFigureImageLoader::usedBytes() const
{
    return _state->usedBytes;
}

qint64 ReadingFigureImageLoader::budgetBytes() const
{
    return _state->budgetBytes;
}

} // namespace lunveris
