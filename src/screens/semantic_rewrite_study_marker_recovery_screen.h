#pragma once

#include "reading/study_marker_recovery_view_data.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace lunveris {

/// The recovery page for a rewritten passage: the merge page for its one replacement, the split page
/// when there are several, both with "reader.marker_recovery.semantic_rewrite_explanation" and
/// "reader.marker_recovery.use_current". It closes as the page it shows does.
class SemanticRewriteStudyMarkerRecoveryScreen : public QWidget {
    Q_OBJECT

public:
    using ConfirmCallback = std::function<QCoro::Task<bool>(int index)>;

    SemanticRewriteStudyMarkerRecoveryScreen(SemanticRewriteStudyMarkerRecoveryViewData viewData,
                                             ConfirmCallback onConfirm, QWidget *parent = nullptr);

    const SemanticRewriteStudyMarkerRecoveryViewData &viewData() const { return _viewData; }
    /// The merge or split page shown.
    QWidget *page() const { return _page; }

private:
    SemanticRewriteStudyMarkerRecoveryViewData _viewData;
    QWidget *_page;
};

} // namespace lunveris
