/*
 * Shows the original marker's card, one card per candidate passage holding a radio and its
 * destination lines, a notice that is shown after a failed confirmation, and the keep and confirm
 * buttons. _selectedIndex holds the choice, and refresh copies it, _confirming and _changed into
 * the radios, the notice and the buttons after each change. Radios survive rebuilds in
 * _candidateFocusNodes, while cards and lines are rebuilt from the view data. Confirming runs as a
 * coroutine through confirmMove, and a result other than false ends it with the page still locked.
 */
#include "screens/split_study_marker_recovery_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "platform/detach.h"
#include "reading/views/study_marker_recovery_card.h"
#include "ui/announce.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

namespace {

// The destination lines sit under the radio's label, not under its indicator.
constexpr int entryIndent = 28;

} // namespace

SplitStudyMarkerRecoveryScreen::SplitStudyMarkerRecoveryScreen(
    SplitStudyMarkerRecoveryViewData viewData, ConfirmCallback onConfirm, QString explanationKey,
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
    , _original(new StudyMarkerOriginalCard(StudyMarkerOriginalCardData::fromViewData(_viewData.original)))
    , _candidates(new QWidget)
    , _candidateLayout(new QVBoxLayout(_candidates))
    , _changedGap(new QWidget)
    , _changedNotice(
          makeStudyMarkerRecoveryText(QStringLiteral("split-recovery-changed"), LunverisTextRole::mediumBody))
    , _keep(makeStudyMarkerRecoveryButton(QStringLiteral("split-recovery-keep-original"), "text"))
    , _confirm(makeStudyMarkerRecoveryButton(QStringLiteral("split-recovery-confirm"), "filled"))
{
    // The focusable heading gives the page its initial focus; its text, the explanation, is set in
    // retranslate.
    _heading->setObjectName(QStringLiteral("split-recovery-initial-focus"));
    _heading->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeTitle, _heading->font()));
    _heading->setFocusable(true);
    column()->addWidget(_heading);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);
    column()->addWidget(_original);
    column()->addSpacing(16);

    _candidates->setObjectName(QStringLiteral("split-recovery-candidates"));
    _candidateLayout->setContentsMargins(0, 0, 0, 0);
    _candidateLayout->setSpacing(12);
    column()->addWidget(_candidates);

    _changedGap->setFixedHeight(16);
    column()->addWidget(_changedGap);
    column()->addWidget(_changedNotice);
    column()->addSpacing(LunverisMetrics::spaceExtraLarge);
    column()->addWidget(makeStudyMarkerRecoveryButtonRow({_keep, _confirm}));
    column()->addStretch(1);

    connect(_keep, &QPushButton::clicked, this, [this] {
        // Keep is ignored during a confirmation; otherwise it closes with false.
        if (!_confirming) {
            closeWithResult(false);
        }
    });
    connect(_confirm, &QPushButton::clicked, this,
            [this] { detach(confirm(), QStringLiteral("split recovery confirmation")); });
    rebuildCandidates();
}

void SplitStudyMarkerRecoveryScreen::setViewData(SplitStudyMarkerRecoveryViewData viewData)
{
    _viewData = std::move(viewData);
    rebuildCandidates();
    // Translation is repeated only when the texts were already set, because the rebuilt entries
    // start without text.
    if (isTranslated()) {
        retranslate();
    }
}

void SplitStudyMarkerRecoveryScreen::rebuildCandidates()
{
    const qsizetype count = _viewData.candidates.size();
    // The focus targets of indexes that stay are kept, so that the focus stays where it was.
    for (const Entry &entry : std::as_const(_entries)) {
        // The radio is taken out of the card before the card is scheduled for deletion, so it
        // survives for reuse. Hiding it at once covers the delay before deleteLater runs.
        entry.radio->setParent(nullptr);
        entry.card->deleteLater();
        entry.card->hide();
        _candidateLayout->removeWidget(entry.card);
    }
    _entries.clear();
    // Radios beyond the new count are deleted from the end, while those of indexes that remain
    // keep their connection and filter.
    while (_candidateFocusNodes.size() > count) {
        delete _candidateFocusNodes.takeLast();
    }
    while (_candidateFocusNodes.size() < count) {
        const qsizetype index = _candidateFocusNodes.size();
        auto *radio = new QRadioButton;
        radio->setObjectName(QStringLiteral("split-recovery-candidate-%1").arg(index));
        // Exclusivity comes from refresh, which checks only the radio at _selectedIndex.
        radio->setAutoExclusive(false);
        radio->setFocusPolicy(Qt::StrongFocus);
        radio->installEventFilter(this);
        connect(radio, &QRadioButton::clicked, this, [this, radio] {
            // The index is looked up at click time because the entries are rebuilt around the same
            // radio.
            const int index = entryIndexOf(radio);
            if (index >= 0) {
                select(index);
            }
            // A click toggles the radio itself, so refresh restores the checked state even when
            // select refused, for example during a confirmation.
            refresh();
        });
        _candidateFocusNodes.append(radio);
    }
    // Example: with 3 selected and only 2 candidates now, the selection is cleared and confirm is
    // disabled.
    if (_selectedIndex && *_selectedIndex >= count) {
        _selectedIndex.reset();
    }

    for (qsizetype index = 0; index < count; ++index) {
        auto *card = new StudyMarkerRecoveryCard;
        card->setObjectName(QStringLiteral("split-recovery-candidate-focus-%1").arg(index));
        card->installEventFilter(this);
        QRadioButton *radio = _candidateFocusNodes.at(index);
        QFont radioFont = LunverisReaderDesign::theme().font(LunverisTextRole::mediumTitle, radio->font());
        radio->setFont(radioFont);
        card->content()->addWidget(radio);
        // Focusing the card moves the focus on to its radio.
        card->setFocusProxy(radio);
        auto *lines = new StudyMarkerDestinationLines(_viewData.candidates.at(index));
        // A box layout's leading spacing follows the page's direction; margins would not.
        auto *indented = new QHBoxLayout;
        indented->setContentsMargins(0, 0, 0, 0);
        indented->setSpacing(0);
        // Example: in a right-to-left page, this 28 spacing lands on the right.
        indented->addSpacing(entryIndent);
        indented->addWidget(lines, 1);
        card->content()->addLayout(indented);
        _candidateLayout->addWidget(card);
        _entries.append(Entry{card, radio, lines});
    }
    updateTabOrder();
    refresh();
}

