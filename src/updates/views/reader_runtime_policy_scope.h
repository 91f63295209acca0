#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace lunveris {

class ReaderAccessDecision;
class ReaderRuntimePolicyController;
class ReaderUpdateClient;

/// Publishes the runtime policy controller and the run's update client to every view below the policy
/// shell, dialogs and sheets of its window included. It changes whenever the controller notifies, so
/// views that look it up listen to changed and rebuild.
class ReaderRuntimePolicyScope final : public QObject {
    Q_OBJECT

public:
    /// The controller must outlive the scope.
    ReaderRuntimePolicyScope(ReaderRuntimePolicyController &controller,
                             std::shared_ptr<ReaderUpdateClient> updateClient, QObject *parent = nullptr);

    /// The scope above widget, or nullptr. An overlay's content is shown above its window's pages,
    /// outside their ancestry, so for it the scope of that window's shell counts as the nearest.
    static ReaderRuntimePolicyScope *maybeOf(const QWidget *widget);

    ReaderRuntimePolicyController &controller() const { return *_controller; }
    const std::shared_ptr<ReaderUpdateClient> &updateClient() const { return _updateClient; }
    const ReaderAccessDecision &decision() const;

signals:
    /// The controller notified: its decision changed or an optional update was dismissed.
    void changed();

private:
    ReaderRuntimePolicyController *_controller;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
};

} // namespace lunveris
