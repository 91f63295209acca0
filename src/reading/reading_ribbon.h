#pragma once

#include "reading/canonical_anchor_fields.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;
class JsonValue;

/// The saved reading position of one book in one language, an immutable value; the seven inherited
/// fields hold its canonical anchor, when it has one.
struct ReadingRibbon : CanonicalAnchorFields {
    /// The state book id; in the file it is the member name under which the ribbon stands.
    QString key;
    /// The language the book was read in; non-empty.
    QString selectedLanguage;
    QString chapterId;
    /// A short excerpt of the chapter text at the position, to find the place again when offsets no
    /// longer fit.
    std::optional<QString> contentAnchor;
    /// The position in the chapter text without its legacy cover block, in UTF-16 code units.
    qint64 characterOffset = 0;
    /// The scroll position of the chapter page, 0 to 1.
    double scrollFraction = 0;

    /// The offset a ribbon read from a file is clamped to at most (2^31).
    static constexpr qint64 maximumCharacterOffset = qint64(1) << 31;

    /// Reads a ribbon object standing under key; nothing when it is not one. The offset is clamped into
    /// 0..2^31 and the fraction into 0..1; anchor members that form no anchor leave it unanchored.
    static std::optional<ReadingRibbon> fromJson(const QString &key, const JsonValue &value);

    /// The ribbon object: its own members in order, then the seven anchor members when it has an anchor.
    JsonObject toJson() const;

    /// A copy with the anchor fields of anchor, or all seven empty when there is none.
    ReadingRibbon withCanonicalAnchor(const std::optional<CanonicalReadingAnchor> &anchor) const;

    friend bool operator==(const ReadingRibbon &, const ReadingRibbon &) = default;
};

} // namespace lunveris
