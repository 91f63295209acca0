#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

namespace lunveris {

class FileOperations;

/// Reads and decodes the figure images of one chapter on the worker, one image at a time, each scaled
/// down to the size it is shown at, and keeps them within one budget of decoded pixels.
///
/// A figure file is read through the file layer from the folder that holds its package folder, so that
/// neither the package folder nor its "figures" folder nor the file may be a link, and a pipe or device
/// put in its place is refused without waiting. The images decoded stay with the loader (views share
/// them), so a chapter rebuilt on the same loader decodes nothing again; the budget is given back when
/// the loader and the views it served are gone.
class ReadingFigureImageLoader {
public:
    /// The largest image decoded, in pixels of its file.
    static constexpr qint64 maximumSourcePixels = 40'000'000;
    /// Figure files larger than their largest decoded form are not read.
    static constexpr qint64 maximumFileBytes = maximumSourcePixels * 4;
    /// What the images of one chapter may hold together, at four bytes a decoded pixel.
    static constexpr qint64 defaultBudgetBytes = qint64(256) * 1024 * 1024;

    /// operations must outlive the loader and every decode it started; they are called on the worker.
    explicit ReadingFigureImageLoader(qint64 budgetBytes = defaultBudgetBytes);
    ReadingFigureImageLoader(qint64 budgetBytes, FileOperations &operations);
    ~ReadingFigureImageLoader();
    ReadingFigureImageLoader(const ReadingFigureImageLoader &) = delete;
    ReadingFigureImageLoader &operator=(const ReadingFigureImageLoader &) = delete;

    /// The image of the figure file at assetPath, scaled down to fit size in device pixels. A null image
    /// when the file cannot be read as a regular file inside its package or decoded within the limits,
    /// or when the chapter's budget has no room left for it. An image decoded before that covers size is
    /// given at once; one that is smaller is kept when a larger one no longer fits. A request whose
    /// requester is gone by the time its turn comes is dropped unread.
    QCoro::Task<QImage> load(QString assetPath, QSize size, QPointer<QObject> requester);

    /// Decoded pixels held, at four bytes each.
    qint64 usedBytes() const;
    qint64 budgetBytes() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace lunveris
