#include "updates/cancellation_token.h"

#include <utility>
#include <vector>

namespace lunveris {

struct CancellationToken::State {
    bool cancelled = false;
    std::vector<Listener> listeners;
};

CancellationToken::CancellationToken() : _state(std::make_shared<State>())
{
}

bool CancellationToken::isCancelled() const
{
    return _state->cancelled;
}

void CancellationToken::cancel()
{
    if (_state->cancelled) {
        return;
    }
    _state->cancelled = true;
    // A listener may drop the last other copy of the token; the local copy keeps the state alive.
    const std::shared_ptr<State> state = _state;
    const std::vector<Listener> listeners = std::exchange(state->listeners, {});
    for (const Listener &listener : listeners) {
        listener();
    }
}

void CancellationToken::onCancel(Listener listener)
{
    if (_state->cancelled) {
        listener();
        return;
    }
    _state->listeners.push_back(std::move(listener));
}

} // namespace lunveris
