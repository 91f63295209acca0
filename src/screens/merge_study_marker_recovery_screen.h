#pragma once

#include "design/lunveris_metrics.h"
#include "i18n/reader_localizations.h"
#include "reading/study_marker_recovery_view_data.h"
#include "screens/study_marker_recovery_page.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QBoxLayout;
class QPushButton;

namespace lunveris {

class PlainTextLabel;
class StudyMarkerDestinationLines;
class StudyMarkerOriginalCard;
class StudyMarkerRecoveryCard;
class StudyMarkerRecoveryHeading;

/// The recovery page that compares a study marker's original passage with the one current passage it
/// would move to, side by side from a body width of 760, stacked below.
///
/// It closes with true only after onConfirm completed with true (the move is written), with false
/// for "reader.marker_recovery.keep_original" and with nothing for Escape and the back actions. A
/// confirmation that completes with false or fails shows "reader.marker_recovery.changed" in the
/// current card and below the cards, and disables confirming for the rest of the page's life. While a
/// confirmation runs, both buttons, Escape and the back actions do nothing. The page writes nothing
/// itself.
class MergeStudyMarkerRecoveryScreen : public StudyMarkerRecoveryPage {
    Q_OBJECT

public:
    using ConfirmCallback = std::function<QCoro::Task<bool>()>;

    /// Narrower bodies stack the two cards.
    static constexpr int sideBySideWidth = LunverisMetrics::sideBySideBreakpoint;

    MergeStudyMarkerRecoveryScreen(MergeStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm,
                                   QString explanationKey, ReaderTextValues explanationValues,
                                   QString confirmLabelKey, ReaderTextValues confirmLabelValues,
                                   QWidget *parent = nullptr);

    const MergeStudyMarkerRecoveryViewData &viewData() const { return _viewData; }
    bool isConfirming() const { return _confirming; }
    bool isSideBySide() const;

protected:
    void retranslate() override;
    void bodyWidthChanged(int width) override;
    QWidget *initialFocusWidget() const override;
    bool closingBlocked() const override { return _confirming; }

private:
    QCoro::Task<void> confirm();
    void refresh();

    MergeStudyMarkerRecoveryViewData _viewData;
    ConfirmCallback _onConfirm;
    QString _explanationKey;
    ReaderTextValues _explanationValues;
    QString _confirmLabelKey;
    ReaderTextValues _confirmLabelValues;

    bool _confirming = false;
    bool _changed = false;
    bool _currentAvailable = true;

    StudyMarkerRecoveryHeading *_heading;
    QBoxLayout *_cards;
    StudyMarkerOriginalCard *_original;
    StudyMarkerRecoveryCard *_current;
    StudyMarkerRecoveryHeading *_currentHeading;
    StudyMarkerDestinationLines *_destination;
    PlainTextLabel *_currentChanged;
    QWidget *_changedGap;
    PlainTextLabel *_changedNotice;
    QPushButton *_keep;
    QPushButton *_confirm;
};

} // namespace lunveris
