/*
 * Builds the read-only recovery page on the shared recovery frame. It stacks a large, focusable
 * heading, a "marker preserved" line, the marker's original card and one keep-original button in
 * the narrow column. The texts are filled in by retranslate, which the base runs on first show and
 * again on each translation change; the heading's text is chosen by the view data's state. The two
 * subclasses only stamp that state into a copy of the view data before handing it on, and the only
 * button closes the page with no result.
 */
#include "screens/study_marker_read_only_recovery_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "i18n/reader_localizations.h"
#include "reading/views/study_marker_recovery_card.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

StudyMarkerReadOnlyRecoveryScreen::StudyMarkerReadOnlyRecoveryScreen(
    DeletedStudyMarkerRecoveryViewData viewData, QWidget *parent)
    : StudyMarkerRecoveryPage(LunverisMetrics::narrowBodyWidth, parent)
    , _viewData(std::move(viewData))
    , _heading(new StudyMarkerRecoveryHeading)
    , _preserved(makeStudyMarkerRecoveryText(QStringLiteral("read-only-recovery-marker-preserved"),
                                             LunverisTextRole::mediumBody))
    , _card(new StudyMarkerOriginalCard(StudyMarkerOriginalCardData::fromViewData(_viewData)))
    , _keep(makeStudyMarkerRecoveryButton(QStringLiteral("read-only-recovery-keep-original"), "text"))
{
    _heading->setObjectName(QStringLiteral("deleted-recovery-initial-focus"));
    _heading->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeTitle, _heading->font()));
    // The heading takes focus so that it can be the page's initial focus and the first stop in the
    // tab order.
    _heading->setFocusable(true);
    column()->addWidget(_heading);
    column()->addSpacing(12);
    column()->addWidget(_preserved);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);
    _card->setFocusPolicy(Qt::TabFocus);
    column()->addWidget(_card);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);
    column()->addWidget(makeStudyMarkerRecoveryButtonRow({_keep}));
    column()->addStretch(1);

    // The page's focus order: heading, the marker's card, keep original.
    setTabOrder(_heading, _card);
    setTabOrder(_card, _keep);
    // Closing with nothing, rather than false, reports that no choice was made; closeWithResult
    // does nothing unless the page is on top of its navigator.
    connect(_keep, &QPushButton::clicked, this, [this] { closeWithResult(std::nullopt); });
}

void StudyMarkerReadOnlyRecoveryScreen::retranslate()
{
    StudyMarkerRecoveryPage::retranslate();
    // Any state other than deleted, unavailable included, gets the current_unavailable heading.
    _heading->setText(readerText(this, _viewData.state == StudyMarkerReadOnlyRecoveryState::deleted
                                           ? u"reader.marker_recovery.no_corresponding_passage"
                                           : u"reader.marker_recovery.current_unavailable"));
    _preserved->setText(readerText(this, u"reader.marker_recovery.marker_preserved"));
    _card->retranslate();
    _keep->setText(readerText(this, u"reader.marker_recovery.keep_original"));
}

QWidget *StudyMarkerReadOnlyRecoveryScreen::initialFocusWidget() const
{
    return _heading;
}

DeletedStudyMarkerRecoveryScreen::DeletedStudyMarkerRecoveryScreen(
    const DeletedStudyMarkerRecoveryViewData &viewData, QWidget *parent)
    : StudyMarkerReadOnlyRecoveryScreen(viewData.copyWith(StudyMarkerReadOnlyRecoveryState::deleted), parent)
{
}

UnavailableStudyMarkerRecoveryScreen::UnavailableStudyMarkerRecoveryScreen(
    const DeletedStudyMarkerRecoveryViewData &viewData, QWidget *parent)
    : StudyMarkerReadOnlyRecoveryScreen(viewData.copyWith(StudyMarkerReadOnlyRecoveryState::unavailable),
                                        parent)
{
}

} // namespace lunveris
