#pragma once

#include "design/lunveris_reader_design.h"
#include "reading/study_marker_recovery_view_data.h"
#include "ui/plain_text_label.h"

#include <QFrame>
#include <QString>
#include <QStringView>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace lunveris {

/// A text of a recovery page: aligned to the page's leading edge whatever script it starts with.
class StudyMarkerRecoveryText : public PlainTextLabel {
    Q_OBJECT

public:
    explicit StudyMarkerRecoveryText(QWidget *parent = nullptr);
};

/// A heading of a recovery page or card, reported to assistive technology as a heading; selectable by
/// the pointer, and in the keyboard's focus order only where it is the page's first element.
class StudyMarkerRecoveryHeading : public StudyMarkerRecoveryText {
    Q_OBJECT

public:
    explicit StudyMarkerRecoveryHeading(QWidget *parent = nullptr);

    void setFocusable(bool focusable);
};

/// A card of a recovery page: a rounded raised surface, one accessibility container named by its
/// label, outlined in the focus colour while it has the keyboard focus.
class StudyMarkerRecoveryCard : public QFrame {
    Q_OBJECT

public:
    explicit StudyMarkerRecoveryCard(QWidget *parent = nullptr);

    QVBoxLayout *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QVBoxLayout *_content;
};

/// The "Chapter {number}" line: with the chapter's order number, that text, ": " and text; without
/// one, the text with text itself in place of the number, so that it never shows a placeholder.
QString studyMarkerRecoveryChapterLine(const QObject *context, std::optional<qint64> number,
                                       const QString &text);

/// Lays an excerpt out right to left when its language is written so, left to right otherwise,
/// whatever the page's own direction.
void setStudyMarkerExcerptDirection(QWidget *label, QStringView languageCode);

/// A selectable, wrapping body text of a recovery page; selectable by the pointer only, so that the
/// keyboard's focus order stays that of the page's elements.
PlainTextLabel *makeStudyMarkerRecoveryText(const QString &objectName,
                                            LunverisTextRole role = LunverisTextRole::smallBody);

/// A button of a recovery page in the design's style: "text" or "filled".
QPushButton *makeStudyMarkerRecoveryButton(const QString &objectName, const char *kind);

/// The row that ends a recovery page: its buttons at the end side, 12 apart, wrapping when narrow.
QWidget *makeStudyMarkerRecoveryButtonRow(const QList<QPushButton *> &buttons);

/// What a marker's own card shows, whatever page it is on.
struct StudyMarkerOriginalCardData {
    std::optional<QString> title;
    std::optional<QString> note;
    /// What follows "reader.language": a display name or the code itself.
    QString languageText;
    /// Decides the excerpt's direction.
    QString languageCode;
    QString chapterId;
    std::optional<qint64> chapterNumber;
    std::optional<QString> excerpt;

    /// The marker part of merge, split and rewrite view data: the label when there is one, else the code.
    static StudyMarkerOriginalCardData fromViewData(const MergeStudyMarkerRecoveryViewData &viewData);
    /// The read-only pages show the language code itself.
    static StudyMarkerOriginalCardData fromViewData(const DeletedStudyMarkerRecoveryViewData &viewData);
};

/// The marker's card "reader.marker_recovery.original_passage": title, note, language, chapter and the
/// saved excerpt (or "reader.marker_recovery.original_context_unavailable").
class StudyMarkerOriginalCard : public StudyMarkerRecoveryCard {
    Q_OBJECT

public:
    explicit StudyMarkerOriginalCard(StudyMarkerOriginalCardData data, QWidget *parent = nullptr);

    void retranslate();

private:
    StudyMarkerOriginalCardData _data;
    StudyMarkerRecoveryHeading *_heading;
    PlainTextLabel *_note = nullptr;
    PlainTextLabel *_language;
    PlainTextLabel *_chapter;
    PlainTextLabel *_excerpt;
};

/// The lines that describe a destination: language, chapter, section when there is one, and the
/// destination passage's text in its own direction.
class StudyMarkerDestinationLines : public QWidget {
    Q_OBJECT

public:
    explicit StudyMarkerDestinationLines(MergeStudyMarkerRecoveryViewData viewData,
                                         QWidget *parent = nullptr);

    void retranslate();

private:
    MergeStudyMarkerRecoveryViewData _viewData;
    PlainTextLabel *_language;
    PlainTextLabel *_chapter;
    PlainTextLabel *_section = nullptr;
    PlainTextLabel *_excerpt;
};

} // namespace lunveris
