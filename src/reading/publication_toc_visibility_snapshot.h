#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace lunveris {

/// Whether the chapter reader shows the table of contents, per state book id; an immutable value in the
/// order of the file, new ids appended.
class PublicationTocVisibilitySnapshot {
public:
    /// (id, visible) in order.
    const QList<std::pair<QString, bool>> &workVisibility() const { return _workVisibility; }

    /// The stored flag, or false when the id has none.
    bool isVisible(QStringView id) const;
    /// The stored flag, or nothing.
    std::optional<bool> storedValue(QStringView id) const;

    /// A copy with id set to visible, in its place or appended.
    PublicationTocVisibilitySnapshot with(const QString &id, bool visible) const;
    /// A copy without the ids in ids.
    PublicationTocVisibilitySnapshot without(const QSet<QString> &ids) const;

    /// The document of "publication_toc_visibility.json".
    QByteArray toFileText() const;
    /// Reads a document; empty unless it is an object with "schema_version" 1 and a "work_visibility"
    /// object, whose members with a non-empty name and a boolean value are taken.
    static PublicationTocVisibilitySnapshot fromFileText(const QByteArray &text);

    friend bool operator==(const PublicationTocVisibilitySnapshot &,
                           const PublicationTocVisibilitySnapshot &) = default;

private:
    QList<std::pair<QString, bool>> _workVisibility;
};

} // namespace lunveris
