#pragma once

#include "reading/publication_chapter_reader_model.h"
#include "screens/surface_panel.h"

#include <functional>

class QAbstractButton;

namespace lunveris {

/// The chapter reader's table-of-contents panel ("reading-toc-panel"): what the reader model lists, the
/// printed table's heading above its entries, in a scroll area that Tab passes through to the rows.
class ReadingTableOfContentsPanel final : public SurfacePanel {
public:
    /// The fonts and colours are those of styleContext, the page the panel is built for; open is called
    /// with the target of a chosen row.
    ReadingTableOfContentsPanel(const PublicationChapterReaderTocPanel &shown, const QWidget *styleContext,
                                std::function<void(const PublicationChapterReaderTarget &)> open,
                                QWidget *parent = nullptr);

    /// The row of the entry the reader is at (else the first row shown as selected), or nullptr.
    QAbstractButton *currentRow() const { return _currentRow; }

private:
    QAbstractButton *_currentRow = nullptr;
};

} // namespace lunveris
