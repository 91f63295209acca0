/*
 * Builds the table-of-contents panel from the reader model's panel data. It holds a frameless
 * scroll area containing an optional wrapped heading and one TableOfContentsRow per entry, in list
 * order, with a trailing stretch that packs the rows at the top. Each row's click calls open with
 * that entry's target. While building, the panel picks the row that currentRow returns.
 */
#include "screens/reading_table_of_contents_panel.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "screens/table_of_contents_row.h"
#include "ui/plain_text_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace lunveris {

using namespace Qt::StringLiterals;

ReadingTableOfContentsPanel::ReadingTableOfContentsPanel(
    const PublicationChapterReaderTocPanel &shown, const QWidget *styleContext,
    std::function<void(const PublicationChapterReaderTarget &)> open, QWidget *parent)
    : SurfacePanel(parent)
{
    setObjectName(u"reading-toc-panel"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Tab goes straight to the entries, which the area scrolls into view; the area shows no focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(2);
    if (shown.heading) {
        auto *heading = new PlainTextLabel(*shown.heading);
        heading->setWordWrap(true);
        heading->setContentsMargins(16, 4, 16, 8);
        // The heading takes the medium-title font of the theme for styleContext's visual mode,
        // falling back to dark when that mode is unknown. The font is based on styleContext's own
        // font.
        heading->setFont(
            LunverisReaderDesign::theme(lunverisVisualModeOf(styleContext).value_or(LunverisVisualMode::dark))
                .font(LunverisTextRole::mediumTitle, styleContext->font()));
        QPalette palette = heading->palette();
        // The colour is set on the label's palette, taken from styleContext rather than from the
        // panel.
        palette.setColor(QPalette::WindowText, lunverisColors(styleContext).textPrimary);
        heading->setPalette(palette);
        column->addWidget(heading);
    }
    bool currentIsActive = false;
    for (const PublicationChapterReaderTocRow &entry : shown.rows) {
        auto *row = new TableOfContentsRow(entry.title, entry.detail, entry.detailBelow, entry.selected,
                                           entry.active);
        // The entry's key becomes the row's object name.
        row->setObjectName(entry.key);
        // The lambda keeps its own copies of open and the target, so it needs nothing from shown
        // after construction.
        connect(row, &QAbstractButton::clicked, this, [open, target = entry.target] { open(target); });
        // The entry the reader is at, else the first one shown as selected.
        if ((entry.active && !currentIsActive) || (entry.selected && _currentRow == nullptr)) {
            _currentRow = row;
            currentIsActive = entry.active;
        }
        column->addWidget(row);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the filled list.
    scroll->setWidget(list);
}

} // namespace lunveris
