/*
 * Draws reading progress as a gold strip filled from the start side and reports it to assistive
 * technology as a whole-percent description. setProgress and percentText both map NaN to 0 and
 * clamp to 0..1.
 */
#include "reading/views/lunveris_reading_progress_bar.h"

#include "design/views/lunveris_design_context.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace lunveris {

LunverisReadingProgressBar::LunverisReadingProgressBar(QString label, QWidget *parent)
    : QWidget(parent), _label(std::move(label))
{
    setObjectName(QStringLiteral("reading-progress"));
    setFixedHeight(2);
    setAccessibleName(_label);
    setAccessibleDescription(percentText(0));
}

QString LunverisReadingProgressBar::percentText(double progress)
{
    const double value = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    // Example: 0.333 gives 33.3, which rounds to 33 and reads "33%"; 0.005 gives 0.5, which rounds
    // to "1%".
    return QString::number(static_cast<long long>(std::round(value * 100))) + u'%';
}

void LunverisReadingProgressBar::setProgress(double progress)
{
    const double value = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    // Compared after clamping, so 1.5 and then 2.0 in a row cause a single update.
    if (value == _progress) {
        return;
    }
    _progress = value;
    setAccessibleDescription(percentText(value));
    update();
}

void LunverisReadingProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const LunverisSemanticColors &colors = lunverisColors(this);
    painter.fillRect(rect(), colors.surface);
    const int filled = static_cast<int>(std::lround(width() * _progress));
    // visualRect mirrors the filled part to the right edge in right-to-left. Example: width 300 at
    // progress 0.5 gives a 150-wide strip.
    const QRect bar = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, filled, height()));
    painter.fillRect(bar, colors.gold);
}

} // namespace lunveris
