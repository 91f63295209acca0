/*
 * Builds the overlay form that asks for a new study marker's title, colour and note. The
 * constructor lays out the widgets with empty texts, and retranslate fills in every text, first
 * for the opener's context and then again whenever the window's interface language changes. open
 * hands the dialog to the opener's overlay host and returns the pending result. Save closes the
 * overlay with input(); Cancel dismisses it without a result.
 */
#include "reading/views/add_study_marker_dialog.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "reading/reader_marker.h"
#include "reading/views/reading_overlay_parts.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// The content width below is measured inside this padding, which the maximum width adds on both
// sides.
constexpr int markerDialogPadding = LunverisMetrics::pagePadding;
constexpr int markerDialogWidth = 420;
constexpr int markerNoteHeight = 96;

} // namespace

AddStudyMarkerDialog::AddStudyMarkerDialog(const QWidget *context, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reading-add-marker-dialog"_s);
    carryReadingTheme(this, context, &LunverisSemanticColors::raisedSurface);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // sizeHint reads this maximum back, so the form always asks for the full content width plus
    // padding.
    setMaximumWidth(markerDialogWidth + 2 * markerDialogPadding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(markerDialogPadding, markerDialogPadding, markerDialogPadding,
                               markerDialogPadding);
    column->setSpacing(8);
    _heading = readingOverlayLabel({}, LunverisTextRole::largeTitle, colours.textPrimary, this);
    column->addWidget(_heading);
    column->addSpacing(8);

    _titleLabel = readingOverlayLabel({}, LunverisTextRole::largeLabel, colours.textMuted, this);
    column->addWidget(_titleLabel);
    _title = new QLineEdit(this);
    _title->setObjectName(u"reading-add-marker-title"_s);
    styleLunverisControl(_title);
    _titleLabel->setBuddy(_title);
    column->addWidget(_title);

    _color = new QComboBox(this);
    _color->setObjectName(u"reading-add-marker-color"_s);
    // Each item starts with empty text and keeps the colour key as its data; retranslate later
    // supplies the visible names in the same order.
    for (const QString &color : ReaderMarker::colors()) {
        _color->addItem(QString(), color);
    }
    // The first colour of ReaderMarker::colors() is preselected, so input() always has a colour.
    _color->setCurrentIndex(0);
    column->addWidget(_color);

    _noteLabel = readingOverlayLabel({}, LunverisTextRole::largeLabel, colours.textMuted, this);
    column->addWidget(_noteLabel);
    _note = new QPlainTextEdit(this);
    _note->setObjectName(u"reading-add-marker-note"_s);
    // Tab leaves the note for the actions, as in every other field.
    _note->setTabChangesFocus(true);
    _note->setFixedHeight(markerNoteHeight);
    _noteLabel->setBuddy(_note);
    column->addWidget(_note);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    _cancel = readingOverlayButton(u"reading-add-marker-cancel"_s, {}, u"text"_s, this);
    _save = readingOverlayButton(u"reading-add-marker-save"_s, {}, u"filled"_s, this);
    actions->addWidget(_cancel);
    actions->addWidget(_save);
    column->addSpacing(16);
    column->addLayout(actions);

    // When no overlay host is found, neither button does anything.
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->dismissOverlay(this);
        }
    });
    connect(_save, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->closeOverlay(this, input());
        }
    });
    // Return in the title field saves, the same as clicking Save.
    connect(_title, &QLineEdit::returnPressed, _save, &QPushButton::click);
    // This call must come after every widget is built, because retranslate sets text on each of
    // them.
    retranslate(context);
    // Once shown, the texts follow the window's interface language.
    new Retranslator(this, [this] { retranslate(this); });
}

void AddStudyMarkerDialog::retranslate(const QObject *context)
{
    _heading->setText(readerText(context, u"reader.add_study_marker"));
    _titleLabel->setText(readerText(context, u"reader.title"));
    _title->setAccessibleName(_titleLabel->text());
    const QStringList &colors = ReaderMarker::colors();
    // The loop is bounded by both counts, so neither the combo box nor the colour list is read
    // past its end.
    for (int index = 0; index < _color->count() && index < colors.size(); ++index) {
        // Each colour key is prefixed with "reader." to form its text key, so the key "red" would
        // look up "reader.red".
        _color->setItemText(index, readerText(context, u"reader."_s + colors.at(index)));
    }
    _noteLabel->setText(readerText(context, u"reader.note"));
    _note->setAccessibleName(_noteLabel->text());
    _cancel->setText(readerText(context, u"reader.cancel"));
    _save->setText(readerText(context, u"reader.save"));
}

PendingResult<AddStudyMarkerInput> AddStudyMarkerDialog::open(QWidget *opener)
{
    // Both a null opener and a window without an overlay host end in the same StateError.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(u"The study marker dialog needs a window with an overlay host."_s);
    }
    // The opener is the context for the dialog's theme and texts; the host receives ownership of
    // the dialog.
    auto dialog = std::make_unique<AddStudyMarkerDialog>(opener);
    AddStudyMarkerDialog *shown = dialog.get();
    PendingResult<AddStudyMarkerInput> result =
        host->showDialog<AddStudyMarkerInput>(std::move(dialog), DialogOptions{.openedFrom = opener});
    // The title gets focus only after showDialog, once the dialog is in the host.
    shown->_title->setFocus(Qt::PopupFocusReason);
    return result;
}

AddStudyMarkerInput AddStudyMarkerDialog::input() const
{
    // The stored colour key passes through normalizedColor; the title and note are passed on
    // exactly as typed.
    return {_title->text(), ReaderMarker::normalizedColor(_color->currentData().toString()),
            _note->toPlainText()};
}

QSize AddStudyMarkerDialog::sizeHint() const
{
    // The height comes from heightForWidth at the maximum width, so it follows the layout at that
    // width.
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

} // namespace lunveris
