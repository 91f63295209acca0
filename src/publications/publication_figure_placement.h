#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

class JsonObject;

/// One figure image placed at an offset of a chapter text.
struct PublicationFigurePlacement {
    QString figureId;
    /// Unique among the figures of one chapter content; names the figure's views.
    QString stableId;
    /// Offset into the chapter text without its legacy cover block, in UTF-16 code units.
    qint64 contentOffset = 0;
    /// Absolute path of the image file inside the package folder.
    QString assetPath;
    /// Lower-case hexadecimal SHA-256 of the image file.
    QString sha256;
    double widthPoints = 0;
    double heightPoints = 0;
    std::optional<QString> caption;
    std::optional<QString> alternativeText;
    std::optional<QString> title;

    /// Reads one figure object strictly, resolving its asset path against packageFolder; the file itself
    /// is checked by the loader. Throws FormatError.
    static PublicationFigurePlacement fromJson(const JsonObject &object, const QString &packageFolder);
};

/// Whether text is a figure asset name, "figures/" with 64 lower-case hexadecimal digits and ".png",
/// ".jpg", ".jpeg" or ".webp"; the names a package may carry figures under.
bool isPublicationFigureAssetPath(QStringView text);

} // namespace lunveris
