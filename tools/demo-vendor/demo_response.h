#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <chrono>
#include <optional>

namespace lunveris::demo {

/// One request as the demo vendor received it.
struct DemoRequest {
    QByteArray method;
    QByteArray path;
    /// The raw query, without "?".
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// The client's port of the connection the request came on: requests with one port shared a
    /// connection.
    int clientPort = 0;

    /// The first value of a header (names compare without case), or nothing.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

/// What the demo vendor answers, and the ways it can misbehave while answering.
struct DemoResponse {
    int status = 200;
    /// Sent as given; a name may repeat. "Content-Type" defaults to application/octet-stream.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// Waits this long before the head.
    std::chrono::milliseconds headDelay{0};
    /// Never sends a head: holds the request until the server stops.
    bool stallBeforeHead = false;
    /// Sends the body in parts of this many bytes, waiting chunkDelay before each (0: all at once).
    qsizetype chunkBytes = 0;
    std::chrono::milliseconds chunkDelay{0};
    /// After this many body bytes, sends nothing more until the server stops.
    std::optional<qsizetype> stallAfterBytes;
    /// Announces this Content-Length whatever the body's size, for truncated and overlong bodies; the
    /// connection is closed after the body.
    std::optional<qint64> announcedLength;
    /// Sends the body with chunked transfer coding, announcing no length.
    bool chunkedTransfer = false;
    /// Sends the body again and again until the client goes or the server stops: chunked with
    /// chunkedTransfer, otherwise without a length, ended only by closing the connection.
    bool endlessBody = false;

    /// A complete answer with a body of a content type.
    static DemoResponse withBody(int status, QByteArray body,
                                 QByteArray contentType = QByteArrayLiteral("application/json"));
    /// A redirect to location (status 301, 302, 303, 307 or 308).
    static DemoResponse redirect(int status, QByteArray location);
};

} // namespace lunveris::demo
