/*
 * Reads and writes one saved reading ribbon as a JSON object. fromJson checks every required
 * member before it builds the ribbon, clamps the offset and the fraction, and then lets
 * CanonicalReadingAnchor::fromJson read the anchor members from the same object. toJson writes the
 * ribbon's own members and leaves the anchor members to appendCanonicalAnchorMembersTo.
 */
#include "reading/reading_ribbon.h"

#include "platform/json_value.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

bool isNonEmptyString(const JsonValue *value)
{
    return value != nullptr && value->isString() && !value->toString().isEmpty();
}

/// A JSON integer clamped into 0..2^31; one beyond int64 counts by its sign.
std::optional<qint64> clampedOffset(const JsonValue *value)
{
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->isInteger()) {
        return std::clamp<qint64>(value->toInteger(), 0, ReadingRibbon::maximumCharacterOffset);
    }
    if (value->isOutOfRangeInteger()) {
        // A token beyond int64 is clamped by its sign: a negative one gives 0, any other gives
        // 2^31.
        return value->integerToken().startsWith('-') ? 0 : ReadingRibbon::maximumCharacterOffset;
    }
    return std::nullopt;
}

} // namespace

std::optional<ReadingRibbon> ReadingRibbon::fromJson(const QString &key, const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    const JsonValue *language = object.value(u"selected_language");
    const JsonValue *chapter = object.value(u"chapter_id");
    const JsonValue *excerpt = object.value(u"content_anchor");
    const JsonValue *fraction = object.value(u"scroll_fraction");
    const std::optional<qint64> offset = clampedOffset(object.value(u"character_offset"));
    // A missing or null content_anchor is allowed and leaves the excerpt empty. Any other type
    // rejects the whole ribbon, as does a missing or non-numeric scroll_fraction or a non-integer
    // offset.
    if (!isNonEmptyString(language) || !isNonEmptyString(chapter) || !offset || fraction == nullptr ||
        !fraction->isNumber() || (excerpt != nullptr && !excerpt->isNull() && !excerpt->isString())) {
        return std::nullopt;
    }
    ReadingRibbon ribbon;
    ribbon.key = key;
    ribbon.selectedLanguage = language->toString();
    ribbon.chapterId = chapter->toString();
    if (excerpt != nullptr && excerpt->isString()) {
        ribbon.contentAnchor = excerpt->toString();
    }
    ribbon.characterOffset = *offset;
    // For example, a fraction of 1.7 is kept as 1 and -0.2 as 0.
    ribbon.scrollFraction = std::clamp(fraction->toDouble(), 0.0, 1.0);
    return ribbon.withCanonicalAnchor(CanonicalReadingAnchor::fromJson(object));
}

JsonObject ReadingRibbon::toJson() const
{
    JsonObject object{{u"selected_language"_s, selectedLanguage},
                      {u"chapter_id"_s, chapterId},
                      {u"content_anchor"_s, contentAnchor ? JsonValue(*contentAnchor) : JsonValue()},
                      {u"character_offset"_s, characterOffset},
                      {u"scroll_fraction"_s, scrollFraction}};
    appendCanonicalAnchorMembersTo(object);
    return object;
}

ReadingRibbon ReadingRibbon::withCanonicalAnchor(const std::optional<CanonicalReadingAnchor> &anchor) const
{
    ReadingRibbon copy = *this;
    // Assigning through the base reference overwrites only the inherited anchor fields and leaves
    // the ribbon's own members as copied.
    static_cast<CanonicalAnchorFields &>(copy) = CanonicalAnchorFields::from(anchor);
    return copy;
}

} // namespace lunveris
