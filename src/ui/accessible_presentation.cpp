/*
 * Lets code override the accessible role and states that Qt reports for a widget.
 * setAccessiblePresentation stores the role, selected and hidden flags as dynamic properties and
 * installs, once per process, a factory that builds a PresentedWidgetAccessible for any widget
 * carrying the role property. That interface reads the properties at each query, so later changes
 * to them are reported. An interface of another class that Qt already made is deleted, so that the
 * next query goes through the factory.
 */
#include "ui/accessible_presentation.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace lunveris {

namespace {

// Dynamic properties that carry the presentation to the factory.
constexpr const char *roleProperty = "lunverisAccessibleRole";
constexpr const char *selectedProperty = "lunverisAccessibleSelected";
constexpr const char *hiddenProperty = "lunverisAccessibleHidden";

class PresentedWidgetAccessible final : public QAccessibleWidget {
public:
    PresentedWidgetAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            // The name comes from the accessible name first, then from a button's or a label's
            // text, and otherwise from Qt's default.
            if (const QString name = widget()->accessibleName(); !name.isEmpty()) {
                return name;
            }
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
                return button->text();
            }
            if (const auto *label = qobject_cast<const QLabel *>(widget())) {
                return label->text();
            }
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Checked is added only for the Button role; other roles report just selected.
        if (widget()->property(selectedProperty).toBool()) {
            state.selectable = true;
            state.selected = true;
            if (role() == QAccessible::Button) {
                state.checkable = true;
                state.checked = true;
            }
        }
        if (widget()->property(hiddenProperty).toBool()) {
            state.invisible = true;
        }
        return state;
    }
};

QAccessibleInterface *presentationFactory(const QString &, QObject *object)
{
    if (object == nullptr || !object->isWidgetType()) {
        // Returning null lets Qt use its other factories or its own interface for the object.
        return nullptr;
    }
    const QVariant role = object->property(roleProperty);
    // Widgets that were never given a presentation have no role property, so Qt handles them as
    // usual.
    if (!role.isValid()) {
        return nullptr;
    }
    return new PresentedWidgetAccessible(static_cast<QWidget *>(object),
                                         static_cast<QAccessible::Role>(role.toInt()));
}

void installFactoryOnce()
{
    // The static local's initialiser runs only once, so the factory is never installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(presentationFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void setAccessiblePresentation(QWidget *widget, const AccessiblePresentation &presentation)
{
    if (widget == nullptr) {
        return;
    }
    installFactoryOnce();
    // The role is stored as an int and cast back to QAccessible::Role in the factory.
    widget->setProperty(roleProperty, static_cast<int>(presentation.role));
    widget->setProperty(selectedProperty, presentation.selected);
    widget->setProperty(hiddenProperty, presentation.hidden);
    // Qt may have made the widget's interface already (when it got its parent, for one): that one
    // would keep its class's role, so it is replaced.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(widget);
    // An interface that is already a PresentedWidgetAccessible is kept, since it reads the new
    // properties live.
    if (current != nullptr && dynamic_cast<PresentedWidgetAccessible *>(current) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

} // namespace lunveris
