#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace lunveris {

/// Whether the platform asks applications to leave out non-essential motion, with an override for tests.
///
/// On Windows it is the system's client-area animations setting, read afresh on every call. Elsewhere it
/// is the desktop's answer as the reader last read it (see followDesktop): off until one has been read.
/// changed() fires when the override or the desktop's answer changes.
class ReducedMotion : public QObject {
    Q_OBJECT

public:
    /// Reads the desktop's setting; never fails.
    using DesktopReader = std::function<QCoro::Task<bool>()>;

    static bool enabled();

    /// Replaces the platform's answer (tests); std::nullopt gives it back.
    static void setOverride(std::optional<bool> enabled);

    /// Follows the desktop through read (the platform folder's desktop_motion reader in the application):
    /// read now and again whenever the application becomes active, since the desktop may have changed
    /// meanwhile. The reads run on the event loop; nothing waits for them. An empty reader stops following
    /// and forgets the answer.
    static void followDesktop(DesktopReader read);

    /// Reads the desktop again now, unless a read runs (followDesktop does this on activation).
    static void rereadDesktop();

    /// The object that emits changed().
    static ReducedMotion *notifier();

signals:
    void changed();

private:
    ReducedMotion() = default;
};

} // namespace lunveris
