/*
 * Normalises hashes and versions so comparisons ignore surrounding whitespace, and hash letter
 * case too: " AB12 " becomes "ab12". The member forms apply the static ones to the record's own
 * fields.
 */
#include "publications/publication_model.h"

#include "platform/text.h"

namespace lunveris {

std::optional<QString> PublicationModel::normalizedFileHash() const
{
    if (!fileHash) {
        return std::nullopt;
    }
    return normalizeFileHash(*fileHash);
}

QString PublicationModel::normalizedVersion() const
{
    return normalizeVersion(version);
}

QString PublicationModel::normalizeFileHash(QStringView fileHash)
{
    return trimText(fileHash).toString().toLower();
}

QString PublicationModel::normalizeVersion(QStringView version)
{
    return trimText(version).toString();
}

} // namespace lunveris
