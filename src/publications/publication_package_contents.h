#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace lunveris {

/// The entries of one package archive: each entry's content and SHA-256 digest by name, and the names
/// in archive order. Digests are taken once, when an entry is added, because the signed manifest and
/// the integrity list both compare them and a package may hold hundreds of megabytes.
class PublicationPackageContents {
public:
    /// Adds an entry after the others, unless its name is already present (then nothing changes and
    /// the result is false).
    bool append(QString name, QByteArray content);

    const QStringList &namesInArchiveOrder() const { return _names; }
    bool contains(const QString &name) const { return _entries.contains(name); }
    /// The content of an entry, or nullptr when there is none of that name.
    const QByteArray *content(const QString &name) const;
    /// The lowercase hexadecimal SHA-256 of an entry's content, or nullptr when there is none.
    const QString *sha256Hex(const QString &name) const;

private:
    struct Entry {
        QByteArray content;
        QString sha256Hex;
    };

    QStringList _names;
    QHash<QString, Entry> _entries;
};

} // namespace lunveris
