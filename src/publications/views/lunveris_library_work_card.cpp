/*
 * Builds the library card of one work: a cover frame, a reading column with the title, state,
 * chapter, reading progress and continue button, and a column of language edition rows. The inner
 * width (card width minus padding on both sides) decides the composition, cover size and language
 * column width. arrange rebuilds the whole frame only when one of those changes; setContent
 * rebuilds when the new content does not show the same as the old, and setCoverView always
 * rebuilds. rebuild keeps the cover view alive across frames and puts focus back on the same key
 * or a nearby replacement. A selection moved between language rows fades in. The private widgets
 * paint themselves from the card's semantic colours.
 */
#include "publications/views/lunveris_library_work_card.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "ui/accessible_presentation.h"
#include "ui/plain_text_label.h"
#include "ui/reduced_motion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lunveris {

namespace {

constexpr qreal cardRadius = LunverisMetrics::cardRadius;
constexpr qreal coverRadius = 12.0;
constexpr qreal rowRadius = LunverisMetrics::controlRadius;
// Scaled by a row's animated tint, so a fully selected row is filled with gold at 10%.
constexpr double selectedTint = 0.10;
constexpr int selectionFadeMilliseconds = 200;

const LunverisReaderDesign &design()
{
    // The theme is copied into a static on the first call and reused by every label and button in
    // this file.
    static const LunverisReaderDesign theme = LunverisReaderDesign::theme();
    return theme;
}

QColor stateColour(LunverisLibraryLanguageState state, const LunverisSemanticColors &colours)
{
    // Installed editions use the success colour; the other two states use the accent.
    return state == LunverisLibraryLanguageState::installed ? colours.success : colours.accent;
}

LunverisIconGlyph stateGlyph(LunverisLibraryLanguageState state, bool row)
{
    // The row flag picks the plain download glyph for language rows and the cloud glyph for the
    // card's state line. The final return covers values outside the listed states.
    switch (state) {
    case LunverisLibraryLanguageState::installed:
        return LunverisIconGlyph::offlinePin;
    case LunverisLibraryLanguageState::availableToDownload:
        return row ? LunverisIconGlyph::download : LunverisIconGlyph::cloudDownload;
    case LunverisLibraryLanguageState::updateAvailable:
        return LunverisIconGlyph::sync;
    }
    return LunverisIconGlyph::download;
}

/// A plain-text label in a text style and colour, set through font and palette: a style sheet per
/// label would cost more than the whole card.
PlainTextLabel *styledLabel(const QString &text, LunverisTextRole role, const QColor &colour, QWidget *parent,
                            bool wrap = true)
{
    auto *label = new PlainTextLabel(text, parent);
    label->setFont(design().font(role, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    // The start side of the layout, also for a title in a script of the other direction.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    return label;
}

QLabel *glyphLabel(LunverisIconGlyph glyph, const QColor &colour, int size, QWidget *parent)
{
    // The pixmap is rendered at the label's device pixel ratio, so the glyph stays sharp on dense
    // screens.
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(lunverisIcon(glyph, colour).pixmap(QSize(size, size), label->devicePixelRatioF()));
    setAccessiblePresentation(label, {QAccessible::Graphic, false, true});
    return label;
}

/// A linear bar of value 0..1, fully rounded, without text: accent on a surface track. Painted, since a
/// style sheet per bar would cost more than the card; assistive technology still hears its value.
class LinearProgress final : public QProgressBar {
public:
    LinearProgress(double value, int height, QWidget *parent) : QProgressBar(parent)
    {
        // A range of 0..1000 keeps three decimals of the fraction. For example, 0.4567 is stored
        // as 457, and a value above 1 is stored as 1000.
        setRange(0, 1000);
        setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
        setTextVisible(false);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LunverisSemanticColors &colours = lunverisColors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(track, colours.surface);
        // The value is turned back into a fraction; max(1, …) guards against an empty range.
        const double fraction = double(value() - minimum()) / std::max(1, maximum() - minimum());
        // For example, 200 pixels wide at 457 fills 91 pixels.
        const int filled = static_cast<int>(std::lround(width() * fraction));
        // With nothing to fill, only the track is painted, with no rounded sliver.
        if (filled <= 0) {
            return;
        }
        // The filled chunk grows from the start edge: from the right in right-to-left layouts.
        const QRect chunk(isRightToLeft() ? width() - filled : 0, 0, filled, height());
        QPainterPath bar;
        bar.addRoundedRect(QRectF(chunk), radius, radius);
        // Clipping to the track keeps the chunk's rounded end inside the track's shape.
        painter.setClipPath(track);
        painter.fillPath(bar, colours.accent);
    }
};

QProgressBar *progressBar(double value, int height, QWidget *parent)
{
    return new LinearProgress(value, height, parent);
}

/// The filled button of the reading column: accent, an open book and the label, painted in place of
/// a style sheet.
class FilledButton final : public QAbstractButton {
public:
    FilledButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFont(design().font(LunverisTextRole::largeLabel, font()));
        // The Maximum horizontal policy keeps the button no wider than its size hint, so it does
        // not stretch across the column.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        return {horizontalPadding * 2 + iconSize + gap + fontMetrics().horizontalAdvance(text()) + 1,
                LunverisMetrics::controlHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LunverisSemanticColors &colours = lunverisColors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colours.accent;
        QColor ink = colours.onAccent;
        // Disabled uses the primary text colour at the disabled opacities. Pressed darkens the
        // accent slightly and hover lightens it slightly.
        if (!isEnabled()) {
            fill = withOpacity(colours.textPrimary, LunverisMetrics::disabledFillOpacity);
            ink = withOpacity(colours.textPrimary, LunverisMetrics::disabledOpacity);
        } else if (isDown()) {
            fill = fill.darker(108);
        } else if (underMouse()) {
            fill = fill.lighter(108);
        }
        QPainterPath shape;
        // The shape is inset by one pixel so that the two-pixel focus outline drawn on it stays
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.fillPath(shape, fill);
        if (hasFocus()) {
            painter.setPen(QPen(colours.textPrimary, 2));
            painter.drawPath(shape);
        }
        const Qt::LayoutDirection direction = layoutDirection();
        const int contentWidth = iconSize + gap + fontMetrics().horizontalAdvance(text());
        // The icon and text are centred as a group, but never closer to the edge than the padding.
        // At a width of 200 with 100 of content, they start at 50.
        const int left = std::max(horizontalPadding, (width() - contentWidth) / 2);
        const QRect iconBox(left, (height() - iconSize) / 2, iconSize, iconSize);
        lunverisIcon(LunverisIconGlyph::book, ink)
            .paint(&painter, QStyle::visualRect(direction, rect(), iconBox));
        // The text box runs from after the icon to the end padding, and the label is elided to fit
        // it.
        const QRect textBox(left + iconSize + gap, 0, width() - left - iconSize - gap - horizontalPadding,
                            height());
        painter.setPen(ink);
        painter.drawText(QStyle::visualRect(direction, rect(), textBox),
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    static constexpr int horizontalPadding = 20;
    static constexpr int iconSize = 20;
    static constexpr int gap = 8;
};

/// The action of the selected row: a compact text button with a glyph, in accent, painted in place of a
/// style sheet. A label wider than the language column wraps onto a second line instead of being cut.
class RowActionButton final : public QAbstractButton {
public:
    RowActionButton(const QString &label, LunverisIconGlyph glyph, QWidget *parent)
        : QAbstractButton(parent), _glyph(glyph)
    {
        setText(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        QFont shown = design().font(LunverisTextRole::smallBody, font());
        shown.setWeight(QFont::DemiBold);
        setFont(shown);
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        // Height-for-width lets a long label wrap onto more lines instead of being cut.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        return {padding * 2 + iconSize + gap + fontMetrics().horizontalAdvance(text()) + 1, minimumHeight};
    }
    QSize minimumSizeHint() const override { return {padding * 2 + iconSize, minimumHeight}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The wrapped text is measured at the width left for the text, with a very tall limit;
        // max(1, …) avoids a zero-width measurement.
        const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(1, textWidth(width)), 1 << 16),
                                                       Qt::TextWordWrap, text());
        // For example, two lines of 16 pixels plus 6 above and below give 44; a single short line
        // keeps the minimum of 32.
        return std::max(minimumHeight, lines.height() + 2 * verticalPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LunverisSemanticColors &colours = lunverisColors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        // Pressed and hover tint the shape with the accent; at rest the button has no fill.
        if (isDown()) {
            painter.fillPath(shape, withOpacity(colours.accent, LunverisMetrics::pressedOpacity));
        } else if (underMouse()) {
            painter.fillPath(shape, withOpacity(colours.accent, LunverisMetrics::hoverOpacity));
        }
        if (hasFocus()) {
            painter.setPen(QPen(colours.accent, 2));
            painter.drawPath(shape);
        }
        const Qt::LayoutDirection direction = layoutDirection();
        const QRect iconBox(padding, (height() - iconSize) / 2, iconSize, iconSize);
        lunverisIcon(_glyph, colours.accent).paint(&painter, QStyle::visualRect(direction, rect(), iconBox));
        const QRect textBox(padding + iconSize + gap, 0, textWidth(width()), height());
        painter.setPen(colours.accent);
        painter.drawText(QStyle::visualRect(direction, rect(), textBox),
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextWordWrap,
                         text());
    }

private:
    // The width left for the text: at 200 pixels, that is 200 - 12 - 18 - 6 = 164.
    static int textWidth(int width) { return width - 2 * padding - iconSize - gap; }

    static constexpr int padding = 6;
    static constexpr int verticalPadding = 6;
    static constexpr int minimumHeight = 32;
    static constexpr int iconSize = 18;
    static constexpr int gap = 6;
    LunverisIconGlyph _glyph;
};

/// The cover frame: a box of the frame's size in surface with corners of 12, holding the cover view.
class CoverFrame final : public QWidget {
public:
    CoverFrame(QSize size, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("lunveris-work-cover"));
        setFixedSize(size);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // The view is parented to the frame, may shrink to nothing and may never grow past the frame's
    // fixed size.
    void hold(QWidget *view)
    {
        view->setParent(this);
        view->setMinimumSize(0, 0);
        view->setMaximumSize(size());
        layout()->addWidget(view);
        view->show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), coverRadius, coverRadius);
        // The surface fills the rounded shape; the held view is painted over it, so the surface
        // shows only where the view leaves gaps.
        painter.fillPath(shape, lunverisColors(this).surface);
    }
};

/// The language column's box in the wide composition: a line in surface on its start side.
class SeparatedBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A one-pixel line at the start edge: left in left-to-right layouts, right otherwise.
        painter.fillRect(QRect(isRightToLeft() ? width() - 1 : 0, 0, 1, height()),
                         lunverisColors(this).surface);
    }
};

