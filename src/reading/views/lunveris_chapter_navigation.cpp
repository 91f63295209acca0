/*
 * Lays out the reading shell's bottom bar as one row: the previous button, the centred position
 * label and the next button, with the two buttons stretching equally. Each button runs its
 * callback on a click and is disabled when its callback is empty. The next button gets the layout
 * direction opposite to the bar's, so its chevron ends up after its label. refreshIcons picks the
 * chevrons and the label's muted colour again after a direction or palette change.
 */
#include "reading/views/lunveris_chapter_navigation.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "ui/icon_text_button.h"
#include "ui/plain_text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace lunveris {

namespace {

// The button is enabled only when run has a target; the click handler still checks run before
// calling it.
IconTextButton *navigationAction(const QString &key, const QString &label, std::function<void()> run)
{
    auto *button = new IconTextButton;
    button->setObjectName(key);
    button->setLabel(label);
    button->setEnabled(static_cast<bool>(run));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(button, &QAbstractButton::clicked, button, [run = std::move(run)] {
        if (run) {
            run();
        }
    });
    return button;
}

} // namespace

LunverisChapterNavigation::LunverisChapterNavigation(QString previousLabel, QString nextLabel,
                                                     QString positionLabel, std::function<void()> onPrevious,
                                                     std::function<void()> onNext, QWidget *parent)
    : QWidget(parent)
    , _previous(
          navigationAction(QStringLiteral("reading-previous-chapter"), previousLabel, std::move(onPrevious)))
    , _position(new PlainTextLabel(positionLabel))
    , _next(navigationAction(QStringLiteral("reading-next-chapter"), nextLabel, std::move(onNext)))
{
    setObjectName(QStringLiteral("reading-chapter-navigation"));
    _position->setObjectName(QStringLiteral("reading-current-position"));
    _position->setAlignment(Qt::AlignCenter);
    _position->setWordWrap(true);
    _position->setProperty("lunverisTextStyle",
                           LunverisReaderDesign::textRoleName(LunverisTextRole::smallBody).toString());
    // At most two lines.
    _position->setMaximumHeight(_position->fontMetrics().lineSpacing() * 2 + 2);
    _position->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The label after the text: the next action reads "Next >" with its chevron at the end side.
    _next->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(_previous, 1);
    row->addWidget(_position, 0);
    row->addWidget(_next, 1);
    refreshIcons();
}

// Fills the surface colour, then a 1-pixel line along the top edge in the outline colour at 40%
// opacity.
void LunverisChapterNavigation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const LunverisSemanticColors &colors = lunverisColors(this);
    painter.fillRect(rect(), colors.surface);
    QColor line = colors.outline;
    line.setAlphaF(0.4);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

void LunverisChapterNavigation::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The bar's direction changed, so the next button's opposite direction must be set again
        // before the chevrons are picked.
        _next->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
        refreshIcons();
    } else if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
    }
}

// The position label gets the muted text colour, while both chevrons use the primary text colour.
// In right-to-left, previous points right and next points left.
void LunverisChapterNavigation::refreshIcons()
{
    const LunverisSemanticColors &colors = lunverisColors(this);
    QPalette muted = _position->palette();
    muted.setColor(QPalette::WindowText, colors.textMuted);
    _position->setPalette(muted);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    _previous->setIcon(lunverisIcon(
        rightToLeft ? LunverisIconGlyph::chevronRight : LunverisIconGlyph::chevronLeft, colors.textPrimary));
    _next->setIcon(lunverisIcon(
        rightToLeft ? LunverisIconGlyph::chevronLeft : LunverisIconGlyph::chevronRight, colors.textPrimary));
}

} // namespace lunveris
