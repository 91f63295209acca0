/*
 * Lays out a merge recovery page with a focusable heading, the original and current cards, a
 * changed notice and a keep/confirm button row. The cards sit in one box layout whose direction
 * follows the body width. Three flags drive the page's state: _confirming, _changed and
 * _currentAvailable. refresh() maps them onto the visibility and enabled state of the widgets.
 * confirm() runs the callback through confirmMove; a false result switches the page into its
 * changed state and leaves confirming disabled. Keep closes with false, but only while no
 * confirmation runs.
 */
#include "screens/merge_study_marker_recovery_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "platform/detach.h"
#include "reading/views/study_marker_recovery_card.h"
#include "ui/announce.h"

#include <QBoxLayout>
#include <QPushButton>

#include <utility>

namespace lunveris {

// _original and _destination read _viewData while they are initialized. This works because members
// are initialized in declaration order and _viewData is declared before every widget member.
MergeStudyMarkerRecoveryScreen::MergeStudyMarkerRecoveryScreen(
    MergeStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm, QString explanationKey,
    ReaderTextValues explanationValues, QString confirmLabelKey, ReaderTextValues confirmLabelValues,
    QWidget *parent)
    : StudyMarkerRecoveryPage(LunverisMetrics::wideBodyWidth, parent)
    , _viewData(std::move(viewData))
    , _onConfirm(std::move(onConfirm))
    , _explanationKey(std::move(explanationKey))
    , _explanationValues(std::move(explanationValues))
    , _confirmLabelKey(std::move(confirmLabelKey))
    , _confirmLabelValues(std::move(confirmLabelValues))
    , _heading(new StudyMarkerRecoveryHeading)
    , _cards(new QBoxLayout(QBoxLayout::TopToBottom))
    , _original(new StudyMarkerOriginalCard(StudyMarkerOriginalCardData::fromViewData(_viewData)))
    , _current(new StudyMarkerRecoveryCard)
    , _currentHeading(new StudyMarkerRecoveryHeading)
    , _destination(new StudyMarkerDestinationLines(_viewData))
    , _currentChanged(makeStudyMarkerRecoveryText(QStringLiteral("merge-recovery-current-changed")))
    , _changedGap(new QWidget)
    , _changedNotice(
          makeStudyMarkerRecoveryText(QStringLiteral("merge-recovery-changed"), LunverisTextRole::mediumBody))
    , _keep(makeStudyMarkerRecoveryButton(QStringLiteral("merge-recovery-keep-original"), "text"))
    , _confirm(makeStudyMarkerRecoveryButton(QStringLiteral("merge-recovery-confirm"), "filled"))
{
    // The heading is made focusable so that initialFocusWidget() can return it and it can open the
    // tab order.
    _heading->setObjectName(QStringLiteral("merge-recovery-initial-focus"));
    _heading->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeTitle, _heading->font()));
    _heading->setFocusable(true);
    column()->addWidget(_heading);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);

    _original->setFocusPolicy(Qt::TabFocus);
    _current->setObjectName(QStringLiteral("merge-recovery-current"));
    _current->setFocusPolicy(Qt::TabFocus);
    _currentHeading->setObjectName(QStringLiteral("merge-recovery-current-heading"));
    _currentHeading->setFont(
        LunverisReaderDesign::theme().font(LunverisTextRole::mediumTitle, _currentHeading->font()));
    // The current card stacks its heading, the destination lines and the changed text. The
    // trailing stretch keeps them at the top when the other card is taller.
    _current->content()->addWidget(_currentHeading);
    _current->content()->addWidget(_destination);
    _current->content()->addWidget(_currentChanged);
    _current->content()->addStretch(1);
    // Both cards get stretch 1 and AlignTop, so they share the row equally when side by side and
    // keep their own heights.
    _cards->setSpacing(16);
    _cards->addWidget(_original, 1, Qt::AlignTop);
    _cards->addWidget(_current, 1, Qt::AlignTop);
    column()->addLayout(_cards);

    // The gap is a widget rather than spacing so that refresh() can hide it together with the
    // notice.
    _changedGap->setFixedHeight(16);
    column()->addWidget(_changedGap);
    column()->addWidget(_changedNotice);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);
    column()->addWidget(makeStudyMarkerRecoveryButtonRow({_keep, _confirm}));
    column()->addStretch(1);

    // The page's focus order: heading, original card, current card, keep original, confirm.
    setTabOrder(_heading, _original);
    setTabOrder(_original, _current);
    setTabOrder(_current, _keep);
    setTabOrder(_keep, _confirm);

    // The button is also disabled while confirming, so this check covers a click that arrives
    // while a confirmation is running.
    connect(_keep, &QPushButton::clicked, this, [this] {
        if (!_confirming) {
            closeWithResult(false);
        }
    });
    // confirm() is a coroutine that the click cannot await, so detach runs it on its own under the
    // given label.
    connect(_confirm, &QPushButton::clicked, this,
            [this] { detach(confirm(), QStringLiteral("merge recovery confirmation")); });
    // Sets the first state: destination shown, changed texts hidden, and both buttons enabled.
    refresh();
}

