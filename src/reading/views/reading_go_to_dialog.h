#pragma once

#include "ui/pending_result.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lunveris {

class PlainTextLabel;

class Publication;

/// Where the go-to dialog was asked to go: a chapter and a percentage of its extent, if one was given.
struct ReadingGoToTarget {
    QString chapterId;
    std::optional<double> percentage;

    friend bool operator==(const ReadingGoToTarget &, const ReadingGoToTarget &) = default;
};

/// The chapter reader's go-to dialog: a drop-down of every chapter of the publication by order, each
/// by its title in the reading language (its id without one), the percentage field, a disabled page
/// entry and the actions "reader.cancel" and "reader.go_to".
///
/// "reader.go_to" reads the field by ReadingGoToPercentage: a number outside 0..100 keeps the dialog
/// open and changes nothing; any other text closes it with the chosen chapter and the percentage (none
/// for an empty field or text that is no number). Return in the field does the same.
///
/// Element keys: "reading-go-to-dialog", "reading-go-to-chapter", "reading-go-to-percentage",
/// "reading-go-to-page", "reading-go-to-cancel", "reading-go-to-submit".
class ReadingGoToDialog : public QWidget {
    Q_OBJECT

public:
    /// The texts come from context's translations.
    ReadingGoToDialog(const Publication &publication, const QString &languageCode, const QString &chapterId,
                      const QWidget *context, QWidget *parent = nullptr);

    /// Shows a new dialog over opener's window; the target, or nothing when cancelled or dismissed.
    /// opener's window must have an overlay host.
    static PendingResult<ReadingGoToTarget> open(QWidget *opener, const Publication &publication,
                                                 const QString &languageCode, const QString &chapterId);

    QComboBox *chapterField() const { return _chapter; }
    QLineEdit *percentageField() const { return _percentage; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *goButton() const { return _go; }

    /// Closes with the target unless the percentage is out of range; false when the dialog stays.
    bool submit();

    QSize sizeHint() const override;

private:
    void retranslate(const QObject *context);

    PlainTextLabel *_heading = nullptr;
    PlainTextLabel *_fieldLabel = nullptr;
    PlainTextLabel *_page = nullptr;
    QComboBox *_chapter = nullptr;
    QLineEdit *_percentage = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_go = nullptr;
};

} // namespace lunveris