void SplitStudyMarkerRecoveryScreen::updateTabOrder()
{
    // The page's focus order: heading, the candidates in order, keep original, confirm.
    QWidget *previous = _heading;
    for (QRadioButton *radio : std::as_const(_candidateFocusNodes)) {
        // The chain runs from the heading through the radios to keep, then confirm.
        setTabOrder(previous, radio);
        previous = radio;
    }
    setTabOrder(previous, _keep);
    setTabOrder(_keep, _confirm);
}

int SplitStudyMarkerRecoveryScreen::entryIndexOf(const QObject *object) const
{
    for (qsizetype index = 0; index < _entries.size(); ++index) {
        // Both the radio and its card map to the entry, so the filter serves both.
        if (_entries.at(index).radio == object || _entries.at(index).card == object) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void SplitStudyMarkerRecoveryScreen::retranslate()
{
    StudyMarkerRecoveryPage::retranslate();
    _heading->setText(readerText(this, _explanationKey, _explanationValues));
    _original->retranslate();
    _candidates->setAccessibleName(readerText(this, u"reader.marker_recovery.possible_passages"));
    const QString current = readerText(this, u"reader.marker_recovery.current_passage");
    for (const Entry &entry : std::as_const(_entries)) {
        entry.radio->setText(current);
        entry.card->setAccessibleName(current);
        entry.lines->retranslate();
    }
    _changedNotice->setText(readerText(this, u"reader.marker_recovery.changed"));
    _keep->setText(readerText(this, u"reader.marker_recovery.keep_original"));
    _confirm->setText(readerText(this, _confirmLabelKey, _confirmLabelValues));
}

QWidget *SplitStudyMarkerRecoveryScreen::initialFocusWidget() const
{
    return _heading;
}

bool SplitStudyMarkerRecoveryScreen::eventFilter(QObject *watched, QEvent *event)
{
    const int index = entryIndexOf(watched);
    if (index >= 0) {
        const Entry &entry = _entries.at(index);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == entry.radio) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                // These keys select and are consumed, so the radio's own handling of them does not
                // run.
                if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                    select(index);
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            // A left release on the card selects its entry and moves the focus to its radio. A
            // release on the radio goes through its own click instead.
            if (watched == entry.card && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                select(index);
                entry.radio->setFocus(Qt::MouseFocusReason);
                return true;
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The card is repainted whenever it or its radio gains or loses focus.
            entry.card->update();
            break;
        default:
            break;
        }
    }
    return StudyMarkerRecoveryPage::eventFilter(watched, event);
}

void SplitStudyMarkerRecoveryScreen::select(int index)
{
    // Out-of-range indexes and choices made during a confirmation are ignored.
    if (_confirming || index < 0 || index >= _entries.size()) {
        return;
    }
    _selectedIndex = index;
    refresh();
}

void SplitStudyMarkerRecoveryScreen::refresh()
{
    for (qsizetype index = 0; index < _entries.size(); ++index) {
        // With no selection, every radio is unchecked.
        _entries.at(index).radio->setChecked(_selectedIndex == index);
    }
    _changedGap->setVisible(_changed);
    _changedNotice->setVisible(_changed);
    _keep->setEnabled(!_confirming);
    // Confirm needs a selection and no running confirmation.
    _confirm->setEnabled(!_confirming && _selectedIndex.has_value());
    updateBackControl();
}

QCoro::Task<void> SplitStudyMarkerRecoveryScreen::confirm()
{
    // A second click while confirming returns here.
    if (_confirming || !_selectedIndex) {
        co_return;
    }
    const int index = *_selectedIndex;
    _confirming = true;
    // The page is locked and the earlier notice hidden before the wait begins.
    _changed = false;
    refresh();
    QCoro::Task<std::optional<bool>> confirming =
        confirmMove([onConfirm = _onConfirm, index] { return onConfirm(index); });
    const std::optional<bool> written = co_await std::move(confirming);
    // An empty result also returns here, leaving the page locked.
    if (written.value_or(true)) {
        co_return;
    }
    // Only a false result unlocks the page, shows the notice and announces its text, keeping the
    // selection.
    _confirming = false;
    _changed = true;
    refresh();
    announce(this, _changedNotice->text());
}

} // namespace lunveris
