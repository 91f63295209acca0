#pragma once

#include "ui/pending_result.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lunveris {

class PlainTextLabel;

/// What the add-study-marker dialog was saved with: the fields as typed (not trimmed) and a colour
/// of ReaderMarker::colors().
struct AddStudyMarkerInput {
    QString title;
    QString color;
    QString note;

    friend bool operator==(const AddStudyMarkerInput &, const AddStudyMarkerInput &) = default;
};

/// The dialog in which the reader names a new study marker: a title field, a drop-down of the five
/// colours (yellow first and chosen), a note field and the actions "reader.cancel" and "reader.save".
/// Only "reader.save" closes it with the input; every other way closes it with nothing.
///
/// Element keys: "reading-add-marker-dialog", "reading-add-marker-title", "reading-add-marker-color",
/// "reading-add-marker-note", "reading-add-marker-cancel", "reading-add-marker-save".
class AddStudyMarkerDialog : public QWidget {
    Q_OBJECT

public:
    /// The texts come from context's translations, and from the window's once the dialog is shown:
    /// they follow a change of the interface language.
    explicit AddStudyMarkerDialog(const QWidget *context, QWidget *parent = nullptr);

    /// Shows a new dialog over opener's window, which must have an overlay host.
    static PendingResult<AddStudyMarkerInput> open(QWidget *opener);

    QLineEdit *titleField() const { return _title; }
    QComboBox *colorField() const { return _color; }
    QPlainTextEdit *noteField() const { return _note; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *saveButton() const { return _save; }

    /// The input as the fields hold it now.
    AddStudyMarkerInput input() const;

    QSize sizeHint() const override;

private:
    void retranslate(const QObject *context);

    PlainTextLabel *_heading = nullptr;
    PlainTextLabel *_titleLabel = nullptr;
    PlainTextLabel *_noteLabel = nullptr;
    QLineEdit *_title = nullptr;
    QComboBox *_color = nullptr;
    QPlainTextEdit *_note = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
};

} // namespace lunveris
