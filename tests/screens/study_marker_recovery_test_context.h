#pragma once

#include "reading/study_marker_recovery_view_data.h"
#include "ui/page_navigator.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>

namespace lunveris {

class ReaderLocalizations;

namespace test {

/// A window with a page navigator below the shipped translations in one interface language, and a
/// first page under the recovery page, as the study marker list would be.
class RecoveryTestWindow {
public:
    explicit RecoveryTestWindow(const QString &languageCode = QStringLiteral("en"));
    ~RecoveryTestWindow();

    /// Pushes page above the first page and shows the window at size; the page's result is recorded.
    void open(std::unique_ptr<QWidget> page, QSize size = QSize(1000, 800));

    QWidget &window() { return _window; }
    PageNavigator *navigator() const { return _navigator; }
    /// The text of an identifier in the window's language.
    QString text(QStringView identifier, const QList<std::pair<QString, QString>> &values = {}) const;

    /// Whether the recovery page has left the navigator, and with what.
    bool closed() const;
    std::optional<bool> result() const;

    /// The widget that has the keyboard focus.
    QWidget *focused() const;
    /// Object names along the Tab chain from the focused widget, count steps (only named widgets).
    QStringList tabSequence(int count);

    /// Sends a key press and release to the focused widget.
    void press(Qt::Key key);

    template <typename T> T *find(const QString &name) const { return _window.findChild<T *>(name); }

private:
    QWidget _window;
    PageNavigator *_navigator;
    ReaderLocalizations *_localizations;
    std::optional<PendingResult<bool>> _result;
};

/// A confirmation callback under the test's control: it records its calls and completes with the
/// answer given to finish().
class ManualConfirmation {
public:
    ManualConfirmation() = default;
    ManualConfirmation(const ManualConfirmation &) = delete;
    ManualConfirmation &operator=(const ManualConfirmation &) = delete;
    /// Lets a confirmation still waiting end (with false), so that no suspended frame outlives the test.
    ~ManualConfirmation();

    QCoro::Task<bool> operator()(int index);
    int calls() const { return static_cast<int>(_indexes.size()); }
    const QList<int> &indexes() const { return _indexes; }
    bool waiting() const { return _waiting != nullptr; }
    /// Resumes the waiting confirmation with answer (a failure when fail is set).
    void finish(bool answer, bool fail = false);

    struct Waiter;

private:
    QList<int> _indexes;
    std::shared_ptr<Waiter> _waiting;
};

/// A marker of "en" in chapter "chapter-2" with title, note and excerpt.
MergeStudyMarkerRecoveryViewData markerEntry();
/// markerEntry beside a destination in the newer version of the same language.
MergeStudyMarkerRecoveryViewData versionCandidate(int number);
/// A marker of "de" beside a passage in "en", both named by display names.
MergeStudyMarkerRecoveryViewData languageCandidate(int number);

} // namespace test
} // namespace lunveris
