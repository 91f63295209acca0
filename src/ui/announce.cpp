/*
 * Has assistive technology speak a message for a window through one hidden label per window,
 * created on first use. Each call renames the label and sends a NameChanged and an Alert event.
 */
#include "ui/announce.h"

#include "ui/plain_text_label.h"

#include <QAccessible>
#include <QWidget>

namespace lunveris {

void announce(QWidget *widget, const QString &text)
{
    if (widget == nullptr || text.isEmpty()) {
        return;
    }
    QWidget *window = widget->window();
    const QString name = QStringLiteral("lunveris-live-region");
    // Only direct children are searched, so a label of the same name deeper in the window is never
    // reused.
    auto *region = window->findChild<PlainTextLabel *>(name, Qt::FindDirectChildrenOnly);
    if (region == nullptr) {
        region = new PlainTextLabel(window);
        region->setObjectName(name);
        region->hide();
    }
    region->setText(text);
    region->setAccessibleName(text);
    // Sent even when the text repeats: the same message may need saying again.
    QAccessibleEvent nameChanged(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleEvent alert(region, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace lunveris
