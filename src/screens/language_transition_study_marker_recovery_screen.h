#pragma once

#include "reading/study_marker_recovery_view_data.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace lunveris {

/// The recovery page for a move into the reading language: the merge page for one corresponding
/// passage, the split page for several, explained by
/// "reader.marker_recovery.language_transition_explanation" with both languages' names and confirmed
/// by "reader.marker_recovery.use_current_in_language" with the reading language's. It closes as the
/// page it shows does.
class LanguageTransitionStudyMarkerRecoveryScreen : public QWidget {
    Q_OBJECT

public:
    using ConfirmCallback = std::function<QCoro::Task<bool>(int index)>;

    LanguageTransitionStudyMarkerRecoveryScreen(LanguageTransitionStudyMarkerRecoveryViewData viewData,
                                                ConfirmCallback onConfirm, QWidget *parent = nullptr);

    const LanguageTransitionStudyMarkerRecoveryViewData &viewData() const { return _viewData; }
    /// The merge or split page shown.
    QWidget *page() const { return _page; }

private:
    LanguageTransitionStudyMarkerRecoveryViewData _viewData;
    QWidget *_page;
};

} // namespace lunveris
