#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace lunveris {

/// Where the reader reaches its vendor's services: the host and port set for the build.
struct ReaderVendorEndpoint {
    /// A lower-case host name.
    QString host;
    /// 443 for the vendor's servers; another port only for a local vendor server.
    int port = 443;
};

/// The vendor endpoint compiled in from the build settings LUNVERIS_VENDOR_HOST and
/// LUNVERIS_VENDOR_PORT; every check of a vendor address takes it from here.
ReaderVendorEndpoint readerVendorEndpoint();

/// The https address of path (absolute, already percent-encoded where needed) on the endpoint: its
/// host, and its port unless that is 443, so that the address of a vendor server has no port.
QUrl readerVendorUrl(const ReaderVendorEndpoint &endpoint, QStringView path);

} // namespace lunveris
