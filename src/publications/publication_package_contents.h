#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace lunveris {

/// The entries of one package archive: each entry's content and SHA-256 digest by name, and the names
/// in archive order. Digests are taken once, when an entry is added, because the signed manifest and
/// the integrity list both compare them and a package may hold hundreds of megabytes.
class PublicationPackageContents {
public:
    /// Adds an entry after the others, unless its name is already present (then nothing changes and
    /// the result is false).
    bool append(QString name, QByteArray content);

    /// The contents of entries, in that order, as if appended one by one; a StateError for a name given
    /// twice. Large packages are hashed on several workers at once: their digests take most of a
    /// validation. An entry whose bytes equal those of the entry of the same name in known takes that
    /// entry's digest instead of being hashed again: comparing costs a fraction of hashing.
    static QCoro::Task<PublicationPackageContents>
    ofEntries(QList<std::pair<QString, QByteArray>> entries,
              std::shared_ptr<const PublicationPackageContents> known = nullptr);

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
