/*
 * Builds the reader's controls sheet and shows it through the window's overlay host. The
 * constructor places the titles, one icon button per entry of readingControlEntries() in a
 * wrapping flow, and the zoom group, all inside a vertically scrolling area. Each button closes
 * the overlay with its control as the result. _buttons keeps the same order as
 * readingControlEntries(), and retranslate and button() rely on that to map indices to controls.
 * open throws StateError when there is no overlay host, and it focuses the first enabled button
 * after showing the sheet.
 */
#include "reading/views/reading_controls_sheet.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "reading/views/reading_overlay_parts.h"
#include "reading/views/reading_zoom_group.h"
#include "ui/flow_layout.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int controlsSheetPadding = LunverisMetrics::pagePadding;
constexpr int controlsSheetSpacing = LunverisMetrics::spaceSmall;
constexpr int controlsIconExtent = 19;

// interfaceLanguage breaks out of the switch to the language glyph after it, which also covers any
// value outside the enum.
LunverisIconGlyph controlGlyph(ReadingControl control)
{
    switch (control) {
    case ReadingControl::tableOfContents:
        return LunverisIconGlyph::book;
    case ReadingControl::search:
        return LunverisIconGlyph::search;
    case ReadingControl::goTo:
        return LunverisIconGlyph::locationTarget;
    case ReadingControl::studyMarkers:
        return LunverisIconGlyph::bookmarks;
    case ReadingControl::addStudyMarker:
        return LunverisIconGlyph::bookmarkAdd;
    case ReadingControl::readingSettings:
        return LunverisIconGlyph::tune;
    case ReadingControl::interfaceLanguage:
        break;
    }
    return LunverisIconGlyph::language;
}

} // namespace

ReadingControlsSheet::ReadingControlsSheet(Fields fields, const QWidget *context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"reading-context-panel"_s);
    // The theme is taken from context first, so the colours read next are the ones the sheet is
    // shown with.
    carryReadingTheme(this, context, &LunverisSemanticColors::surface);
    const LunverisSemanticColors &colours = lunverisColors(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable content with no horizontal scroll bar makes the button flow wrap to the sheet's
    // width and scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Created without a parent; setWidget at the end reparents it into the scroll area.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(controlsSheetPadding, controlsSheetPadding, controlsSheetPadding,
                               controlsSheetPadding);
    column->setSpacing(controlsSheetSpacing);
    column->addWidget(readingOverlayLabel(fields.publicationTitle, LunverisTextRole::largeTitle,
                                          colours.textPrimary, this));
    column->addWidget(
        readingOverlayLabel(fields.chapterTitle, LunverisTextRole::smallBody, colours.textMuted, this));
    column->addSpacing(controlsSheetSpacing);

    auto *group = new QWidget;
    auto *flow = new FlowLayout(controlsSheetSpacing, controlsSheetSpacing, group);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ReadingControlEntry &entry : readingControlEntries()) {
        // Buttons start without text; retranslate fills it in from each entry's textId.
        QPushButton *button = readingOverlayButton(entry.key, {}, u"outlined"_s, this);
        button->setIcon(lunverisIcon(controlGlyph(entry.control), colours.accent));
        button->setIconSize(QSize(controlsIconExtent, controlsIconExtent));
        // An empty isEnabled leaves every button enabled.
        button->setEnabled(!fields.isEnabled || fields.isEnabled(entry.control));
        // The control is copied into the lambda so each button reports its own entry.
        const ReadingControl control = entry.control;
        connect(button, &QPushButton::clicked, this, [this, control] {
            if (OverlayHost *host = OverlayHost::of(this)) {
                // Closing with the control resolves the result returned by open; without a host
                // the click does nothing.
                host->closeOverlay(this, control);
            }
        });
        flow->addWidget(button);
        _buttons.append(button);
    }
    column->addWidget(group);
    column->addSpacing(controlsSheetSpacing);
    // The three font-size callbacks move into the zoom group, which calls them directly without
    // closing the sheet.
    _zoom = new ReadingZoomGroup(context, std::move(fields.onDecreaseFontSize),
                                 std::move(fields.onResetFontSize), std::move(fields.onIncreaseFontSize));
    column->addWidget(_zoom, 0, Qt::AlignLeading);
    column->addStretch(1);
    scroll->setWidget(content);
    // context supplies the translations while the sheet is not yet in a window; afterwards the
    // Retranslator uses the sheet itself.
    retranslate(context);
    // Once shown, the texts follow the window's interface language.
    new Retranslator(this, [this] { retranslate(this); });
}

void ReadingControlsSheet::retranslate(const QObject *context)
{
    const QList<ReadingControlEntry> &entries = readingControlEntries();
    // Bounding by both lists keeps a size mismatch from indexing past either one.
    for (qsizetype index = 0; index < entries.size() && index < _buttons.size(); ++index) {
        _buttons.at(index)->setText(readerText(context, entries.at(index).textId));
    }
    _zoom->retranslate(context);
}

PendingResult<ReadingControl> ReadingControlsSheet::open(QWidget *opener, Fields fields)
{
    // A null opener is treated like an opener whose window has no host.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(u"The reading controls need a window with an overlay host."_s);
    }
    auto sheet = std::make_unique<ReadingControlsSheet>(std::move(fields), opener);
    // The raw pointer is kept before ownership moves to the host, so the shown sheet can still be
    // focused.
    ReadingControlsSheet *shown = sheet.get();
    PendingResult<ReadingControl> result =
        host->showSheet<ReadingControl>(std::move(sheet), SheetOptions{.openedFrom = opener});
    for (QPushButton *button : shown->_buttons) {
        if (button->isEnabled()) {
            // Focus goes to the first enabled button in entry order; when none is enabled, focus
            // is left where it was.
            button->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
    return result;
}

QPushButton *ReadingControlsSheet::button(ReadingControl control) const
{
    const QList<ReadingControlEntry> &entries = readingControlEntries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries.at(index).control == control) {
            // value() gives null when the index lies past the end of the buttons list.
            return _buttons.value(index);
        }
    }
    return nullptr;
}

void ReadingControlsSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The zoom buttons show their shortcut badges by the window's width.
    for (QWidget *command :
         {static_cast<QWidget *>(_zoom->decreaseButton()), static_cast<QWidget *>(_zoom->resetButton()),
          static_cast<QWidget *>(_zoom->increaseButton())}) {
        // updateGeometry makes the layout ask each zoom button for its size hint again after the
        // width change.
        command->updateGeometry();
    }
}

} // namespace lunveris
