#pragma once

#include "updates/reader_vendor_endpoint.h"

#include <QCoroTask>
#include <QUrl>

namespace lunveris {

class HttpClient;
class HttpResponse;
struct HttpTimeouts;

/// Fetches an update address over HTTPS pinned to the vendor endpoint, following at most three
/// redirects itself and checking every address before it is requested.
///
/// Each request has the time-outs given. The result is the first response that is not a redirect (301, 302,
/// 303, 307, 308), whatever its status. StateErrors: "Unapproved update origin." for an address that is not
/// https on the endpoint's host and port, "Invalid update redirect." for a redirect without one usable
/// location, "Too many update redirects." when the fourth response redirects again. client must outlive the
/// task.
QCoro::Task<HttpResponse> fetchTrustedReaderUpdate(HttpClient &client, QUrl url,
                                                   ReaderVendorEndpoint endpoint, HttpTimeouts timeouts);

} // namespace lunveris
