#pragma once

#include <QString>

#include <optional>

namespace lunveris {

class JsonObject;

/// Where a reading position lies in the canonical structure of its work, pinned to the exact package it
/// was taken in: the passage (and, where it can be told, the sentence) that contains it, the passage
/// realisation in the publication's language and the offset inside it.
///
/// An immutable value without equality of its own. Its seven members are written flat into the object of
/// the record that carries it, or nested as an object of exactly these members.
struct CanonicalReadingAnchor {
    QString workId;
    QString passageId;
    /// The canonical sentence of the passage that contains the position, when exactly one does.
    std::optional<QString> sentenceId;
    QString realizationId;
    /// The position minus the realisation's start, in UTF-16 code units; >= 0.
    qint64 relativeOffsetWithinRealization = 0;
    /// The catalog version of the package the anchor was taken in.
    QString publicationVersion;
    /// The catalog file hash of that package.
    QString publicationContentHash;

    /// Reads the seven members of object (other members are ignored, so a host's object reads as its
    /// anchor too); nothing unless they form an anchor. Never fails.
    static std::optional<CanonicalReadingAnchor> fromJson(const JsonObject &object);

    /// Appends the seven members to object in their order, "sentence_id" as null when there is none.
    void appendMembersTo(JsonObject &object) const;
    /// An object holding exactly the seven members.
    JsonObject toJson() const;
};

} // namespace lunveris
