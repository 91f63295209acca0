#include "demo_vendor_server.h"

#include "platform/errors.h"
#include "platform/http_client.h"

#include <httplib.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace lunveris::demo {

namespace {

/// Lets stalled and slow responses wait until the server stops.
class StopSignal {
public:
    /// Waits for duration; true when the server stopped meanwhile.
    bool waitFor(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(_mutex);
        return _condition.wait_for(lock, duration, [this] { return _stopped; });
    }

    void waitUntilStopped()
    {
        std::unique_lock lock(_mutex);
        _condition.wait(lock, [this] { return _stopped; });
    }

    void stop()
    {
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
        }
        _condition.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _stopped = false;
};

struct Override {
    DemoResponse response;
    int remaining;
};

std::string toStd(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray fromStd(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

DemoRequest demoRequest(const httplib::Request &request)
{
    DemoRequest result;
    result.method = fromStd(request.method);
    const QByteArray target = fromStd(request.target);
    const qsizetype question = target.indexOf('?');
    result.path = question < 0 ? target : target.left(question);
    result.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (const auto &[name, value] : request.headers) {
        result.headers.append({fromStd(name), fromStd(value)});
    }
    result.body = fromStd(request.body);
    result.clientPort = request.remote_port;
    return result;
}

/// Sends body as response describes: in parts, slowly, stalling, or shorter than announced.
bool sendBody(const QByteArray &body, const DemoResponse &response, StopSignal &stop, httplib::DataSink &sink)
{
    const qsizetype stallAt = response.stallAfterBytes.value_or(body.size());
    const qsizetype part =
        response.chunkBytes > 0 ? response.chunkBytes : std::max<qsizetype>(body.size(), 1);
    qsizetype sent = 0;
    while (sent < std::min(stallAt, body.size())) {
        if (response.chunkDelay.count() > 0 && stop.waitFor(response.chunkDelay)) {
            return false;
        }
        const qsizetype length = std::min({part, body.size() - sent, stallAt - sent});
        if (!sink.write(body.constData() + sent, static_cast<std::size_t>(length))) {
            return false;
        }
        sent += length;
    }
    if (response.stallAfterBytes) {
        stop.waitUntilStopped();
        return false;
    }
    if (response.announcedLength && sent < *response.announcedLength) {
        // Fewer bytes than announced: returning false drops the connection, as a broken server would.
        return false;
    }
    return true;
}

/// Repeats body into sink until the client stops reading or the server stops.
bool sendEndlessBody(const QByteArray &body, StopSignal &stop, httplib::DataSink &sink)
{
    const QByteArray part = body.isEmpty() ? QByteArrayLiteral("x") : body;
    while (!stop.waitFor(std::chrono::milliseconds(0))) {
        if (!sink.is_writable() || !sink.write(part.constData(), static_cast<std::size_t>(part.size()))) {
            return false;
        }
    }
    return false;
}

void applyResponse(const DemoResponse &response, httplib::Response &out,
                   const std::shared_ptr<StopSignal> &stop)
{
    out.status = response.status;
    std::string contentType = "application/octet-stream";
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            contentType = toStd(value);
        } else {
            out.headers.emplace(toStd(name), toStd(value));
        }
    }
    if (response.endlessBody) {
        const auto provider = [body = response.body, stop](std::size_t, httplib::DataSink &sink) {
            return sendEndlessBody(body, *stop, sink);
        };
        if (response.chunkedTransfer) {
            out.set_chunked_content_provider(contentType, provider);
        } else {
            out.set_content_provider(contentType, provider);
        }
        return;
    }
    const bool plain = response.chunkBytes == 0 && response.chunkDelay.count() == 0 &&
                       !response.stallAfterBytes && !response.announcedLength && !response.chunkedTransfer;
    if (plain) {
        out.set_content(toStd(response.body), contentType);
        return;
    }
    if (response.chunkedTransfer) {
        out.set_chunked_content_provider(contentType, [response, stop](std::size_t, httplib::DataSink &sink) {
            if (!sendBody(response.body, response, *stop, sink)) {
                return false;
            }
            sink.done();
            return true;
        });
        return;
    }
    if (response.announcedLength) {
        out.headers.emplace("Connection", "close");
    }
    const auto length = static_cast<std::size_t>(response.announcedLength.value_or(response.body.size()));
    out.set_content_provider(length, contentType,
                             [response, stop](std::size_t, std::size_t, httplib::DataSink &sink) {
                                 return sendBody(response.body, response, *stop, sink);
                             });
}

} // namespace

struct DemoVendorServer::State {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::shared_ptr<StopSignal> stop = std::make_shared<StopSignal>();
    bool started = false;
    bool stopped = false;

    mutable QMutex mutex;
    QHash<QByteArray, Handler> routes; // method + " " + path
    QHash<QByteArray, QList<Override>> overrides;
    QList<DemoRequest> requests;

