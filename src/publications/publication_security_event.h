#pragma once

#include <QString>

namespace lunveris {

/// One quarantined item of the installed library whose reading state has not been cleaned yet: the
/// removed item's name in the library, lower-cased (a book id, for catalog installations the
/// publication id), and the absolute path of its evidence file. An immutable record.
struct PublicationSecurityEvent {
    QString publicationId;
    QString evidencePath;

    friend bool operator==(const PublicationSecurityEvent &, const PublicationSecurityEvent &) = default;
};

} // namespace lunveris
