#pragma once

#include "reading/canonical_reading_anchor.h"

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;

/// The seven canonical anchor fields as a record that carries an anchor keeps them: each optional, so that
/// a record read from a file keeps what it had. Reading ribbons and study markers derive from it.
struct CanonicalAnchorFields {
    std::optional<QString> workId;
    std::optional<QString> passageId;
    std::optional<QString> sentenceId;
    std::optional<QString> realizationId;
    std::optional<qint64> relativeOffsetWithinRealization;
    std::optional<QString> publicationVersion;
    std::optional<QString> publicationContentHash;

    /// The fields of an anchor, or all seven empty for none.
    static CanonicalAnchorFields from(const std::optional<CanonicalReadingAnchor> &anchor);

    /// Whether the fields form an anchor: the work, passage, realisation, version and hash present and not
    /// empty and the relative offset present and >= 0. The sentence is not examined.
    bool hasCanonicalAnchor() const;

    /// Appends the seven members to a host's object when hasCanonicalAnchor() holds, none otherwise. A
    /// present but empty sentence id is written as it is, so such a host writes the members but yields
    /// no anchor when read back.
    void appendCanonicalAnchorMembersTo(JsonObject &object) const;

    friend bool operator==(const CanonicalAnchorFields &, const CanonicalAnchorFields &) = default;
};

} // namespace lunveris
