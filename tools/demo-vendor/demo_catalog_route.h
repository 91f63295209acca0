#pragma once

#include "demo_works.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace lunveris::demo {

class DemoVendorServer;

/// Where a demo publication's package can be fetched, for the catalog's download members.
struct DemoCatalogPackage {
    /// A reference resolved against the catalog's address, e.g. "/downloads/publications/x.lunverisbook".
    QString downloadUrl;
    /// Lowercase hexadecimal SHA-256 of the package file.
    QString fileHash;
    qint64 fileSize = 0;
};

/// Which of the vendor's catalog documents.
enum class DemoCatalogEdition {
    current, ///< every demo edition at its version
    older,   ///< generated earlier, every edition at its previous version: a downgrade of current
    newer,   ///< generated later, the editions with an update at its version, the others as in current
};

/// The version edition has in the document which.
QString demoEditionVersion(const DemoEdition &edition, DemoCatalogEdition which);

/// The key of download members meant for one version of a publication only.
QString demoCatalogPackageKey(const QString &publicationId, const QString &version);

/// The catalog document of the demo works (compact JSON). Publications carry the download members that
/// packages holds for their version in the document (demoCatalogPackageKey), else those it holds under
/// their publication id, whatever the version; the others have none.
QByteArray demoCatalogDocument(DemoCatalogEdition edition,
                               const QHash<QString, DemoCatalogPackage> &packages = {});

/// Serves the catalog document "/data/publication-catalog.v1.json" of the demo works on a demo vendor
/// server, with switches that make it misbehave. Copies share one route; switches may be flipped from
/// the test's thread while the server answers.
class DemoCatalogRoute {
public:
    static constexpr const char *path = "/data/publication-catalog.v1.json";

    /// How the route answers.
    enum class Behaviour {
        current,         ///< the current document
        older,           ///< the older document, which lowers every version
        newer,           ///< the newer document, which raises the versions of the updated editions
        stallBeforeHead, ///< no answer at all until the server stops
        stallInBody,     ///< the head and half the current document, then nothing until the server stops
        truncatedBody,   ///< the full length announced, half the current document sent, then the connection
                         ///< closed
        invalidUtf8,     ///< the current document with one byte that is no UTF-8
        serverError,     ///< status 500
    };

    /// Registers the route on server, answering with the current document.
    explicit DemoCatalogRoute(DemoVendorServer &server);

    void setBehaviour(Behaviour behaviour);
    Behaviour behaviour() const;

    /// Keeps what the route has published in file, as a vendor that never takes a release back: once the
    /// newer document has been served (Behaviour::newer), file records it, and from then on, also in a
    /// later process that keeps its record in the same file, the route answers Behaviour::current with
    /// the newer document. A missing or unreadable file records nothing.
    void keepPublishedIn(const QString &file);
    /// Whether the newer document is published for good (see keepPublishedIn).
    bool newerPublished() const;

    /// Adds the download members of publicationId to every document, or, with a version, to the
    /// documents that list it at that version (where they win over those for every version).
    void setPackage(const QString &publicationId, DemoCatalogPackage package,
                    const std::optional<QString> &version = std::nullopt);

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace lunveris::demo
