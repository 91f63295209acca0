/*
 * Reads one language version of a chapter and its text blocks, and converts offsets between the
 * raw text and the text without its legacy cover block. fromJson removes the cover block whose
 * length legacyCoverBlockLength reports and keeps that length. It then reads figures and blocks,
 * and checkTextBlocks checks every block against the reduced text. rawOffsetFor and
 * contentOffsetForRaw add and subtract the kept length.
 */
#include "publications/publication_chapter_content.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "publications/legacy_cover_block.h"
#include "publications/publication_json_fields.h"

namespace lunveris {

namespace {

// Blocks may leave gaps but never overlap or go backwards, and each must repeat its part of the text
// exactly. The end is compared before it is computed, so no offset can overflow.
void checkTextBlocks(const QList<PublicationTextBlock> &blocks, QStringView text)
{
    // Starting at -1 lets the first block begin at 0. With text "abcdef", a block "cd" at 2 ends
    // at 4; a next block at 4 passes, one at 3 overlaps and fails.
    qint64 previousEnd = -1;
    for (const PublicationTextBlock &block : blocks) {
        const qint64 offset = block.contentOffset;
        const qint64 length = block.text.size();
        // Comparing offset with size minus length avoids computing offset plus length; a block
        // longer than the text makes the right side negative, so it fails.
        if (offset < 0 || offset < previousEnd || offset > text.size() - length ||
            text.mid(offset, length) != block.text) {
            throw FormatError(QStringLiteral("Invalid publication text block."));
        }
        previousEnd = offset + length;
    }
}

} // namespace

PublicationTextBlock PublicationTextBlock::fromJson(const JsonObject &object)
{
    PublicationTextBlock block;
    const JsonValue *level = object.value(QLatin1StringView("heading_level"));
    if (level != nullptr && !level->isNull()) {
        // An absent or null level means no heading; 0, 10 or a non-integer fail.
        if (!level->isInteger() || level->toInteger() < 1 || level->toInteger() > 9) {
            throw FormatError(QStringLiteral("Invalid publication heading level."));
        }
        block.headingLevel = static_cast<int>(level->toInteger());
    }
    block.contentOffset = publication_json::requiredInteger(object, QLatin1StringView("content_offset"));
    block.text = publication_json::requiredText(object, QLatin1StringView("text"));
    return block;
}

PublicationChapterContent PublicationChapterContent::fromJson(const JsonObject &object,
                                                              const QString &packageFolder)
{
    using namespace publication_json;

    PublicationChapterContent content;
    const QString raw = requiredText(object, QLatin1StringView("content"));
    content._coverBlockLength = legacyCoverBlockLength(raw);
    // The text is sliced only when a cover block was found; a 12-unit cover on a 100-unit raw text
    // leaves 88 units.
    content._content = content._coverBlockLength == 0 ? raw : raw.sliced(content._coverBlockLength);
    content._languageCode = requiredText(object, QLatin1StringView("language_code"));
    content._title = requiredText(object, QLatin1StringView("title"));

    const JsonArray &figures = optionalList(object, QLatin1StringView("figures"));
    content._figures.reserve(figures.size());
    for (const JsonValue &figure : figures) {
        content._figures.append(PublicationFigurePlacement::fromJson(elementObject(figure), packageFolder));
    }

    const JsonArray &blocks = optionalList(object, QLatin1StringView("blocks"));
    content._blocks.reserve(blocks.size());
    for (const JsonValue &block : blocks) {
        content._blocks.append(PublicationTextBlock::fromJson(elementObject(block)));
    }
    // Blocks are checked against the reduced text, so their offsets are reduced-text offsets.
    checkTextBlocks(content._blocks, content._content);
    return content;
}

std::optional<qint64> PublicationChapterContent::rawOffsetFor(qint64 contentOffset) const
{
    // The end position is allowed. With a 12-unit cover and 88 units of text, 0 maps to 12, 88 to
    // 100, and 89 to nothing.
    if (contentOffset < 0 || contentOffset > _content.size()) {
        return std::nullopt;
    }
    return contentOffset + _coverBlockLength;
}

std::optional<qint64> PublicationChapterContent::contentOffsetForRaw(qint64 rawOffset) const
{
    // With a 12-unit cover, raw 5 lies inside the removed block and gives nothing, raw 12 gives 0,
    // and raw 100 gives 88.
    if (rawOffset < _coverBlockLength || rawOffset - _coverBlockLength > _content.size()) {
        return std::nullopt;
    }
    return rawOffset - _coverBlockLength;
}

} // namespace lunveris
