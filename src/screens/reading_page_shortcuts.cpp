/*
 * Filters key events application-wide to match page shortcuts, and on one watched reading view to
 * match content keys. A shortcut counts only when the event's receiver is the focus widget and
 * lies inside the visible page. A ShortcutOverride for any recognised shortcut is accepted, so
 * that the key press follows and reaches the shortcut handler. Content keys are tried only for key
 * presses on the watched view, after the shortcut check has declined them. The destructor removes
 * the application filter.
 */
#include "screens/reading_page_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

namespace lunveris {

ReadingPageShortcuts::ReadingPageShortcuts(QWidget *page, ShortcutHandler onShortcut)
    : QObject(page), _page(page), _onShortcut(std::move(onShortcut))
{
    // Ahead of the focused widget: a field would otherwise take Ctrl+F or Escape for itself.
    qApp->installEventFilter(this);
}

ReadingPageShortcuts::~ReadingPageShortcuts()
{
    qApp->removeEventFilter(this);
}

void ReadingPageShortcuts::watchReadingView(QWidget *view, ContentKeyHandler onKey)
{
    // The previous view stops being filtered. A null view only clears the watch.
    if (_view) {
        _view->removeEventFilter(this);
    }
    _view = view;
    _onContentKey = std::move(onKey);
    if (_view) {
        _view->installEventFilter(this);
    }
}

bool ReadingPageShortcuts::focusIsInPage(QObject *watched) const
{
    QWidget *focus = QApplication::focusWidget();
    // The application filter sees a propagated key event again for each parent it reaches.
    // Requiring the receiver to be the focus widget makes each key count once.
    return _page && focus != nullptr && watched == focus && (focus == _page || _page->isAncestorOf(focus)) &&
           _page->isVisible();
}

bool ReadingPageShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (focusIsInPage(watched) && _onShortcut) {
        const ReaderPageShortcut shortcut =
            PublicationChapterReaderCommands::pageShortcutFor(key->key(), key->modifiers());
        if (shortcut != ReaderPageShortcut::none) {
            if (type == QEvent::ShortcutOverride) {
                // Claimed, so that the key press reaches the page and no other shortcut runs.
                event->accept();
                return true;
            }
            // A handler that returns false lets the key go on to the content check and to normal
            // delivery.
            if (_onShortcut(shortcut)) {
                event->accept();
                return true;
            }
        }
    }
    // Content keys use key presses only, never ShortcutOverride, and only when they arrive at the
    // watched view itself.
    if (type == QEvent::KeyPress && watched == _view && _onContentKey) {
        const ReaderContentKey command = PublicationChapterReaderCommands::contentKeyFor(
            key->key(), key->modifiers(), key->isAutoRepeat());
        if (command != ReaderContentKey::passOn && _onContentKey(command)) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lunveris
