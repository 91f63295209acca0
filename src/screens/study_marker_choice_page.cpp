/*
 * Picks a merge or a split recovery page from the number of candidates, and hosts the chosen page
 * in a widget with a margin-free, spacing-free layout.
 */
#include "screens/study_marker_choice_page.h"

#include "screens/merge_study_marker_recovery_screen.h"
#include "screens/split_study_marker_recovery_screen.h"

#include <QVBoxLayout>

#include <utility>

namespace lunveris {

std::unique_ptr<QWidget> makeStudyMarkerChoicePage(const MergeStudyMarkerRecoveryViewData &original,
                                                   const QList<MergeStudyMarkerRecoveryViewData> &candidates,
                                                   std::function<QCoro::Task<bool>(int index)> onConfirm,
                                                   const QString &explanationKey,
                                                   const ReaderTextValues &explanationValues,
                                                   const QString &confirmLabelKey,
                                                   const ReaderTextValues &confirmLabelValues)
{
    // Exactly one candidate gives the merge page, whose argument-free callback always confirms
    // index 0. An empty list goes to the split page below.
    if (candidates.size() == 1) {
        return std::make_unique<MergeStudyMarkerRecoveryScreen>(
            candidates.first(), [onConfirm = std::move(onConfirm)] { return onConfirm(0); }, explanationKey,
            explanationValues, confirmLabelKey, confirmLabelValues);
    }
    return std::make_unique<SplitStudyMarkerRecoveryScreen>(
        SplitStudyMarkerRecoveryViewData{original, candidates}, std::move(onConfirm), explanationKey,
        explanationValues, confirmLabelKey, confirmLabelValues);
}

void hostStudyMarkerChoicePage(QWidget *widget, std::unique_ptr<QWidget> page)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout is new, so item 0 is this page. The host widget becomes its parent, and its focus
    // proxy forwards focus to the page.
    layout->addWidget(page.release());
    widget->setFocusProxy(layout->itemAt(0)->widget());
}

} // namespace lunveris
