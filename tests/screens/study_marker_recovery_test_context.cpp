/*
 * Provides the shared test harness for the recovery screens. RecoveryTestWindow pushes a screen
 * expecting a bool and keeps the returned handle, so tests can ask whether the screen closed and
 * with what. It also drives keyboard focus through the application's focus widget.
 * ManualConfirmation stands in for the confirmation callback: each call records an index and
 * returns a coroutine suspended on a gate until finish supplies an answer or a failure.
 * markerEntry, versionCandidate and languageCandidate build the view data fixtures.
 */
#include "screens/study_marker_recovery_test_context.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "support/manual_gate.h"
#include "support/shipped_translations.h"
#include "ui/widget_test_window.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <utility>

namespace lunveris::test {

RecoveryTestWindow::RecoveryTestWindow(const QString &languageCode)
{
    auto *layout = new QVBoxLayout(&_window);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new PageNavigator(&_window);
    layout->addWidget(_navigator);
    _localizations = new ReaderLocalizations(
        shippedTranslations(), languageCode, languageCode, [](QString) -> QCoro::Task<void> { co_return; },
        &_window);
    // Only "ar" and "ur" give right-to-left, the same rule as ReaderScreenTestWindow.
    const bool rightToLeft = languageCode == QLatin1String("ar") || languageCode == QLatin1String("ur");
    _window.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // This base page sits under every screen opened later.
    auto list = std::make_unique<QWidget>();
    list->setObjectName(QStringLiteral("study-marker-list"));
    _navigator->push(std::move(list));
}

RecoveryTestWindow::~RecoveryTestWindow() = default;

void RecoveryTestWindow::open(std::unique_ptr<QWidget> page, QSize size)
{
    // The handle from push is stored, and closed and result read it. Before open, closed is false
    // and result is nullopt.
    _result.emplace(_navigator->push<bool>(std::move(page)));
    showActiveWindow(_window, size);
    flushEvents();
    // Shorter than settle's default wait, but enough for the first frames and focus changes after
    // show.
    QTest::qWait(20);
    flushEvents();
}

QString RecoveryTestWindow::text(QStringView identifier,
                                 const QList<std::pair<QString, QString>> &values) const
{
    return _localizations->text(identifier, values);
}

bool RecoveryTestWindow::closed() const
{
    return _result && _result->isDone();
}

std::optional<bool> RecoveryTestWindow::result() const
{
    return _result ? _result->value() : std::nullopt;
}

QWidget *RecoveryTestWindow::focused() const
{
    return QApplication::focusWidget();
}

// Records the focused widget's name and then presses Tab, so the count is the number of names
// returned. When nothing has focus, it records "(none)" and sends Tab to the window.
QStringList RecoveryTestWindow::tabSequence(int count)
{
    QStringList names;
    for (int step = 0; step < count; ++step) {
        QWidget *widget = QApplication::focusWidget();
        names.append(widget != nullptr ? widget->objectName() : QStringLiteral("(none)"));
        QTest::keyClick(widget != nullptr ? widget : &_window, Qt::Key_Tab);
    }
    return names;
}

void RecoveryTestWindow::press(Qt::Key key)
{
    QWidget *widget = QApplication::focusWidget();
    QTest::keyClick(widget != nullptr ? widget : &_window, key);
    flushEvents();
}

// Shared between the caller and the coroutine, so the gate and the answer outlive the reset of
// _waiting in finish.
struct ManualConfirmation::Waiter {
    ManualGate gate;
    bool answer = false;
    bool fail = false;
};

namespace {

QCoro::Task<bool> waitForAnswer(std::shared_ptr<ManualConfirmation::Waiter> waiter);

} // namespace

// Releasing a pending wait with false keeps a screen from staying suspended on a gate that no
// longer has an owner.
ManualConfirmation::~ManualConfirmation()
{
    if (_waiting) {
        finish(false);
    }
}

// Each call records its index and replaces _waiting, so finish only reaches the latest call.
QCoro::Task<bool> ManualConfirmation::operator()(int index)
{
    _indexes.append(index);
    _waiting = std::make_shared<Waiter>();
    return waitForAnswer(_waiting);
}

void ManualConfirmation::finish(bool answer, bool fail)
{
    // _waiting is cleared before the gate opens, so a second finish without a new call does
    // nothing.
    const std::shared_ptr<Waiter> waiter = std::exchange(_waiting, nullptr);
    if (!waiter) {
        return;
    }
    waiter->answer = answer;
    waiter->fail = fail;
    waiter->gate.open();
    // The flush lets the resumed coroutine and the screen's reaction run before the caller checks
    // state.
    flushEvents();
}

namespace {

QCoro::Task<bool> waitForAnswer(std::shared_ptr<ManualConfirmation::Waiter> waiter)
{
    co_await waiter->gate;
    // fail takes precedence over answer, and the error reaches the screen as a thrown StateError.
    if (waiter->fail) {
        throw StateError(QStringLiteral("Study Marker source changed before confirmation."));
    }
    co_return waiter->answer;
}

} // namespace

MergeStudyMarkerRecoveryViewData markerEntry()
{
    MergeStudyMarkerRecoveryViewData entry;
    entry.title = QStringLiteral("Where the river turns");
    entry.note = QStringLiteral("Compare with the second letter");
    entry.originalLanguageCode = QStringLiteral("en");
    entry.originalChapterId = QStringLiteral("chapter-2");
    entry.originalChapterNumber = 2;
    entry.originalExcerpt =
        QStringLiteral("The river turned west below the old mill, and the road went with it.");
    return entry;
}

MergeStudyMarkerRecoveryViewData versionCandidate(int number)
{
    // The number appears only in the section and the excerpt, so "Passage 2:" marks
    // versionCandidate(2).
    MergeStudyMarkerRecoveryViewData entry = markerEntry();
    entry.candidateLanguageCode = QStringLiteral("en");
    entry.candidateChapterTitle = QStringLiteral("The Mill Road");
    entry.candidateChapterNumber = 2;
    entry.candidateSection = QStringLiteral("Part %1").arg(number);
    entry.candidateExcerpt =
        QStringLiteral("Passage %1: below the old mill the river turned west, and the road followed it.")
            .arg(number);
    return entry;
}

MergeStudyMarkerRecoveryViewData languageCandidate(int number)
{
    // The original is switched to German with a German excerpt; the number appears only in the
    // candidate excerpt.
    MergeStudyMarkerRecoveryViewData entry = markerEntry();
    entry.originalLanguageCode = QStringLiteral("de");
    entry.originalLanguageLabel = QStringLiteral("German");
    entry.originalExcerpt = QStringLiteral("Unterhalb der alten Mühle wandte sich der Fluss nach Westen.");
    entry.candidateLanguageCode = QStringLiteral("en");
    entry.candidateLanguageLabel = QStringLiteral("English");
    entry.candidateChapterTitle = QStringLiteral("The Mill Road");
    entry.candidateChapterNumber = 2;
    entry.candidateExcerpt =
        QStringLiteral("Passage %1: below the old mill the river turned west.").arg(number);
    return entry;
}

} // namespace lunveris::test
