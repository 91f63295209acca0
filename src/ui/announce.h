#pragma once

#include <QString>

class QWidget;

namespace lunveris {

/// Asks assistive technology to read text out now, as a live region would, on behalf of widget's
/// window; empty text and a null widget do nothing.
///
/// Qt 6.4 has no announcement event (QAccessibleAnnouncementEvent is of later versions), so each window
/// keeps one hidden label, "lunveris-live-region": the text becomes its name and accessible name,
/// and a NameChanged and an Alert event are sent for it, which screen readers read.
void announce(QWidget *widget, const QString &text);

} // namespace lunveris
