#pragma once

#include <functional>

class QWidget;

namespace lunveris {

/// Runs callback once the layout and polish that are pending now have been done, on a later turn of
/// the event loop, and only if page is still alive and shown then (a page that was destroyed, hidden
/// or covered by another page in the meantime never runs it). An exception from callback is caught
/// and reported, never passed to the event loop.
void runAfterLayout(QWidget *page, std::function<void()> callback);

} // namespace lunveris
