#include "publications/publication_model.h"

#include "platform/text.h"

namespace lunveris {

std::optional<QString> PublicationModel::normalizedFileHash() const
{
    if (!fileHash) {
        return std::nullopt;
    }
    return trimText(*fileHash).toString().toLower();
}

QString PublicationModel::normalizedVersion() const
{
    return trimText(version).toString();
}

} // namespace lunveris
