/*
 * Builds the two study-marker dialogs shown on an overlay host: one edits a marker's title, colour
 * and note, the other confirms its removal. Each dialog is made by its static show and handed to
 * the host's showDialog. Both close through closeBookmarkDialog, where a value closes the overlay
 * with that result and no value dismisses it. The edit dialog writes every change of its fields
 * straight into the shared BookmarkEditValues, so the caller reads the edited texts and colour
 * from that object, not from the boolean result. All visible texts are set in retranslate, which
 * each constructor hands to a Retranslator as its last step.
 */
#include "reading/views/bookmark_edit_dialog.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "ui/overlay_host.h"
#include "ui/retranslator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

namespace {

// Both dialogs use this fixed width, so long texts wrap or widen the height, never the width.
constexpr int bookmarkDialogWidth = 440;
constexpr int bookmarkDialogPadding = LunverisMetrics::pagePadding;
// Space between one field block and the next; a label and its own field are only 4 apart.
constexpr int bookmarkFieldGap = 16;

// Heading shared by both dialogs: plain text (no markup is interpreted), wrapped, in the theme's
// medium title font.
QLabel *bookmarkDialogHeading(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::mediumTitle, label->font()));
    return label;
}

// The buddy ties the label to the field it names; the label's text is filled in later by
// retranslate.
QLabel *bookmarkFieldLabel(QWidget *parent, QWidget *buddy)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

// kind ("text" or "filled" in this file) goes into the lunverisButton property before
// styleLunverisControl runs. autoDefault is off, so a button does not become the default button
// when it takes focus.
QPushButton *bookmarkDialogButton(QWidget *parent, const QString &name, const char *kind)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("lunverisButton", QString::fromLatin1(kind));
    button->setAutoDefault(false);
    styleLunverisControl(button);
    return button;
}

// The leading stretch pushes the buttons to the trailing end, kept in the order given and 8 apart.
QHBoxLayout *bookmarkDialogActions(const QList<QPushButton *> &buttons)
{
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    for (QPushButton *button : buttons) {
        actions->addWidget(button);
    }
    return actions;
}

// A value closes the overlay with that boolean, while no value dismisses it. If the dialog is not
// on an overlay host, nothing happens and the dialog stays open.
void closeBookmarkDialog(QWidget *dialog, std::optional<bool> result)
{
    OverlayHost *host = OverlayHost::of(dialog);
    if (host == nullptr) {
        return;
    }
    if (result) {
        host->closeOverlay(dialog, *result);
    } else {
        host->dismissOverlay(dialog);
    }
}

} // namespace

// Seeds values from marker before any field exists: a missing title or note becomes an empty
// string, and the colour is normalized. The fields are then created from values, so values and
// fields start out equal.
BookmarkEditDialog::BookmarkEditDialog(const ReaderMarker &marker, std::shared_ptr<BookmarkEditValues> values,
                                       QWidget *parent)
    : QWidget(parent), _values(std::move(values))
{
    setObjectName(QStringLiteral("bookmark-edit-dialog"));
    setFixedWidth(bookmarkDialogWidth);
    _values->title = marker.title.value_or(QString());
    _values->note = marker.note.value_or(QString());
    _values->color = ReaderMarker::normalizedColor(marker.color);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(bookmarkDialogPadding, bookmarkDialogPadding, bookmarkDialogPadding,
                               bookmarkDialogPadding);
    layout->setSpacing(0);
    _heading = bookmarkDialogHeading(this, QStringLiteral("bookmark-edit-heading"));
    layout->addWidget(_heading);
    layout->addSpacing(bookmarkFieldGap);

    _title = new QLineEdit(_values->title, this);
    _title->setObjectName(QStringLiteral("bookmark-edit-title"));
    _titleLabel = bookmarkFieldLabel(this, _title);
    layout->addWidget(_titleLabel);
    layout->addSpacing(4);
    layout->addWidget(_title);
    layout->addSpacing(bookmarkFieldGap);

    _color = new QComboBox(this);
    _color->setObjectName(QStringLiteral("bookmark-edit-color"));
    for (const QString &color : ReaderMarker::colors()) {
        _color->addItem(QString(), color);
    }
    // Items were added in colors() order, so a colour's position in that list is also its index in
    // the drop-down.
    _color->setCurrentIndex(static_cast<int>(ReaderMarker::colors().indexOf(_values->color)));
    layout->addWidget(_color);
    layout->addSpacing(bookmarkFieldGap);

    _note = new QLineEdit(_values->note, this);
    _note->setObjectName(QStringLiteral("bookmark-edit-note"));
    _noteLabel = bookmarkFieldLabel(this, _note);
    layout->addWidget(_noteLabel);
    layout->addSpacing(4);
    layout->addWidget(_note);
    layout->addSpacing(bookmarkDialogPadding);

    _cancel = bookmarkDialogButton(this, QStringLiteral("bookmark-edit-cancel"), "text");
    _save = bookmarkDialogButton(this, QStringLiteral("bookmark-edit-save"), "text");
    _remove = bookmarkDialogButton(this, QStringLiteral("bookmark-edit-remove"), "text");
    layout->addLayout(bookmarkDialogActions({_cancel, _save, _remove}));

    // Every edit is written at once into the shared values, so values always matches the fields,
    // whatever way the dialog later closes.
    connect(_title, &QLineEdit::textChanged, this, [this](const QString &text) { _values->title = text; });
    connect(_note, &QLineEdit::textChanged, this, [this](const QString &text) { _values->note = text; });
    // An index of -1 (no current item) is ignored, so values keeps the last real colour.
    connect(_color, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            _values->color = _color->itemData(index).toString();
        }
    });
    // Return in either text field saves, just as the save button does.
    connect(_title, &QLineEdit::returnPressed, this, [this] { close(true); });
    connect(_note, &QLineEdit::returnPressed, this, [this] { close(true); });
    // Cancel gives no value, the same as Escape; only remove gives false.
    connect(_cancel, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    connect(_save, &QPushButton::clicked, this, [this] { close(true); });
    connect(_remove, &QPushButton::clicked, this, [this] { close(false); });
    new Retranslator(this, [this] { retranslate(); });
}

