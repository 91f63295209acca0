#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace lunveris {

class AssetReader;
class Publication;

/// The cover image of a publication in a language: the application asset the publication names for
/// that language, else the cover file of its package, scaled down to fit a box as wide as the view and
/// at most 260 high, centred. Without either the view takes no space; an image that cannot be read or
/// decoded within the size limits shows the book cover placeholder instead.
class PublicationCover : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxHeight = 260;
    /// Files and assets larger than this are not read.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;
    /// Images with more pixels than this are not decoded (about 64 MiB at 32 bits a pixel).
    static constexpr qint64 maximumPixels = 4096 * 4096;

    /// Without assets, the application's compiled-in assets; they must outlive the view.
    PublicationCover(const Publication &publication, const std::optional<QString> &selectedLanguageCode,
                     const AssetReader *assets = nullptr, QWidget *parent = nullptr);

    /// Where the image came from.
    enum class Source { none, asset, file };
    Source source() const { return _source; }
    /// The decoded image; null without one, or when it could not be decoded.
    const QImage &image() const { return _image; }
    /// Whether the placeholder stands in for an image that could not be read.
    bool showsPlaceholder() const { return _placeholder != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Source _source = Source::none;
    QImage _image;
    QWidget *_placeholder = nullptr;
};

} // namespace lunveris
