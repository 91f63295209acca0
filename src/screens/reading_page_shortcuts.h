#pragma once

#include "reading/publication_chapter_reader_commands.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lunveris {

/// The keyboard of the chapter reader: its page-wide shortcuts while the focus is anywhere inside the
/// page (the search field included), ahead of the page's own widgets and of other shortcuts, and the
/// keyboard scrolling of its reading view. The keys are read by PublicationChapterReaderCommands; a
/// handler returns whether it handled the key, which is then consumed.
class ReadingPageShortcuts : public QObject {
    Q_OBJECT

public:
    using ShortcutHandler = std::function<bool(ReaderPageShortcut)>;
    using ContentKeyHandler = std::function<bool(ReaderContentKey)>;

    ReadingPageShortcuts(QWidget *page, ShortcutHandler onShortcut);
    ~ReadingPageShortcuts() override;

    /// The reading view whose key presses scroll (a rebuilt view replaces the last one).
    void watchReadingView(QWidget *view, ContentKeyHandler onKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool focusIsInPage(QObject *watched) const;

    QPointer<QWidget> _page;
    ShortcutHandler _onShortcut;
    QPointer<QWidget> _view;
    ContentKeyHandler _onContentKey;
};

} // namespace lunveris