// Gives no result at once when opener is null or has no overlay host; otherwise the host takes
// ownership of the dialog.
std::optional<PendingResult<bool>> BookmarkEditDialog::show(QWidget *opener, const ReaderMarker &marker,
                                                            std::shared_ptr<BookmarkEditValues> values)
{
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        return std::nullopt;
    }
    auto dialog = std::make_unique<BookmarkEditDialog>(marker, std::move(values));
    // The title field's raw pointer is kept because the unique_ptr is empty after the move into
    // showDialog. Focus is set only afterwards, once the host holds the dialog.
    QLineEdit *title = dialog->_title;
    PendingResult<bool> result =
        host->showDialog<bool>(std::move(dialog), DialogOptions{.openedFrom = opener});
    title->setFocus(Qt::PopupFocusReason);
    return result;
}

// Escape is consumed here and dismisses the dialog without a result; every other key goes on to
// QWidget.
void BookmarkEditDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Each colour item is labelled by position with the key "reader." plus the colour, so a colour
// "yellow" looks up "reader.yellow". The accessible names copy the label texts, so they must be
// set after the labels.
void BookmarkEditDialog::retranslate()
{
    _heading->setText(readerText(this, u"reader.edit_study_marker"));
    _titleLabel->setText(readerText(this, u"reader.title"));
    _noteLabel->setText(readerText(this, u"reader.note"));
    _title->setAccessibleName(_titleLabel->text());
    _note->setAccessibleName(_noteLabel->text());
    const QStringList &colors = ReaderMarker::colors();
    for (int index = 0; index < _color->count(); ++index) {
        _color->setItemText(index, readerText(this, QStringLiteral("reader.") + colors.at(index)));
    }
    _cancel->setText(readerText(this, u"reader.cancel"));
    _save->setText(readerText(this, u"reader.save"));
    _remove->setText(readerText(this, u"reader.remove_study_marker"));
}

void BookmarkEditDialog::close(std::optional<bool> result)
{
    closeBookmarkDialog(this, result);
}

// Cancel gives false and the filled confirm button gives true; Escape, handled in keyPressEvent,
// gives no value.
BookmarkRemovalDialog::BookmarkRemovalDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookmark-remove-dialog"));
    setFixedWidth(bookmarkDialogWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(bookmarkDialogPadding, bookmarkDialogPadding, bookmarkDialogPadding,
                               bookmarkDialogPadding);
    layout->setSpacing(0);
    _heading = bookmarkDialogHeading(this, QStringLiteral("bookmark-remove-heading"));
    layout->addWidget(_heading);
    layout->addSpacing(bookmarkFieldGap);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("bookmark-remove-text"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    layout->addWidget(_text);
    layout->addSpacing(bookmarkDialogPadding);
    _cancel = bookmarkDialogButton(this, QStringLiteral("bookmark-remove-cancel"), "text");
    _remove = bookmarkDialogButton(this, QStringLiteral("bookmark-remove-confirm"), "filled");
    layout->addLayout(bookmarkDialogActions({_cancel, _remove}));
    connect(_cancel, &QPushButton::clicked, this, [this] { close(false); });
    connect(_remove, &QPushButton::clicked, this, [this] { close(true); });
    new Retranslator(this, [this] { retranslate(); });
}

std::optional<PendingResult<bool>> BookmarkRemovalDialog::show(QWidget *opener)
{
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        return std::nullopt;
    }
    auto dialog = std::make_unique<BookmarkRemovalDialog>();
    // The safe choice has the focus, so that a stray Return removes nothing.
    QPushButton *cancel = dialog->_cancel;
    // As in the edit dialog, the pointer is taken before the move and focus is given only after
    // showDialog.
    PendingResult<bool> result =
        host->showDialog<bool>(std::move(dialog), DialogOptions{.openedFrom = opener});
    cancel->setFocus(Qt::PopupFocusReason);
    return result;
}

// Same Escape handling as the edit dialog: consumed, then dismissed without a result.
void BookmarkRemovalDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BookmarkRemovalDialog::retranslate()
{
    _heading->setText(readerText(this, u"reader.remove_study_marker"));
    _text->setText(readerText(this, u"reader.remove_study_marker_confirmation"));
    _cancel->setText(readerText(this, u"reader.cancel"));
    _remove->setText(readerText(this, u"reader.remove_study_marker"));
}

void BookmarkRemovalDialog::close(std::optional<bool> result)
{
    closeBookmarkDialog(this, result);
}

} // namespace lunveris
