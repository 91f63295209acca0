#include "ui/run_after_layout.h"

#include "platform/detach.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace lunveris {

void runAfterLayout(QWidget *page, std::function<void()> callback)
{
    if (page == nullptr || !callback) {
        return;
    }
    page->ensurePolished();
    // Posted to page itself: a page destroyed before its turn takes the call with it.
    QMetaObject::invokeMethod(
        page,
        [page = QPointer<QWidget>(page), callback = std::move(callback)] {
            // Layout requests posted after this call was queued are done first as well.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (page == nullptr || !page->isVisible()) {
                return;
            }
            try {
                callback();
            } catch (...) {
                reportUnhandledException(u"runAfterLayout");
            }
        },
        Qt::QueuedConnection);
}

} // namespace lunveris