/// One language row: a tappable area that selects the edition, tinted in gold while selected.
class LanguageRow final : public QAbstractButton {
public:
    LanguageRow(const LunverisLibraryLanguageAction &row, bool fadeIn, QWidget *parent)
        : QAbstractButton(parent), _selected(row.selected), _tappable(static_cast<bool>(row.onSelect))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setObjectName(QStringLiteral("lunveris-publication-language-") + row.languageCode);
        setText(row.label);
        QString name = row.label;
        // The accessible name joins the label with the state and version texts, skipping empty
        // ones. For example, a label, an empty state and version "2" give "label, 2".
        for (const QString &part : {row.stateText, row.versionText.value_or(QString())}) {
            if (!part.isEmpty()) {
                name += QStringLiteral(", ") + part;
            }
        }
        setAccessibleName(name);
        setFocusPolicy(_tappable ? Qt::StrongFocus : Qt::NoFocus);
        setAttribute(Qt::WA_Hover, _tappable);
        if (_tappable) {
            setCursor(Qt::PointingHandCursor);
            setAccessiblePresentation(this, {QAccessible::Button, _selected, false});
        } else {
            setAccessiblePresentation(this, {QAccessible::StaticText, _selected, false});
        }
        // A selected row starts fully tinted. When it is to fade in and reduced motion is off, it
        // starts at 0 and an animation raises the tint.
        _tint = _selected ? 1.0 : 0.0;
        if (_selected && fadeIn && !ReducedMotion::enabled()) {
            _tint = 0.0;
            auto *fade = new QVariantAnimation(this);
            fade->setDuration(selectionFadeMilliseconds);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            // Each animation step stores the tint and repaints. The animation is deleted when it
            // stops and is owned by the row, so it goes with the row.
            connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                _tint = value.toDouble();
                update();
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

    bool isTappable() const { return _tappable; }

    // The row's texts wrap, so its height follows its width.
    bool hasHeightForWidth() const override { return layout() != nullptr && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
    QSize sizeHint() const override { return layout() != nullptr ? layout()->totalSizeHint() : QSize(); }
    QSize minimumSizeHint() const override
    {
        return layout() != nullptr ? layout()->totalMinimumSize() : QSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LunverisSemanticColors &colours = lunverisColors(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
        // While tinted, the row gets a gold fill of selectedTint × tint and a three-pixel gold bar
        // at the start edge at opacity tint. Halfway through the fade, that is a 5% fill and a
        // half-opaque bar.
        if (_tint > 0) {
            painter.fillPath(shape, withOpacity(colours.gold, selectedTint * _tint));
            painter.save();
            painter.setClipPath(shape);
            painter.fillRect(QRect(isRightToLeft() ? width() - 3 : 0, 0, 3, height()),
                             withOpacity(colours.gold, _tint));
            painter.restore();
        } else if (_tappable && underMouse()) {
            painter.fillPath(shape, withOpacity(colours.textPrimary, 0.04));
        }
        if (hasFocus()) {
            painter.setPen(QPen(colours.accent, 2));
            painter.drawPath(shape);
        }
    }

    // Left empty so that tapping never toggles the row.
    void nextCheckState() override {}

private:
    bool _selected;
    bool _tappable;
    double _tint = 0;
};

QWidget *buildLanguageRow(const LunverisLibraryLanguageAction &row, bool fadeIn, QWidget *parent)
{
    const LunverisSemanticColors &colours = lunverisColors(parent);
    auto *button = new LanguageRow(row, fadeIn, parent);
    if (row.onSelect) {
        // The callback is copied into the connection, so a later content change does not alter
        // what this row runs.
        QObject::connect(button, &QAbstractButton::clicked, button, [select = row.onSelect] { select(); });
    }
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    const QColor colour = stateColour(row.state, colours);
    // The state glyph is aligned to the top, so it stays beside the first line when the texts
    // wrap.
    line->addWidget(glyphLabel(stateGlyph(row.state, true), colour, 20, button), 0, Qt::AlignTop);
    line->addSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    PlainTextLabel *label = styledLabel(row.label, LunverisTextRole::largeLabel, colours.textPrimary, button);
    // The selected edition's label is set in bold.
    if (row.selected) {
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
    }
    texts->addWidget(label);
    if (!row.stateText.isEmpty()) {
        texts->addWidget(styledLabel(row.stateText, LunverisTextRole::smallBody, colours.textMuted, button));
    }
    if (row.versionText) {
        PlainTextLabel *version =
            styledLabel(*row.versionText, LunverisTextRole::smallBody, colours.textMuted, button);
        version->setObjectName(QStringLiteral("lunveris-publication-version-") + row.languageCode);
        texts->addWidget(version);
    }
    line->addLayout(texts, 1);
    // Only the selected row shows the checked radio glyph at its end.
    if (row.selected) {
        line->addSpacing(8);
        line->addWidget(glyphLabel(LunverisIconGlyph::radioChecked, colours.gold, 18, button), 0,
                        Qt::AlignTop);
    }
    column->addLayout(line);

    if (row.progress) {
        QProgressBar *bar = progressBar(*row.progress, 4, button);
        bar->setObjectName(QStringLiteral("lunveris-publication-progress-") + row.languageCode);
        column->addWidget(bar);
    }
    // The action button appears only on the selected row, and only when it has both a label and a
    // callback. An update uses the sync glyph; any other state uses the download glyph.
    if (row.selected && row.actionLabel && row.onAction) {
        auto *action = new RowActionButton(*row.actionLabel,
                                           row.state == LunverisLibraryLanguageState::updateAvailable
                                               ? LunverisIconGlyph::sync
                                               : LunverisIconGlyph::download,
                                           button);
        action->setObjectName(QStringLiteral("lunveris-publication-action-") + row.languageCode);
        QObject::connect(action, &QAbstractButton::clicked, action, [act = row.onAction] { act(); });
        // AlignLeading keeps the button at the start side instead of stretching it across the row.
        column->addWidget(action, 0, Qt::AlignLeading);
    }
    return button;
}

} // namespace

LunverisLibraryWorkCard::LunverisLibraryWorkCard(LunverisLibraryWorkCardContent content,
                                                 std::unique_ptr<QWidget> coverView,
                                                 std::optional<int> widthHint, QWidget *parent)
    : QWidget(parent), _content(std::move(content)), _coverView(coverView.release())
{
    setObjectName(QStringLiteral("lunveris-book-card"));
    setAccessibleName(_content.title);
    if (_coverView) {
        _coverView->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(padding, padding, padding, padding);
    _layout->setSpacing(0);
    // A width hint lets the first build already choose the right composition. Without one, arrange
    // assumes largeWidth until the first resize.
    if (widthHint) {
        // The padding on both sides is taken off; the result never goes below 0.
        _innerWidth = std::max(0, *widthHint - 2 * padding);
    }
    arrange(true);
}

LunverisLibraryWorkCard::~LunverisLibraryWorkCard() = default;

LunverisLibraryWorkCard::Composition LunverisLibraryWorkCard::compositionFor(int innerWidth)
{
    return innerWidth >= wideWidth ? Composition::wide : Composition::compact;
}

QSize LunverisLibraryWorkCard::coverFrameSizeFor(int innerWidth)
{
    // Four sizes by width. At or above largeWidth the cover is 148×210, down to wideWidth it is
    // 132×188, and in the compact composition it is 120×174 from roomyCompactWidth or 96×144 below
    // that.
    if (innerWidth >= largeWidth) {
        return {148, 210};
    }
    if (innerWidth >= wideWidth) {
        return {132, 188};
    }
    return innerWidth >= roomyCompactWidth ? QSize(120, 174) : QSize(96, 144);
}

int LunverisLibraryWorkCard::languageColumnWidthFor(int innerWidth)
{
    if (innerWidth < wideWidth) {
        // The compact composition stacks the languages under the cover and reading column, so it
        // has no fixed column width.
        return 0;
    }
    return innerWidth >= largeWidth ? 280 : 228;
}

QSize LunverisLibraryWorkCard::coverFrameSize() const
{
    return _coverFrameSize;
}

int LunverisLibraryWorkCard::languageColumnWidth() const
{
    return _languageColumnWidth;
}

bool LunverisLibraryWorkCard::hasHeightForWidth() const
{
    return true;
}

int LunverisLibraryWorkCard::heightForWidth(int width) const
{
    // The layout's height includes the card's padding.
    return _layout->totalHeightForWidth(width);
}

void LunverisLibraryWorkCard::setContent(LunverisLibraryWorkCardContent content)
{
    // The comparison is made before the content is replaced, and the selected language of the old
    // content is collected for the fade. If several rows are selected, the last one counts.
    const bool same = content.showsSameAs(_content);
    std::optional<QString> previouslySelected;
    for (const LunverisLibraryLanguageAction &row : _content.languageRows) {
        if (row.selected) {
            previouslySelected = row.languageCode;
        }
    }
    _content = std::move(content);
    setAccessibleName(_content.title);
    // The same view keeps its widgets: their callbacks name equal data.
    if (!same) {
        rebuild(previouslySelected);
    }
}

void LunverisLibraryWorkCard::setCoverView(std::unique_ptr<QWidget> coverView)
{
    // The old view is hidden at once and deleted once its pending events are done.
    if (_coverView) {
        _coverView->hide();
        _coverView->deleteLater();
    }
    _coverView = coverView.release();
    if (_coverView) {
        _coverView->setParent(this);
    }
    // No previous selection is passed, so a new cover brings no fade.
    rebuild(std::nullopt);
}

void LunverisLibraryWorkCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the same inner width as the constructor: the card width minus padding on both sides.
    _innerWidth = std::max(0, event->size().width() - 2 * padding);
    arrange(false);
}

void LunverisLibraryWorkCard::arrange(bool force)
{
    // An unknown width counts as largeWidth: the wide composition with the largest cover.
    const int inner = _innerWidth.value_or(largeWidth);
    const Composition composition = compositionFor(inner);
    const QSize cover = coverFrameSizeFor(inner);
    const int languageWidth = languageColumnWidthFor(inner);
    if (!force && _frame != nullptr && composition == _composition && cover == _coverFrameSize &&
        languageWidth == _languageColumnWidth) {
        return;
    }
    _composition = composition;
    _coverFrameSize = cover;
    _languageColumnWidth = languageWidth;
    rebuild(std::nullopt);
}

void LunverisLibraryWorkCard::rebuild(const std::optional<QString> &previouslySelected)
{
    // Focus inside the old frame comes back to the control with the same key.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    const QString focusedKey = hadFocus ? focused->objectName() : QString();

    // The cover view goes back onto the card before the old frame is dropped, because deleting the
    // old cover frame would delete the view with it. It stays hidden until the new frame holds it.
    if (_coverView) {
        _coverView->setParent(this);
        _coverView->hide();
    }
    // Taking the old frame out of the tree at once means findChild cannot match a key from it. The
    // frame is deleted once its events are done.
    if (_frame != nullptr) {
        _layout->removeWidget(_frame);
        _frame->hide();
        _frame->setParent(nullptr);
        _frame->deleteLater();
        _frame = nullptr;
    }

    _frame = new QWidget(this);
    if (_composition == Composition::wide) {
        auto *row = new QHBoxLayout(_frame);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Wide: the cover, then the reading column with stretch 5, then the language column at its
        // fixed width.
        row->addWidget(buildCoverFrame(_frame), 0, Qt::AlignTop);
        row->addSpacing(LunverisMetrics::spaceExtraLarge);
        row->addWidget(buildReadingColumn(_frame), 5, Qt::AlignTop);
        row->addSpacing(LunverisMetrics::spaceExtraLarge);
        QWidget *languages = buildLanguageColumn(_frame, true, previouslySelected);
        languages->setFixedWidth(_languageColumnWidth);
        row->addWidget(languages, 0);
    } else {
        auto *column = new QVBoxLayout(_frame);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *top = new QHBoxLayout;
        top->setSpacing(0);
        top->addWidget(buildCoverFrame(_frame), 0, Qt::AlignTop);
        top->addSpacing(16);
        top->addWidget(buildReadingColumn(_frame), 1, Qt::AlignTop);
        column->addLayout(top);
        // Compact: the divider and the language column are added only when there are rows.
        if (!_content.languageRows.isEmpty()) {
            column->addSpacing(LunverisMetrics::spaceExtraLarge);
            auto *divider = new QFrame(_frame);
            divider->setObjectName(QStringLiteral("lunveris-work-divider"));
            divider->setFixedHeight(1);
            divider->setFrameShape(QFrame::NoFrame);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, lunverisColors(this).surface);
            divider->setPalette(palette);
            column->addWidget(divider);
            column->addSpacing(16);
            column->addWidget(buildLanguageColumn(_frame, false, previouslySelected));
        }
    }
    _layout->addWidget(_frame);
    _frame->show();
    // The card's height for a given width has changed with the new frame, so the layouts above are
    // asked again.
    updateGeometry();

    if (hadFocus) {
        QWidget *target = focused && isAncestorOf(focused) ? focused.data() : nullptr;
        if (target == nullptr && !focusedKey.isEmpty()) {
            target = findChild<QWidget *>(focusedKey);
        }
        // A control that was found but can no longer take focus (disabled, hidden, or without Tab
        // focus) is replaced.
        if (target == nullptr || !takesFocus(target)) {
            target = focusReplacement(focusedKey);
        }
        if (target != nullptr) {
            target->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool LunverisLibraryWorkCard::takesFocus(const QWidget *widget) const
{
    // A widget takes focus only when it is enabled, visible within the card, and its focus policy
    // includes Tab focus.
    return widget->isEnabled() && widget->isVisibleTo(this) && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

QWidget *LunverisLibraryWorkCard::focusReplacement(const QString &key) const
{
    // A row's action ends with its download, or turns into another: the focus stays with that edition.
    static const QString actionPrefix = QStringLiteral("lunveris-publication-action-");
    QList<QWidget *> candidates;
    // For example, the key "lunveris-publication-action-fr" first tries
    // "lunveris-publication-language-fr".
    if (key.startsWith(actionPrefix)) {
        candidates.append(findChild<QWidget *>(QStringLiteral("lunveris-publication-language-") +
                                               key.mid(actionPrefix.size())));
    }
    candidates.append(findChild<QWidget *>(QStringLiteral("lunveris-work-continue")));
    if (_frame != nullptr) {
        candidates.append(_frame->findChildren<QWidget *>());
    }
    // The candidates are tried in order: the same edition's row, the continue button, then every
    // widget of the frame in findChildren order. The first that can take focus wins.
    for (QWidget *candidate : std::as_const(candidates)) {
        if (candidate != nullptr && takesFocus(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

QWidget *LunverisLibraryWorkCard::buildCoverFrame(QWidget *parent)
{
    auto *frame = new CoverFrame(_coverFrameSize, parent);
    if (_coverView) {
        frame->hold(_coverView);
    }
    return frame;
}

QWidget *LunverisLibraryWorkCard::buildReadingColumn(QWidget *parent)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *reading = new QWidget(parent);
    reading->setObjectName(QStringLiteral("lunveris-work-reading-information"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    reading->setSizePolicy(policy);
    auto *column = new QVBoxLayout(reading);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PlainTextLabel *title =
        styledLabel(_content.title, LunverisTextRole::largeTitle, colours.textPrimary, reading);
    title->setObjectName(QStringLiteral("lunveris-work-title"));
    setAccessiblePresentation(title, {QAccessible::Heading, false, false});
    column->addWidget(title);

    column->addSpacing(8);
    const QColor stateInk = stateColour(_content.state, colours);
    auto *stateLine = new QHBoxLayout;
    stateLine->setSpacing(8);
    stateLine->addWidget(glyphLabel(stateGlyph(_content.state, false), stateInk, 18, reading), 0,
                         Qt::AlignVCenter);
    PlainTextLabel *stateText =
        styledLabel(_content.stateText, LunverisTextRole::smallBody, stateInk, reading);
    stateText->setObjectName(QStringLiteral("lunveris-work-state"));
    stateLine->addWidget(stateText, 1);
    column->addLayout(stateLine);

    // A chapter title is preferred. Without one, the chapter count is shown instead, smaller and
    // muted.
    if (_content.chapterTitle || _content.chapterCountText) {
        column->addSpacing(16);
        PlainTextLabel *chapter = _content.chapterTitle
                                      ? styledLabel(*_content.chapterTitle, LunverisTextRole::mediumBody,
                                                    colours.textPrimary, reading)
                                      : styledLabel(*_content.chapterCountText, LunverisTextRole::smallBody,
                                                    colours.textMuted, reading);
        chapter->setObjectName(QStringLiteral("lunveris-work-chapter"));
        column->addWidget(chapter);
    }

    // The progress line appears only when there is both a value and a label. The value is clamped
    // first, so 0.456 shows "46%" and 1.3 shows "100%".
    if (_content.progress && _content.progressLabel) {
        const double progress = std::clamp(*_content.progress, 0.0, 1.0);
        const QString percentage = QString::number(std::lround(progress * 100)) + QLatin1Char('%');
        column->addSpacing(12);
        auto *progressLine = new QHBoxLayout;
        progressLine->setSpacing(8);
        progressLine->addWidget(
            styledLabel(*_content.progressLabel, LunverisTextRole::smallBody, colours.textMuted, reading), 1);
        PlainTextLabel *percent =
            styledLabel(percentage, LunverisTextRole::smallBody, colours.textPrimary, reading, false);
        percent->setObjectName(QStringLiteral("lunveris-work-progress-percentage"));
        progressLine->addWidget(percent, 0);
        column->addLayout(progressLine);
        column->addSpacing(4);
        QProgressBar *bar = progressBar(progress, 6, reading);
        bar->setObjectName(QStringLiteral("lunveris-work-progress"));
        bar->setAccessibleName(*_content.progressLabel);
        bar->setAccessibleDescription(percentage);
        column->addWidget(bar);
    }

    // The button appears when there is a label and either a callback or an explicit disabled
    // state. It is enabled only when it is enabled and has a callback, so a label with no callback
    // and continueEnabled set shows no button at all.
    if (_content.continueLabel && (_content.onContinue || !_content.continueEnabled)) {
        column->addSpacing(16);
        auto *button = new FilledButton(*_content.continueLabel, reading);
        button->setObjectName(QStringLiteral("lunveris-work-continue"));
        button->setEnabled(_content.continueEnabled && static_cast<bool>(_content.onContinue));
        if (_content.onContinue) {
            connect(button, &QAbstractButton::clicked, button, [open = _content.onContinue] { open(); });
        }
        column->addWidget(button, 0, Qt::AlignLeading);
    }
    // The stretch keeps the column's items at the top when the cover is taller.
    column->addStretch(1);
    return reading;
}

QWidget *LunverisLibraryWorkCard::buildLanguageColumn(QWidget *parent, bool separated,
                                                      const std::optional<QString> &previouslySelected)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    QWidget *box = separated ? new SeparatedBox(parent) : new QWidget(parent);
    box->setObjectName(QStringLiteral("lunveris-publication-languages"));
    // Without rows, an empty box is returned. In the wide composition it still takes its fixed
    // width.
    if (_content.languageRows.isEmpty()) {
        return box;
    }
    auto *column = new QVBoxLayout(box);
    const int start = separated ? 16 : 0;
    // The 16-pixel gap from the separating line sits on the start side: left in left-to-right
    // layouts, right otherwise.
    column->setContentsMargins(isRightToLeft() ? 0 : start, 0, isRightToLeft() ? start : 0, 0);
    column->setSpacing(0);
    column->addWidget(
        styledLabel(_content.languagesLabel, LunverisTextRole::largeLabel, colours.textPrimary, box));
    column->addSpacing(8);
    for (qsizetype index = 0; index < _content.languageRows.size(); ++index) {
        if (index > 0) {
            column->addSpacing(4);
        }
        const LunverisLibraryLanguageAction &row = _content.languageRows.at(index);
        // A selection moved from another row fades in; a card built afresh shows it at once.
        const bool fadeIn = previouslySelected && *previouslySelected != row.languageCode;
        column->addWidget(buildLanguageRow(row, fadeIn, box));
    }
    column->addStretch(1);
    return box;
}

void LunverisLibraryWorkCard::paintEvent(QPaintEvent *)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half a pixel so that antialiased edges land on pixel boundaries. It
    // leaves 1.5 pixels at the bottom for the shadow.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QPainterPath shadow;
    // The shadow is the same shape moved down by 1.5 pixels and painted first. The raised surface
    // then covers all but a thin band along the bottom.
    shadow.addRoundedRect(box.translated(0, 1.5), cardRadius, cardRadius);
    painter.fillPath(shadow, design().shadowColor(LunverisMetrics::shadowOpacity));
    QPainterPath shape;
    shape.addRoundedRect(box, cardRadius, cardRadius);
    painter.fillPath(shape, colours.raisedSurface);
}

} // namespace lunveris
