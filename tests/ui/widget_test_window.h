#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace lunveris::test {

/// Shows window at size (offscreen) and makes it the active window, so that keyboard focus and
/// focus-change signals behave as on a desktop.
inline void showActiveWindow(QWidget &window, const QSize &size = QSize(800, 600))
{
    window.resize(size);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

/// Processes everything posted so far, deferred deletions included.
inline void flushEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace lunveris::test
