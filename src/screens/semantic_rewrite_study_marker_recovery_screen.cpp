/*
 * Builds the merge or split choice page for a rewritten passage, with the fixed explanation and
 * confirm-label keys and no text values, and fills this widget with it.
 */
#include "screens/semantic_rewrite_study_marker_recovery_screen.h"

#include "screens/study_marker_choice_page.h"

#include <utility>

namespace lunveris {

SemanticRewriteStudyMarkerRecoveryScreen::SemanticRewriteStudyMarkerRecoveryScreen(
    SemanticRewriteStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm, QWidget *parent)
    : QWidget(parent), _viewData(std::move(viewData))
{
    auto page =
        makeStudyMarkerChoicePage(_viewData.original, _viewData.candidates, std::move(onConfirm),
                                  QStringLiteral("reader.marker_recovery.semantic_rewrite_explanation"), {},
                                  QStringLiteral("reader.marker_recovery.use_current"), {});
    // The pointer is taken before ownership passes on, and the page then lives on as a child of
    // this widget.
    _page = page.get();
    hostStudyMarkerChoicePage(this, std::move(page));
}

} // namespace lunveris
