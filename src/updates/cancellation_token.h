#pragma once

#include <functional>
#include <memory>

namespace lunveris {

/// The one-shot cancellation of one reader update. Copies share one token: the update card keeps one to
/// cancel, the update client another to listen. Cancelled at most once and never reset; every
/// installation uses a new one. Event-loop thread only.
class CancellationToken {
public:
    using Listener = std::function<void()>;

    /// A new token that is not cancelled.
    CancellationToken();

    bool isCancelled() const;

    /// The first call marks the token cancelled and runs the listeners once, in the order they were
    /// added, then forgets them; later calls do nothing. A listener added meanwhile runs at once.
    void cancel();

    /// Adds listener, or runs it at once when the token is already cancelled.
    void onCancel(Listener listener);

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace lunveris
