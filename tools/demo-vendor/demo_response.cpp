/*
 * Implements the request's header lookup and the two response factories; redirect builds on
 * withBody, so a redirect also carries a short text/plain body and its Content-Type header ahead
 * of Location.
 */
#include "demo_response.h"

#include <utility>

namespace lunveris::demo {

std::optional<QByteArray> DemoRequest::header(QByteArrayView name) const
{
    // Stops at the first match, so a repeated header yields only its first value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

DemoResponse DemoResponse::withBody(int status, QByteArray body, QByteArray contentType)
{
    DemoResponse response;
    response.status = status;
    response.headers.append({QByteArrayLiteral("Content-Type"), std::move(contentType)});
    response.body = std::move(body);
    return response;
}

DemoResponse DemoResponse::redirect(int status, QByteArray location)
{
    DemoResponse response = withBody(status, QByteArrayLiteral("Moved."), QByteArrayLiteral("text/plain"));
    response.headers.append({QByteArrayLiteral("Location"), std::move(location)});
    return response;
}

} // namespace lunveris::demo