bool MergeStudyMarkerRecoveryScreen::isSideBySide() const
{
    // Any direction other than TopToBottom counts as side by side; bodyWidthChanged only ever
    // switches to LeftToRight.
    return _cards->direction() != QBoxLayout::TopToBottom;
}

void MergeStudyMarkerRecoveryScreen::retranslate()
{
    StudyMarkerRecoveryPage::retranslate();
    // The heading shows the caller's explanation key with its values, so each kind of recovery
    // keeps its own wording.
    _heading->setText(readerText(this, _explanationKey, _explanationValues));
    _original->retranslate();
    const QString current = readerText(this, u"reader.marker_recovery.current_passage");
    _currentHeading->setText(current);
    // The card's accessible name is the same text as its visible heading.
    _current->setAccessibleName(current);
    _destination->retranslate();
    // The same changed text serves both the line inside the current card and the notice below the
    // cards.
    const QString changed = readerText(this, u"reader.marker_recovery.changed");
    _currentChanged->setText(changed);
    _changedNotice->setText(changed);
    _keep->setText(readerText(this, u"reader.marker_recovery.keep_original"));
    // The confirm label comes from the caller's key and values, like the heading.
    _confirm->setText(readerText(this, _confirmLabelKey, _confirmLabelValues));
}

void MergeStudyMarkerRecoveryScreen::bodyWidthChanged(int width)
{
    // A width exactly equal to sideBySideWidth already goes side by side; one pixel less stacks
    // the cards.
    _cards->setDirection(width >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QWidget *MergeStudyMarkerRecoveryScreen::initialFocusWidget() const
{
    return _heading;
}

void MergeStudyMarkerRecoveryScreen::refresh()
{
    // The current card shows either the destination lines or the changed text, never both.
    _destination->setVisible(_currentAvailable);
    _currentChanged->setVisible(!_currentAvailable);
    _changedGap->setVisible(_changed);
    _changedNotice->setVisible(_changed);
    _keep->setEnabled(!_confirming);
    // Confirm needs both no running confirmation and a current passage that is still available.
    // Keep needs only the first.
    _confirm->setEnabled(!_confirming && _currentAvailable);
    // Lets the base class reflect closingBlocked(), which is true while _confirming is set.
    updateBackControl();
}

QCoro::Task<void> MergeStudyMarkerRecoveryScreen::confirm()
{
    // A second click while one confirmation runs, or any click after a failed one, does nothing.
    if (_confirming || !_currentAvailable) {
        co_return;
    }
    // Setting _confirming and refreshing before the await disables both buttons and blocks closing
    // for as long as the callback runs.
    _confirming = true;
    _changed = false;
    refresh();
    // onConfirm is captured by value, so the callback stays alive for the whole move even if the
    // member is changed meanwhile.
    QCoro::Task<std::optional<bool>> confirming =
        confirmMove([onConfirm = _onConfirm] { return onConfirm(); });
    const std::optional<bool> written = co_await std::move(confirming);
    // Only an explicit false falls through. A true or empty result ends the coroutine with
    // _confirming still set, so the buttons stay disabled.
    if (written.value_or(true)) {
        co_return;
    }
    _confirming = false;
    _changed = true;
    // Clearing _currentAvailable disables confirm for good: refresh() keeps the button off, and
    // the guard at the top returns early.
    _currentAvailable = false;
    refresh();
    // The notice is announced as well as shown, so that a screen reader learns the move was not
    // written.
    announce(this, _changedNotice->text());
}

} // namespace lunveris
