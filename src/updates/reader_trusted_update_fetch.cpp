/*
 * Requests an update address with redirects handled manually, and checks each address against the
 * pinned vendor endpoint before it is sent, so a redirect cannot lead off the approved scheme,
 * host or port.
 */
#include "updates/reader_trusted_update_fetch.h"

#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "updates/reader_update_unavailable.h"

namespace lunveris {

namespace {

constexpr int maximumRequests = 4;

bool isApprovedOrigin(const QUrl &url, const ReaderVendorEndpoint &endpoint)
{
    return url.isValid() && url.scheme() == u"https" && url.host() == endpoint.host &&
           url.port(443) == endpoint.port;
}

} // namespace

QCoro::Task<HttpResponse> fetchTrustedReaderUpdate(HttpClient &client, QUrl url,
                                                   ReaderVendorEndpoint endpoint, HttpTimeouts timeouts)
{
    // Four requests allow the first one plus three redirects; if the fourth response also
    // redirects, the loop ends and the fetch fails.
    for (int request = 0; request < maximumRequests; ++request) {
        if (!isApprovedOrigin(url, endpoint)) {
            throw ReaderUpdateUnavailable(QStringLiteral("Unapproved update origin."));
        }
        HttpRequest get = HttpRequest::get(url, HttpRedirectPolicy::manual);
        get.setTimeouts(timeouts);
        QCoro::Task<HttpResponse> sending = client.send(std::move(get));
        HttpResponse response = co_await std::move(sending);
        if (!isRedirectStatus(response.status())) {
            co_return response;
        }
        const std::optional<QUrl> next = redirectLocation(response, url);
        if (!next) {
            throw ReaderUpdateUnavailable(QStringLiteral("Invalid update redirect."));
        }
        url = *next;
    }
    throw ReaderUpdateUnavailable(QStringLiteral("Too many update redirects."));
}

} // namespace lunveris
