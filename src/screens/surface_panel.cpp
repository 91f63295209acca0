/*
 * Paints the whole widget in the design context's surface colour on each paint event.
 */
#include "screens/surface_panel.h"

#include "design/views/lunveris_design_context.h"

#include <QPainter>

namespace lunveris {

void SurfacePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), lunverisColors(this).surface);
}

} // namespace lunveris
