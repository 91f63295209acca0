#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lunveris {

/// The frame every study marker recovery page shares: an app bar titled
/// "reader.marker_recovery.publication_changed" with a back control, and below it a scrolling body
/// with padding 24 whose one column is centred and at most columnWidth wide.
///
/// The page closes through the navigator it is a page of (or lies inside): with true, false or, for
/// Escape, the back control and the system back action (the Back key, the mouse's back button),
/// with nothing. While closingBlocked() holds, those three do nothing, so that a page never reports
/// "no choice" while the move it offered is being written. Texts are looked up when the page is
/// first shown and again whenever the translation context changes (retranslate).
class StudyMarkerRecoveryPage : public QWidget {
    Q_OBJECT

public:
    explicit StudyMarkerRecoveryPage(int columnWidth, QWidget *parent = nullptr);

    /// The width available to the body, before its padding.
    int bodyWidth() const;

protected:
    /// The column the page fills.
    QVBoxLayout *column() const { return _column; }

    /// Whether the texts have been looked up (the page has been shown).
    bool isTranslated() const { return _shownOnce; }
    /// Looks up every text of the page again; the base sets the app bar's title.
    virtual void retranslate();
    /// The body's width changed (the breakpoints depend on it).
    virtual void bodyWidthChanged(int width);
    /// What receives the focus when the page is first shown.
    virtual QWidget *initialFocusWidget() const { return nullptr; }
    /// Whether Escape and the back actions are ignored now.
    virtual bool closingBlocked() const { return false; }
    /// Call when closingBlocked() changes, so that the back control follows it.
    void updateBackControl();

    /// Closes the page (or the page it lies inside) with result; nothing when the page is not on top.
    void closeWithResult(std::optional<bool> result);
    /// Whether the page (or the page it lies inside) is still on its navigator's stack.
    bool isOnNavigator() const;
    /// Closes without a choice unless closing is blocked.
    void requestBack();
    /// Awaits writeMove, the confirmation of the move the page offered (a failure counts as not
    /// written), and closes the page with true once the move is written. Gives nothing when the page
    /// is gone or off its navigator by then (touch nothing of it), true when it closed, false when the
    /// move was not written and the page stays.
    QCoro::Task<std::optional<bool>> confirmMove(std::function<QCoro::Task<bool>()> writeMove);

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *_back;
    QLabel *_title;
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    bool _shownOnce = false;
    int _lastBodyWidth = -1;
};

} // namespace lunveris
