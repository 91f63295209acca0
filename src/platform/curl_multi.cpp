/*
 * Drives libcurl's multi interface from the Qt event loop. libcurl's socket callback creates,
 * enables and deletes per-socket read and write notifiers, and its timer callback arms one
 * single-shot QTimer; both routes end in socketAction. A depth counter marks each call into
 * libcurl: removals asked for meanwhile are queued, and settle, run once the depth is back to
 * zero, carries them out and tells each finished transfer through its Transfer. The share handle
 * lets transfers reuse TLS sessions and resolved names.
 */
#include "platform/curl_multi.h"

#include "platform/errors.h"

#include <QSocketNotifier>

#include <algorithm>
#include <mutex>
#include <utility>

namespace lunveris::detail {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    // If the initialisation throws, std::call_once leaves the flag unset, so a later CurlMulti
    // tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw IoError(QStringLiteral("The HTTP library cannot be initialised."));
        }
    });
}

} // namespace

/// The notifiers of one socket libcurl asked to watch.
struct CurlMulti::Watch {
    curl_socket_t socket = CURL_SOCKET_BAD;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
    /// Whether the notifiers go at once rather than from the event loop.
    bool deleteAtOnce = false;

    ~Watch()
    {
        for (QSocketNotifier *notifier : {read, write}) {
            if (!notifier) {
                continue;
            }
            // Disabled first, so a notifier waiting for deleteLater emits no more activations.
            notifier->setEnabled(false);
            if (deleteAtOnce) {
                delete notifier;
            } else {
                // It may be emitting right now: the one that told libcurl of its socket.
                notifier->deleteLater();
            }
        }
    }
};

CurlMulti::CurlMulti()
{
    initialiseCurlOnce();
    _multi = curl_multi_init();
    if (!_multi) {
        throw IoError(QStringLiteral("The HTTP library cannot be initialised."));
    }
    _share = curl_share_init();
    if (!_share) {
        // The constructor throws here, so no destructor runs and the multi handle must be freed
        // now.
        curl_multi_cleanup(_multi);
        throw IoError(QStringLiteral("The HTTP library cannot be initialised."));
    }
    curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(_multi, CURLMOPT_TIMERDATA, this);
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    // On time-out libcurl is told with CURL_SOCKET_TIMEOUT to handle its expired timers; the timer
    // as context ties the connection's life to it.
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    // No notifier of this multi handle is emitting here: their calls never end the last transfer.
    _deleting = true;
    _timer.stop();
    // Never decremented: any remove from a callback during cleanup is only queued, and settle
    // never runs.
    ++_depth;
    curl_multi_cleanup(_multi);
    // Last: the cached connections closed above may still have used its sessions.
    curl_share_cleanup(_share);
    for (const auto &watch : _watches) {
        // The remaining watches delete their notifiers at once rather than through deleteLater.
        watch->deleteAtOnce = true;
    }
    _watches.clear();
}

bool CurlMulti::add(CURL *easy)
{
    return curl_multi_add_handle(_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL *easy)
{
    // Inside a call into libcurl the removal waits for settle.
    if (_depth > 0) {
        _pendingRemovals.push_back(easy);
        return;
    }
    curl_multi_remove_handle(_multi, easy);
}

void CurlMulti::unpause(CURL *easy)
{
    // Delivers what libcurl held back through the write callback before it returns.
    ++_depth;
    curl_easy_pause(easy, CURLPAUSE_CONT);
    --_depth;
    // Reports a transfer that finished during the resumed delivery and carries out removals asked
    // for there.
    settle();
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watch)
{
    auto &multi = *static_cast<CurlMulti *>(self);
    auto *existing = static_cast<Watch *>(watch);
    if (what == CURL_POLL_REMOVE) {
        if (existing) {
            existing->deleteAtOnce = multi._deleting;
            // Clearing the socket's pointer means a later socket with the same number gets a fresh
            // Watch; erasing the entry destroys the Watch and its notifiers.
            curl_multi_assign(multi._multi, socket, nullptr);
            std::erase_if(multi._watches, [existing](const auto &entry) { return entry.get() == existing; });
        }
        return 0;
    }
    if (!existing) {
        // First call for this socket: both notifiers start disabled, and the Watch pointer handed
        // to curl_multi_assign comes back as the watch argument next time.
        auto created = std::make_unique<Watch>();
        created->socket = socket;
        const auto watchFor = [&multi, socket](QSocketNotifier::Type type, int event) {
            auto *notifier = new QSocketNotifier(static_cast<qintptr>(socket), type);
            notifier->setEnabled(false);
            QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                             [&multi, socket, event] { multi.socketAction(socket, event); });
            return notifier;
        };
        created->read = watchFor(QSocketNotifier::Read, CURL_CSELECT_IN);
        created->write = watchFor(QSocketNotifier::Write, CURL_CSELECT_OUT);
        existing = created.get();
        multi._watches.push_back(std::move(created));
        curl_multi_assign(multi._multi, socket, existing);
    }
    // CURL_POLL_IN enables only reading, CURL_POLL_OUT only writing, CURL_POLL_INOUT both; any
    // other value disables both.
    existing->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    existing->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long milliseconds, void *self)
{
    // Never acts from here: libcurl must not be called back into from its own callback.
    auto &multi = *static_cast<CurlMulti *>(self);
    // A negative value means libcurl wants no timer.
    if (milliseconds < 0) {
        multi._timer.stop();
    } else {
        // Capped at one day so the interval fits in an int.
        multi._timer.start(static_cast<int>(std::min<long>(milliseconds, 24L * 60 * 60 * 1000)));
    }
    return 0;
}

void CurlMulti::socketAction(curl_socket_t socket, int events)
{
    int running = 0;
    ++_depth;
    curl_multi_socket_action(_multi, socket, events, &running);
    --_depth;
    settle();
}

void CurlMulti::settle()
{
    if (_depth > 0) {
        return;
    }
    while (true) {
        // The queue is emptied before the removals, and again on every round.
        for (CURL *easy : std::exchange(_pendingRemovals, {})) {
            curl_multi_remove_handle(_multi, easy);
        }
        int queued = 0;
        CURLMsg *message = curl_multi_info_read(_multi, &queued);
        if (!message) {
            return;
        }
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        Transfer *transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        // The handle is out of the multi handle before its Transfer hears of the end.
        curl_multi_remove_handle(_multi, easy);
        // A handle without CURLOPT_PRIVATE is only removed.
        if (transfer) {
            transfer->onTransferDone(result);
        }
    }
}

} // namespace lunveris::detail
