#include "account/reader_package_download_cancellation_token.h"

#include <cstdint>
#include <map>
#include <utility>

namespace lunveris {

struct ReaderPackageDownloadCancellationToken::State {
    bool cancelled = false;
    // Keyed by a growing number, so iteration follows registration and removal needs no search.
    std::map<std::uint64_t, Callback> callbacks;
    std::uint64_t nextKey = 0;
};

ReaderPackageDownloadCancellationToken::ReaderPackageDownloadCancellationToken()
    : _state(std::make_shared<State>())
{
}

bool ReaderPackageDownloadCancellationToken::isCancelled() const
{
    return _state->cancelled;
}

void ReaderPackageDownloadCancellationToken::cancel()
{
    if (_state->cancelled) {
        return;
    }
    _state->cancelled = true;
    // A callback may drop the last other copy of the token or call a remover; the copy keeps both safe.
    const std::shared_ptr<State> state = _state;
    const std::map<std::uint64_t, Callback> callbacks = std::move(state->callbacks);
    state->callbacks.clear();
    for (const auto &[key, callback] : callbacks) {
        callback();
    }
}

ReaderPackageDownloadCancellationToken::Remover
ReaderPackageDownloadCancellationToken::onCancel(Callback callback)
{
    if (_state->cancelled) {
        callback();
        return [] {};
    }
    const std::uint64_t key = _state->nextKey++;
    _state->callbacks.emplace(key, std::move(callback));
    // Weak, so that a remover kept past the download does not keep the token alive.
    return [weak = std::weak_ptr<State>(_state), key] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->callbacks.erase(key);
        }
    };
}

} // namespace lunveris
