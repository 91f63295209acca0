#pragma once

#include <functional>
#include <memory>

namespace lunveris {

/// The one-shot cancellation of one package download. Copies share one token: the download controller
/// keeps one to cancel, the account API another to listen. A token is cancelled at most once and never
/// reset; every download uses a new one. Event-loop thread only.
class ReaderPackageDownloadCancellationToken {
public:
    using Callback = std::function<void()>;
    /// Takes a callback out of the token again; calling it twice, or after cancel, does nothing.
    using Remover = std::function<void()>;

    /// A new token that is not cancelled.
    ReaderPackageDownloadCancellationToken();

    bool isCancelled() const;

    /// Runs every registered callback once, in the order they were registered, then forgets them all;
    /// does nothing when already cancelled. A callback registered or removed meanwhile does not change
    /// which callbacks this cancel runs.
    void cancel();

    /// Registers callback for the cancellation, or runs it at once when the token is already cancelled
    /// (the remover then does nothing).
    [[nodiscard]] Remover onCancel(Callback callback);

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace lunveris
