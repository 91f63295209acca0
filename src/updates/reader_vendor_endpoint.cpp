#include "updates/reader_vendor_endpoint.h"

// The build passes both settings to this file alone, so changing them recompiles one file.
#if !defined(LUNVERIS_VENDOR_HOST) || !defined(LUNVERIS_VENDOR_PORT)
#error "LUNVERIS_VENDOR_HOST and LUNVERIS_VENDOR_PORT come from the build settings"
#endif

namespace lunveris {

ReaderVendorEndpoint readerVendorEndpoint()
{
    return ReaderVendorEndpoint{QStringLiteral(LUNVERIS_VENDOR_HOST), LUNVERIS_VENDOR_PORT};
}

QUrl readerVendorUrl(const ReaderVendorEndpoint &endpoint, QStringView path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(endpoint.host);
    if (endpoint.port != 443) {
        url.setPort(endpoint.port);
    }
    url.setPath(path.toString());
    return url;
}

} // namespace lunveris
