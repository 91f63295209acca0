/*
 * Implements the table-of-contents visibility value: lookups by id, copy-on-change edits, and
 * conversion to and from the JSON file text. Entries are a list of (id, flag) pairs searched one
 * by one, which keeps the file's order and the order of later appends.
 */
#include "reading/publication_toc_visibility_snapshot.h"

#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "reading/reading_state_file.h"

using namespace Qt::StringLiterals;

namespace lunveris {

bool PublicationTocVisibilitySnapshot::isVisible(QStringView id) const
{
    // An id with no entry reads as hidden.
    return storedValue(id).value_or(false);
}

std::optional<bool> PublicationTocVisibilitySnapshot::storedValue(QStringView id) const
{
    // A linear scan that returns the first pair whose id matches.
    for (const auto &[key, visible] : _workVisibility) {
        if (key == id) {
            return visible;
        }
    }
    return std::nullopt;
}

PublicationTocVisibilitySnapshot PublicationTocVisibilitySnapshot::with(const QString &id, bool visible) const
{
    PublicationTocVisibilitySnapshot copy = *this;
    // A known id is updated where it stands. Example: [(a,true)].with(b,false) gives
    // [(a,true),(b,false)], and .with(a,false) gives [(a,false)].
    for (auto &[key, value] : copy._workVisibility) {
        if (key == id) {
            value = visible;
            return copy;
        }
    }
    copy._workVisibility.append({id, visible});
    return copy;
}

PublicationTocVisibilitySnapshot PublicationTocVisibilitySnapshot::without(const QSet<QString> &ids) const
{
    PublicationTocVisibilitySnapshot copy = *this;
    // Drops every entry whose id is in ids; ids without an entry change nothing.
    copy._workVisibility.removeIf([&ids](const auto &entry) { return ids.contains(entry.first); });
    return copy;
}

QByteArray PublicationTocVisibilitySnapshot::toFileText() const
{
    JsonObject visibility;
    for (const auto &[id, visible] : _workVisibility) {
        visibility.insert(id, visible);
    }
    // The version written is 1, the only version fromFileText accepts.
    return writeJson(JsonObject{{u"schema_version"_s, 1}, {u"work_visibility"_s, std::move(visibility)}});
}

PublicationTocVisibilitySnapshot PublicationTocVisibilitySnapshot::fromFileText(const QByteArray &text)
{
    const auto document = decodeReadingStateDocument(text);
    // Text that is not decodable, or not an object, gives an empty snapshot instead of an error,
    // so every id then reads as hidden.
    if (!document || !document->isObject()) {
        return {};
    }
    const JsonValue *version = document->toObject().value(u"schema_version");
    const JsonValue *visibility = document->toObject().value(u"work_visibility");
    // A missing, non-integer or other schema version, or a missing or non-object
    // "work_visibility", also gives an empty snapshot.
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1 || visibility == nullptr ||
        !visibility->isObject()) {
        return {};
    }
    PublicationTocVisibilitySnapshot snapshot;
    for (const JsonMember &member : visibility->toObject()) {
        // Bad members are skipped one at a time; the valid ones around them are kept.
        if (!member.key.isEmpty() && member.value.isBool()) {
            snapshot._workVisibility.append({member.key, member.value.toBool()});
        }
    }
    return snapshot;
}

} // namespace lunveris
