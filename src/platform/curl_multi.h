#pragma once

// Internal to the HTTP layer: one libcurl multi handle driven by the Qt event loop.

#include <QTimer>

#include <curl/curl.h>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace lunveris::detail {

/// The transfers of the HttpClients made over it, their connection cache and, through one share handle,
/// their TLS sessions and resolved names: libcurl's multi interface, its sockets watched by
/// QSocketNotifiers and its time-outs by one single-shot QTimer. Event-loop thread only, so the share
/// needs no locks.
///
/// A transfer hears its end through onTransferDone, never from inside libcurl: easy handles are added,
/// removed and resumed only while no call into the multi handle runs, since libcurl forbids that from
/// within its own callbacks.
class CurlMulti final {
public:
    /// What a transfer is told when libcurl has finished it; set as the easy handle's CURLOPT_PRIVATE.
    class Transfer {
    public:
        virtual void onTransferDone(CURLcode result) = 0;

    protected:
        ~Transfer() = default;
    };

    CurlMulti();
    /// Closes every cached connection; transfers must have been removed before.
    ~CurlMulti();
    CurlMulti(const CurlMulti &) = delete;
    CurlMulti &operator=(const CurlMulti &) = delete;

    /// Starts easy, whose CURLOPT_PRIVATE is its Transfer; false when libcurl refuses it.
    bool add(CURL *easy);
    /// Stops easy without a word to its Transfer. Safe at any time, from within libcurl's callbacks
    /// too: there the removal waits until the running call has returned.
    void remove(CURL *easy);
    /// Resumes a transfer that a callback paused.
    void unpause(CURL *easy);
    /// The TLS sessions and resolved names every transfer shares; set on each easy handle before add.
    CURLSH *share() const { return _share; }

private:
    struct Watch;

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *watch);
    static int onTimer(CURLM *multi, long milliseconds, void *self);
    void socketAction(curl_socket_t socket, int events);
    /// Tells finished transfers, then carries out removals asked for meanwhile.
    void settle();

    CURLM *_multi = nullptr;
    CURLSH *_share = nullptr;
    QTimer _timer;
    std::vector<std::unique_ptr<Watch>> _watches;
    std::vector<CURL *> _pendingRemovals;
    int _depth = 0;
    bool _deleting = false;
};

} // namespace lunveris::detail
