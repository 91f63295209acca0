#pragma once

#include "ui/overlay_host.h"
#include "ui/pending_result.h"

#include <QIcon>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace lunveris {

class AnchoredMenuItem;
class PlainTextLabel;

/// A popup list of choices opened at a control, over the window's overlay host (see
/// OverlayHost::showAnchored for where it goes), and awaited through its close: the key of the chosen
/// item, or nothing when it is dismissed by a tap outside or Escape.
///
/// Up and Down move between the enabled items (wrapping around), Home and End go to the ends, Page Up
/// and Page Down by a screenful, Enter, Return or Space choose; items that do not fit scroll.
class AnchoredMenu : public QWidget {
    Q_OBJECT

public:
    explicit AnchoredMenu(QWidget *parent = nullptr);

    /// A heading above the items, shown as plain text; an empty title hides it.
    void setTitle(const QString &title);
    QString title() const;

    /// Appends an item; key is its element key (object name) and what the menu closes with.
    AnchoredMenuItem *addItem(const QString &key, const QString &text, const QIcon &icon = {});

    /// Appends an item that shows whether it is the selected choice.
    AnchoredMenuItem *addSelectableItem(const QString &key, const QString &text, bool selected,
                                        const QIcon &icon = {});

    /// Removes every item, so that an open menu can be filled again as what it shows changes; it stays
    /// open and keeps the focus inside itself. Returns the key of the item that had the focus (empty
    /// when none had), for focusItem once the items are added again.
    QString clearItems();

    /// Gives the focus to the enabled item with that key; false when there is none.
    bool focusItem(const QString &key);

    QList<AnchoredMenuItem *> items() const;

    /// The item with that key, or nullptr.
    AnchoredMenuItem *item(const QString &key) const;

    /// Gives the focus to the selected item, else to the first enabled one.
    void focusInitialItem();

    /// Opens menu at anchor in the overlay host of anchor's window, which takes it over, drawn as options
    /// say (a menu's corners and shadow by default); throws StateError when anchor is missing or its
    /// window has no overlay host.
    static PendingResult<QString> open(std::unique_ptr<AnchoredMenu> menu, QWidget *anchor,
                                       AnchoredOptions options = {});

    QSize sizeHint() const override;

signals:
    /// An item was chosen.
    void triggered(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool moveFocus(int key);
    QList<AnchoredMenuItem *> enabledItems() const;

    PlainTextLabel *_title = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
};

} // namespace lunveris
