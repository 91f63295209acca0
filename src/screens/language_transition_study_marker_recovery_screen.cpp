/*
 * Builds a language-transition recovery screen by passing the view data's original passage and
 * candidates, the confirm callback, and the explanation and confirm-label keys with their language
 * names to makeStudyMarkerChoicePage. It then hosts the page that call returns inside itself.
 */
#include "screens/language_transition_study_marker_recovery_screen.h"

#include "screens/study_marker_choice_page.h"

#include <utility>

namespace lunveris {

LanguageTransitionStudyMarkerRecoveryScreen::LanguageTransitionStudyMarkerRecoveryScreen(
    LanguageTransitionStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm, QWidget *parent)
    : QWidget(parent), _viewData(std::move(viewData))
{
    // The call reads _viewData rather than the parameter, because the parameter has already been
    // moved into the member.
    auto page =
        makeStudyMarkerChoicePage(_viewData.original, _viewData.candidates, std::move(onConfirm),
                                  QStringLiteral("reader.marker_recovery.language_transition_explanation"),
                                  {{QStringLiteral("sourceLanguage"), _viewData.sourceLanguageLabel},
                                   {QStringLiteral("targetLanguage"), _viewData.targetLanguageLabel}},
                                  QStringLiteral("reader.marker_recovery.use_current_in_language"),
                                  {{QStringLiteral("language"), _viewData.targetLanguageLabel}});
    // The raw pointer is taken before the unique_ptr is moved into hostStudyMarkerChoicePage, so
    // that page() can still return the widget after it has been handed over.
    _page = page.get();
    hostStudyMarkerChoicePage(this, std::move(page));
}

} // namespace lunveris
