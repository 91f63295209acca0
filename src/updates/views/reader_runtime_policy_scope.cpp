/*
 * Ties a runtime policy controller and an update client to a point in the widget tree and re-emits
 * the controller's changed signal as its own. maybeOf finds the scope that governs a widget by
 * walking up its parents, and decision reads through to the controller on each call.
 */
#include "updates/views/reader_runtime_policy_scope.h"

#include "ui/overlay_host.h"
#include "updates/reader_runtime_policy_controller.h"

#include <QWidget>

namespace lunveris {

ReaderRuntimePolicyScope::ReaderRuntimePolicyScope(ReaderRuntimePolicyController &controller,
                                                   std::shared_ptr<ReaderUpdateClient> updateClient,
                                                   QObject *parent)
    : QObject(parent), _controller(&controller), _updateClient(std::move(updateClient))
{
    // This is a signal-to-signal connection: each controller notification re-emits changed on the
    // scope.
    connect(&controller, &ReaderRuntimePolicyController::changed, this, &ReaderRuntimePolicyScope::changed);
}

ReaderRuntimePolicyScope *ReaderRuntimePolicyScope::maybeOf(const QWidget *widget)
{
    for (const QWidget *current = widget; current != nullptr; current = current->parentWidget()) {
        // Only direct children count at each level, so a scope in a sibling branch is never taken
        // for one above widget.
        if (auto *scope =
                current->findChild<ReaderRuntimePolicyScope *>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
        // Past an overlay host the walk stops and searches every descendant of the host's parent.
        if (qobject_cast<const OverlayHost *>(current) != nullptr && current->parentWidget() != nullptr) {
            return current->parentWidget()->findChild<ReaderRuntimePolicyScope *>();
        }
    }
    return nullptr;
}

const ReaderAccessDecision &ReaderRuntimePolicyScope::decision() const
{
    return _controller->decision();
}

} // namespace lunveris
