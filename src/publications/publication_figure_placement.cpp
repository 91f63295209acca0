/*
 * Reads one figure placement from a publication JSON object and refuses anything out of rule
 * through failFormat. The asset name must be "figures/", 64 lower-case hex digits and an image
 * extension. The digest, lower-cased, must appear in that name. The offset must not be negative
 * and both sizes must be positive. The asset is then resolved against the package folder and must
 * stay inside it.
 */
#include "publications/publication_figure_placement.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_value.h"
#include "publications/publication_json_fields.h"

#include <QDir>

namespace lunveris {

namespace {

// A SHA-256 digest is 256 bits, written as 64 hex digits of four bits each.
constexpr qsizetype sha256HexLength = 64;

// The digest lower-cased by ASCII rules only: whatever else the text holds can never make it a digest,
// and a Unicode lower-casing could change its length.
QString asciiLowerCase(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return lowered;
}

} // namespace

bool isPublicationFigureAssetPath(QStringView text)
{
    static constexpr QStringView folder = u"figures/";
    // The shortest possible name is 8 + 64 + 1 = 73 units, which keeps both mid() calls in range.
    // "figures/<64 digits>.png" has 76 units and passes this check.
    if (!text.startsWith(folder) || text.size() < folder.size() + sha256HexLength + 1) {
        return false;
    }
    if (!isLowerHexSha256(text.mid(folder.size(), sha256HexLength))) {
        return false;
    }
    // Everything after the digest must equal one of the four extensions exactly. A name ending
    // ".png.bak" or ".PNG" is refused.
    const QStringView extension = text.mid(folder.size() + sha256HexLength);
    return extension == u".png" || extension == u".jpg" || extension == u".jpeg" || extension == u".webp";
}

PublicationFigurePlacement PublicationFigurePlacement::fromJson(const JsonObject &object,
                                                                const QString &packageFolder)
{
    using namespace publication_json;

    PublicationFigurePlacement figure;
    const QString assetName = requiredText(object, QLatin1StringView("asset_path"));
    if (!isPublicationFigureAssetPath(assetName)) {
        failFormat("Unsafe publication figure asset path.");
    }
    // The digest is lowered first, so an upper-case digest in the JSON still matches the
    // lower-case digest the name must hold. The contains test ties the hash to the file named.
    figure.sha256 = asciiLowerCase(requiredText(object, QLatin1StringView("sha256")));
    if (!isLowerHexSha256(figure.sha256) || !assetName.contains(figure.sha256)) {
        failFormat("Invalid publication figure content hash.");
    }
    figure.contentOffset = requiredInteger(object, QLatin1StringView("content_offset"));
    if (figure.contentOffset < 0) {
        failFormat("Invalid publication figure position.");
    }
    figure.widthPoints = requiredNumber(object, QLatin1StringView("width_points"));
    // Written as a negation so that a NaN, which compares false, is refused along with zero and
    // negative widths.
    if (!(figure.widthPoints > 0)) {
        failFormat("Invalid publication figure dimensions.");
    }
    figure.heightPoints = requiredNumber(object, QLatin1StringView("height_points"));
    if (!(figure.heightPoints > 0)) {
        failFormat("Invalid publication figure dimensions.");
    }
    figure.figureId = requiredText(object, QLatin1StringView("figure_id"));
    figure.stableId = requiredText(object, QLatin1StringView("stable_id"));

    // The name pattern already keeps the path inside the folder; the containment check is the rule that
    // must hold whatever the pattern lets through.
    const QString folder = QDir::cleanPath(QDir(packageFolder).absolutePath());
    // The path is cleaned before the containment test, so "." and ".." segments cannot hide where
    // it really points.
    const QString resolved = QDir::toNativeSeparators(QDir::cleanPath(joinPath(folder, assetName)));
    if (!isPathInsideRoot(folder, resolved)) {
        failFormat("Publication figure escapes its package.");
    }
    figure.assetPath = resolved;

    // Empty strings come back as nothing, so an empty caption, alternative text or title is not
    // stored.
    figure.caption = optionalText(object, QLatin1StringView("caption"));
    figure.alternativeText = optionalText(object, QLatin1StringView("alternative_text"));
    figure.title = optionalText(object, QLatin1StringView("title"));
    return figure;
}

} // namespace lunveris
