#pragma once

#include "demo_response.h"
#include "demo_vendor_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace lunveris::demo {

/// The local vendor server: HTTPS on loopback with the demo vendor's localhost certificate.
///
/// Content comes from routes registered by method and exact path; tests put overrides in front of
/// them to make the server redirect, fail, stall or send wrong or slow bodies. Handlers run on the
/// server's worker threads, so they must only read what they captured or synchronise themselves.
/// Requests are recorded in order. Stopping releases every stalled request.
class DemoVendorServer {
public:
    using Handler = std::function<DemoResponse(const DemoRequest &)>;

    explicit DemoVendorServer(DemoVendorData data);
    /// Stops.
    ~DemoVendorServer();
    DemoVendorServer(const DemoVendorServer &) = delete;
    DemoVendorServer &operator=(const DemoVendorServer &) = delete;

    /// Listens on 127.0.0.1 at port, or a free port for 0, on a thread of its own; an IoError when the
    /// certificate cannot be loaded or the port cannot be bound. Once only.
    void start(quint16 port = 0);
    /// Releases stalled requests and stops listening; stopping again does nothing.
    void stop();

    const DemoVendorData &data() const { return _data; }
    quint16 port() const { return _port; }
    /// "https://localhost:<port>", the name the certificate is for.
    QUrl origin() const;
    /// origin() with a path (and query).
    QUrl url(const QString &pathAndQuery) const;

    /// Serves method and exact path (percent-encoded as sent, without the query) through handler,
    /// replacing an earlier route. Paths without a route answer 404.
    void route(QByteArray method, QByteArray path, Handler handler);
    /// Answers the next count requests for path, whatever their method, with response; a negative
    /// count answers all of them until clearOverrides. Overrides of one path are used in the order given.
    void overrideNext(QByteArray path, DemoResponse response, int count = 1);
    void clearOverrides();

    /// Every request received so far, in order.
    QList<DemoRequest> requests() const;
    /// How many requests for path were received.
    int requestCount(QByteArrayView path) const;
    /// How many connections the requests received so far came on (told apart by the client's port).
    int connectionCount() const;
    void clearRequests();

private:
    struct State;

    DemoVendorData _data;
    std::shared_ptr<State> _state;
    quint16 _port = 0;
};

} // namespace lunveris::demo
