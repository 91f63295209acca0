#include "publications/publication_package_contents.h"

#include "platform/hex.h"
#include "platform/sha256_hasher.h"

namespace lunveris {

bool PublicationPackageContents::append(QString name, QByteArray content)
{
    if (_entries.contains(name)) {
        return false;
    }
    QString digest = encodeLowerHex(sha256(content));
    _entries.insert(name, Entry{std::move(content), std::move(digest)});
    _names.append(std::move(name));
    return true;
}

const QByteArray *PublicationPackageContents::content(const QString &name) const
{
    const auto found = _entries.constFind(name);
    return found == _entries.constEnd() ? nullptr : &found->content;
}

const QString *PublicationPackageContents::sha256Hex(const QString &name) const
{
    const auto found = _entries.constFind(name);
    return found == _entries.constEnd() ? nullptr : &found->sha256Hex;
}

} // namespace lunveris
