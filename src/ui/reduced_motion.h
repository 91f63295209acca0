#pragma once

#include <QObject>

#include <optional>

namespace lunveris {

/// Whether the platform asks applications to leave out non-essential motion (Windows: client-area
/// animations turned off; never on other platforms), with an override for tests.
///
/// The answer is read afresh on every call, so a changed system setting applies from the next
/// animation on; changed() fires only when the override changes.
class ReducedMotion : public QObject {
    Q_OBJECT

public:
    static bool enabled();

    /// Replaces the platform's answer (tests); std::nullopt gives it back.
    static void setOverride(std::optional<bool> enabled);

    /// The object that emits changed().
    static ReducedMotion *notifier();

signals:
    void changed();

private:
    ReducedMotion() = default;
};

} // namespace lunveris
