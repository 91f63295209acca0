#pragma once

#include "i18n/reader_localizations.h"
#include "reading/study_marker_recovery_view_data.h"
#include "screens/study_marker_recovery_page.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace lunveris {

class PlainTextLabel;
class StudyMarkerDestinationLines;
class StudyMarkerOriginalCard;
class StudyMarkerRecoveryCard;
class StudyMarkerRecoveryHeading;

/// The recovery page that offers several current passages for a study marker, of which the user picks
/// one by pointer, Space or Enter; confirming is possible only with a selection.
///
/// It closes with true only after onConfirm completed with true for the chosen index (the move is
/// written), with false for "reader.marker_recovery.keep_original" and with nothing for Escape and
/// the back actions. A confirmation that completes with false or fails shows
/// "reader.marker_recovery.changed" below the list and keeps the selection, so the user can confirm
/// again or choose another passage. While a confirmation runs, the buttons, the choice, Escape and
/// the back actions do nothing. The page writes nothing itself.
class SplitStudyMarkerRecoveryScreen : public StudyMarkerRecoveryPage {
    Q_OBJECT

public:
    using ConfirmCallback = std::function<QCoro::Task<bool>(int index)>;

    SplitStudyMarkerRecoveryScreen(SplitStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm,
                                   QString explanationKey, ReaderTextValues explanationValues,
                                   QString confirmLabelKey, ReaderTextValues confirmLabelValues,
                                   QWidget *parent = nullptr);

    const SplitStudyMarkerRecoveryViewData &viewData() const { return _viewData; }
    /// Shows other view data; the selection is cleared when it no longer names a candidate.
    void setViewData(SplitStudyMarkerRecoveryViewData viewData);

    std::optional<int> selectedIndex() const { return _selectedIndex; }
    bool isConfirming() const { return _confirming; }

protected:
    void retranslate() override;
    QWidget *initialFocusWidget() const override;
    bool closingBlocked() const override { return _confirming; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        StudyMarkerRecoveryCard *card;
        QRadioButton *radio;
        StudyMarkerDestinationLines *lines;
    };

    void rebuildCandidates();
    void select(int index);
    QCoro::Task<void> confirm();
    void refresh();
    void updateTabOrder();
    int entryIndexOf(const QObject *object) const;

    SplitStudyMarkerRecoveryViewData _viewData;
    ConfirmCallback _onConfirm;
    QString _explanationKey;
    ReaderTextValues _explanationValues;
    QString _confirmLabelKey;
    ReaderTextValues _confirmLabelValues;

    std::optional<int> _selectedIndex;
    bool _confirming = false;
    bool _changed = false;
    /// One focus target per candidate, in candidate order.
    QList<QRadioButton *> _candidateFocusNodes;

    StudyMarkerRecoveryHeading *_heading;
    StudyMarkerOriginalCard *_original;
    QWidget *_candidates;
    QVBoxLayout *_candidateLayout;
    QList<Entry> _entries;
    QWidget *_changedGap;
    PlainTextLabel *_changedNotice;
    QPushButton *_keep;
    QPushButton *_confirm;
};

} // namespace lunveris
