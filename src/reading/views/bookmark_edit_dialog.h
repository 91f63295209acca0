#pragma once

#include "reading/reader_marker.h"
#include "ui/pending_result.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lunveris {

/// What the edit dialog holds when it closes: the two texts as typed and the pending colour.
struct BookmarkEditValues {
    QString title;
    QString note;
    /// One of ReaderMarker::colors().
    QString color;
};

/// The dialog in which a study marker's title, colour and note are edited: a title field, a drop-down of
/// the five colours and a note field, with "reader.cancel", "reader.save" and
/// "reader.remove_study_marker". A colour chosen in the drop-down is pending at once.
///
/// Element keys: "bookmark-edit-dialog", "bookmark-edit-title", "bookmark-edit-color",
/// "bookmark-edit-note", "bookmark-edit-cancel", "bookmark-edit-save", "bookmark-edit-remove".
class BookmarkEditDialog : public QWidget {
    Q_OBJECT

public:
    /// values starts from marker and follows every edit.
    BookmarkEditDialog(const ReaderMarker &marker, std::shared_ptr<BookmarkEditValues> values,
                       QWidget *parent = nullptr);

    /// Shows the dialog over opener's overlay host: true for save, false for remove, nothing for cancel,
    /// Escape or a tap outside. Nothing at once without an overlay host.
    static std::optional<PendingResult<bool>> show(QWidget *opener, const ReaderMarker &marker,
                                                   std::shared_ptr<BookmarkEditValues> values);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();
    void close(std::optional<bool> result);

    std::shared_ptr<BookmarkEditValues> _values;
    QLabel *_heading;
    QLabel *_titleLabel;
    QLineEdit *_title;
    QComboBox *_color;
    QLabel *_noteLabel;
    QLineEdit *_note;
    QPushButton *_cancel;
    QPushButton *_save;
    QPushButton *_remove;
};

/// The confirmation of a removal: "reader.remove_study_marker_confirmation" with "reader.cancel" and
/// the filled "reader.remove_study_marker".
///
/// Element keys: "bookmark-remove-dialog", "bookmark-remove-cancel", "bookmark-remove-confirm".
class BookmarkRemovalDialog : public QWidget {
    Q_OBJECT

public:
    explicit BookmarkRemovalDialog(QWidget *parent = nullptr);

    /// true for remove, false for cancel, nothing for Escape or a tap outside; nothing at once without an
    /// overlay host.
    static std::optional<PendingResult<bool>> show(QWidget *opener);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();
    void close(std::optional<bool> result);

    QLabel *_heading;
    QLabel *_text;
    QPushButton *_cancel;
    QPushButton *_remove;
};

} // namespace lunveris