    void dispatch(const httplib::Request &request, httplib::Response &out)
    {
        DemoRequest received = demoRequest(request);
        std::optional<DemoResponse> response;
        Handler handler;
        {
            QMutexLocker lock(&mutex);
            requests.append(received);
            auto found = overrides.find(received.path);
            if (found != overrides.end() && !found->isEmpty()) {
                Override &next = found->first();
                response = next.response;
                if (next.remaining > 0 && --next.remaining == 0) {
                    found->removeFirst();
                }
            } else {
                handler = routes.value(received.method + ' ' + received.path);
            }
        }
        if (!response) {
            response = handler ? handler(received)
                               : DemoResponse::withBody(404, QByteArrayLiteral("Not found."),
                                                        QByteArrayLiteral("text/plain"));
        }
        if (response->stallBeforeHead) {
            stop->waitUntilStopped();
            out.status = 503;
            return;
        }
        if (response->headDelay.count() > 0 && stop->waitFor(response->headDelay)) {
            out.status = 503;
            return;
        }
        applyResponse(*response, out, stop);
    }
};

DemoVendorServer::DemoVendorServer(DemoVendorData data)
    : _data(std::move(data)), _state(std::make_shared<State>())
{
}

DemoVendorServer::~DemoVendorServer()
{
    stop();
}

namespace {

// A process that runs the build's own demo vendor (a test) trusts its CA from then on, as a reader built
// for the demo does through its build setting; the build's default trusts no extra CA, and a vendor
// with data from any other folder stays untrusted.
void trustTheBuildsDemoCa(const DemoVendorData &data)
{
    static bool trusted = false;
    if (trusted || QFileInfo(data.folder()).absoluteFilePath() !=
                       QFileInfo(DemoVendorData::defaultFolder()).absoluteFilePath()) {
        return;
    }
    QFile ca(data.caCertificatePath());
    if (!ca.open(QIODevice::ReadOnly)) {
        return;
    }
    addProcessTrustedCaCertificates(ca.readAll());
    trusted = true;
}

} // namespace

void DemoVendorServer::start(quint16 port)
{
    if (_state->started) {
        throw StateError(QStringLiteral("The demo vendor server was already started."));
    }
    _state->started = true;
    trustTheBuildsDemoCa(_data);
    auto server =
        std::make_unique<httplib::SSLServer>(QFile::encodeName(_data.serverCertificatePath()).constData(),
                                             QFile::encodeName(_data.serverKeyPath()).constData());
    if (!server->is_valid()) {
        throw IoError(QStringLiteral("The demo vendor's TLS certificate cannot be loaded."));
    }
    // httplib closes a connection whose request has not arrived within the keep-alive time, the first
    // request included, and never sees it; a loaded machine may pause a process for more than a second
    // there, and the request was then lost without a trace. Each waiting connection holds one of
    // httplib's threads, and a reader keeps its clients' connections alive: enough threads for idle
    // connections and stalled answers together.
    server->set_keep_alive_timeout(20);
    // httplib's default of five requests a connection would close one a reader keeps for a whole
    // migration; a vendor's server takes hundreds.
    server->set_keep_alive_max_count(1000);
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_read_timeout(5);
    const auto dispatch = [state = _state.get()](const httplib::Request &request, httplib::Response &out) {
        state->dispatch(request, out);
    };
    server->Get(".*", dispatch);
    server->Post(".*", dispatch);
    server->Put(".*", dispatch);
    server->Delete(".*", dispatch);
    server->Patch(".*", dispatch);
    const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                                : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        throw IoError(QStringLiteral("The demo vendor server cannot listen on its port."));
    }
    _port = static_cast<quint16>(bound);
    _state->server = std::move(server);
    _state->thread = std::thread([server = _state->server.get()] { server->listen_after_bind(); });
    // httplib's stop() does nothing before the accept loop runs, so a stop() right after start() would
    // leave join() waiting for ever: return only once the server is accepting.
    while (!_state->server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DemoVendorServer::stop()
{
    if (!_state->started || _state->stopped) {
        return;
    }
    _state->stopped = true;
    _state->stop->stop();
    _state->server->stop();
    if (_state->thread.joinable()) {
        _state->thread.join();
    }
}

QUrl DemoVendorServer::origin() const
{
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(QStringLiteral("localhost"));
    origin.setPort(_port);
    return origin;
}

QUrl DemoVendorServer::url(const QString &pathAndQuery) const
{
    return origin().resolved(QUrl(pathAndQuery));
}

void DemoVendorServer::route(QByteArray method, QByteArray path, Handler handler)
{
    QMutexLocker lock(&_state->mutex);
    _state->routes.insert(method + ' ' + path, std::move(handler));
}

void DemoVendorServer::overrideNext(QByteArray path, DemoResponse response, int count)
{
    if (count == 0) {
        return;
    }
    QMutexLocker lock(&_state->mutex);
    _state->overrides[path].append(Override{std::move(response), count});
}

void DemoVendorServer::clearOverrides()
{
    QMutexLocker lock(&_state->mutex);
    _state->overrides.clear();
}

QList<DemoRequest> DemoVendorServer::requests() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->requests;
}

int DemoVendorServer::requestCount(QByteArrayView path) const
{
    QMutexLocker lock(&_state->mutex);
    return static_cast<int>(
        std::count_if(_state->requests.cbegin(), _state->requests.cend(),
                      [path](const DemoRequest &request) { return request.path == path; }));
}

int DemoVendorServer::connectionCount() const
{
    QMutexLocker lock(&_state->mutex);
    QSet<int> ports;
    for (const DemoRequest &request : _state->requests) {
        ports.insert(request.clientPort);
    }
    return static_cast<int>(ports.size());
}

void DemoVendorServer::clearRequests()
{
    QMutexLocker lock(&_state->mutex);
    _state->requests.clear();
}

} // namespace lunveris::demo
