#pragma once

#include "ui/pending_result.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <typeinfo>
#include <vector>

class QStackedLayout;

namespace lunveris {

/// A stack of full-window pages of which only the top one is shown; each page's result can be
/// awaited by the code that pushed it.
///
/// The navigator owns its pages. A page leaves the stack when it is popped (with or without a
/// result), replaced, removed, or destroyed by someone else; the awaiter of a page that leaves without
/// a result, and of every page still on the stack when the navigator is destroyed, gets nothing. A
/// page that leaves is deleted later (deleteLater), never while one of its own functions or
/// coroutines is still running on the stack, and its awaiter resumes on a later turn of the event
/// loop, when the navigator is consistent again (or gone). Keyboard focus follows the top page. The
/// overlays opened from a page that leaves close before the page below shows (OverlayHost).
class PageNavigator : public QWidget {
    Q_OBJECT

public:
    explicit PageNavigator(QWidget *parent = nullptr);
    ~PageNavigator() override;

    /// The nearest navigator that widget is a page of (or lies inside), or nullptr.
    static PageNavigator *of(const QWidget *widget);

    /// Shows page on top of the stack; the result is what it is popped with.
    template <typename T = bool> PendingResult<T> push(std::unique_ptr<QWidget> page)
    {
        PendingResultSource<T> source;
        insertPage(std::move(page), source.core(), false);
        return source.result();
    }

    /// Shows page in place of the top page, whose awaiter gets nothing; on an empty stack the same
    /// as push.
    template <typename T = bool> PendingResult<T> pushReplacement(std::unique_ptr<QWidget> page)
    {
        PendingResultSource<T> source;
        insertPage(std::move(page), source.core(), true);
        return source.result();
    }

    /// Whether there is a page above the first one.
    bool canPop() const { return _pages.size() > 1; }

    /// Pops the top page with result, which must have the type the page was pushed with; false (and
    /// nothing changes) when only the first page is left.
    template <typename T> bool pop(T result) { return popTop(&typeid(T), &result); }

    /// Pops the top page without a result; false (and nothing changes) when only the first page is left.
    bool pop() { return popTop(nullptr, nullptr); }

    /// Pops every page above the first one; their awaiters get nothing.
    void popUntilFirst();

    /// Takes page off the stack wherever it is, as if popped without a result (also the first page);
    /// false when it is not a page of this navigator.
    bool remove(QWidget *page);

    /// The page shown, or nullptr on an empty stack.
    QWidget *top() const;

    /// The pages from the first to the top.
    QList<QWidget *> pages() const;

    int depth() const { return static_cast<int>(_pages.size()); }

    /// The top page's minimum: a wider page below it (the library's frame under the reader) does not
    /// keep the window from narrowing.
    QSize minimumSizeHint() const override;

signals:
    /// The top page changed (nullptr when the stack became empty).
    void topPageChanged(QWidget *page);

private:
    struct Entry {
        QWidget *page = nullptr;
        std::shared_ptr<detail::PendingResultCore> result;
        QMetaObject::Connection destroyedConnection;
        // What had the focus on this page when another one covered it.
        QPointer<QWidget> lastFocus;
    };

    void insertPage(std::unique_ptr<QWidget> page, std::shared_ptr<detail::PendingResultCore> result,
                    bool replaceTop);
    bool popTop(const std::type_info *type, void *value);
    Entry takeEntry(std::size_t index);
    void closeOverlaysOf(const Entry &entry);
    void retire(Entry &entry);
    void showTop();
    void rememberFocusOfTop();
    void pageDestroyed(QObject *page);

    QStackedLayout *_layout = nullptr;
    std::vector<Entry> _pages;
};

} // namespace lunveris
