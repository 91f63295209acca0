#pragma once

#include "package-tools/package_builder.h"
#include "platform/json_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lunveris::demo {

class DemoPublisher;
class DemoVendorData;
struct DemoEdition;
struct DemoWork;

/// The signed package of one demo edition at its current version.
struct DemoPackage {
    QString workId;
    QString publicationId;
    QString languageCode;
    QString version;
    QByteArray archive;
    /// Lowercase hexadecimal SHA-256 of archive.
    QString sha256;
};

/// The packages of every demo edition that is offered (everything but "comingSoon"), in catalog order.
///
/// Each is built by the test package builder, signed with the publisher's key, the first time it is
/// needed and kept in the data folder's "packages" folder under its publication id and version, so
/// that every later start serves the same bytes: a reader that installed one finds its file hash in
/// the catalog again. Delete the data folder after changing a demo text without its version.
QList<DemoPackage> prepareDemoPackages(const DemoVendorData &data, const DemoPublisher &publisher);

/// The packages of the offered editions' updates (DemoEdition::update), which the newer catalog
/// publishes; built and kept like the others.
QList<DemoPackage> prepareDemoUpdatePackages(const DemoVendorData &data, const DemoPublisher &publisher);

/// What the package of an edition holds: its publication.json, cover and figures, signed as the
/// edition's own publication.
test::PackageDescription demoPackageDescription(const DemoWork &work, const DemoEdition &edition);

/// The publication.json of an edition: its chapters as text blocks, a figure in the first chapter and
/// a version-2 content identity whose canonical ids (one passage and one sentence per paragraph) are
/// the same in every language of the work.
JsonObject demoPublicationDocument(const DemoWork &work, const DemoEdition &edition);

} // namespace lunveris::demo
