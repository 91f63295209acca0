#include "ui/page_navigator.h"

#include "platform/errors.h"
#include "ui/focus_within.h"
#include "ui/overlay_host.h"

#include <QStackedLayout>

#include <algorithm>
#include <optional>

namespace lunveris {

PageNavigator::PageNavigator(QWidget *parent) : QWidget(parent), _layout(new QStackedLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    // A stacked layout's minimum is the largest of all its pages'; the navigator gives the top page's.
    _layout->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize PageNavigator::minimumSizeHint() const
{
    const QWidget *page = top();
    if (page == nullptr) {
        return {0, 0};
    }
    const QSize hint = page->minimumSizeHint();
    const QSize fixed = page->minimumSize();
    return {fixed.width() > 0 ? fixed.width() : std::max(0, hint.width()),
            fixed.height() > 0 ? fixed.height() : std::max(0, hint.height())};
}

PageNavigator::~PageNavigator()
{
    // The pages die with this widget's children, after this body: their destroyed signals must not
    // reach a half-destroyed navigator, and their awaiters resume only once it is gone.
    for (Entry &entry : _pages) {
        disconnect(entry.destroyedConnection);
        entry.result->dismiss();
    }
    _pages.clear();
}

PageNavigator *PageNavigator::of(const QWidget *widget)
{
    for (QWidget *ancestor = widget != nullptr ? widget->parentWidget() : nullptr; ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto *navigator = qobject_cast<PageNavigator *>(ancestor)) {
            return navigator;
        }
    }
    return nullptr;
}

QWidget *PageNavigator::top() const
{
    return _pages.empty() ? nullptr : _pages.back().page;
}

QList<QWidget *> PageNavigator::pages() const
{
    QList<QWidget *> pages;
    pages.reserve(static_cast<qsizetype>(_pages.size()));
    for (const Entry &entry : _pages) {
        pages.append(entry.page);
    }
    return pages;
}

void PageNavigator::insertPage(std::unique_ptr<QWidget> page,
                               std::shared_ptr<detail::PendingResultCore> result, bool replaceTop)
{
    if (page == nullptr) {
        throw StateError(QStringLiteral("A page to push is required."));
    }
    rememberFocusOfTop();
    std::optional<Entry> replaced;
    if (replaceTop && !_pages.empty()) {
        replaced = takeEntry(_pages.size() - 1);
        closeOverlaysOf(*replaced);
    }

    QWidget *raw = page.release();
    _layout->addWidget(raw);
    Entry entry;
    entry.page = raw;
    entry.result = std::move(result);
    entry.destroyedConnection =
        connect(raw, &QObject::destroyed, this, [this](QObject *object) { pageDestroyed(object); });
    _pages.push_back(std::move(entry));

    showTop();
    if (replaced) {
        retire(*replaced);
    }
    emit topPageChanged(raw);
}

bool PageNavigator::popTop(const std::type_info *type, void *value)
{
    if (!canPop()) {
        return false;
    }
    if (type != nullptr && *type != _pages.back().result->resultType()) {
        throw StateError(QStringLiteral("The page's result has another type."));
    }
    Entry popped = takeEntry(_pages.size() - 1);
    closeOverlaysOf(popped);
    showTop();
    if (value != nullptr) {
        popped.result->completeWith(value);
    }
    retire(popped);
    emit topPageChanged(top());
    return true;
}

void PageNavigator::popUntilFirst()
{
    if (!canPop()) {
        return;
    }
    std::vector<Entry> popped;
    while (_pages.size() > 1) {
        popped.push_back(takeEntry(_pages.size() - 1));
        closeOverlaysOf(popped.back());
    }
    showTop();
    for (Entry &entry : popped) {
        retire(entry);
    }
    emit topPageChanged(top());
}

bool PageNavigator::remove(QWidget *page)
{
    const auto found =
        std::find_if(_pages.begin(), _pages.end(), [page](const Entry &entry) { return entry.page == page; });
    if (page == nullptr || found == _pages.end()) {
        return false;
    }
    const bool wasTop = std::next(found) == _pages.end();
    Entry removed = takeEntry(static_cast<std::size_t>(found - _pages.begin()));
    closeOverlaysOf(removed);
    if (wasTop) {
        showTop();
    }
    retire(removed);
    if (wasTop) {
        emit topPageChanged(top());
    }
    return true;
}

PageNavigator::Entry PageNavigator::takeEntry(std::size_t index)
{
    Entry entry = std::move(_pages.at(index));
    _pages.erase(_pages.begin() + static_cast<std::ptrdiff_t>(index));
    disconnect(entry.destroyedConnection);
    return entry;
}

void PageNavigator::closeOverlaysOf(const Entry &entry)
{
    // Before the next page shows: its dialogs and sheets depend on the page and leave with it.
    if (OverlayHost *host = OverlayHost::of(this)) {
        host->closeOverlaysOf(entry.page);
    }
}

void PageNavigator::retire(Entry &entry)
{
    _layout->removeWidget(entry.page);
    entry.page->hide();
    // Later, not now: the page may well be popping itself from one of its own handlers or coroutines.
    entry.page->deleteLater();
    entry.result->dismiss();
}

void PageNavigator::showTop()
{
    if (_pages.empty()) {
        return;
    }
    Entry &entry = _pages.back();
    _layout->setCurrentWidget(entry.page);
    // The minimum follows the top page.
    updateGeometry();
    moveFocusWithin(entry.page, entry.lastFocus);
}

void PageNavigator::rememberFocusOfTop()
{
    if (_pages.empty()) {
        return;
    }
    QWidget *focus = window()->focusWidget();
    if (focus != nullptr && _pages.back().page->isAncestorOf(focus)) {
        _pages.back().lastFocus = focus;
    }
}

void PageNavigator::pageDestroyed(QObject *object)
{
    const auto found = std::find_if(_pages.begin(), _pages.end(),
                                    [object](const Entry &entry) { return entry.page == object; });
    if (found == _pages.end()) {
        return;
    }
    // Emitted from ~QWidget: nothing of the page may be touched any more. The layout drops it by
    // itself once it has left this widget's children; only then is the new top shown.
    const bool wasTop = std::next(found) == _pages.end();
    Entry removed = takeEntry(static_cast<std::size_t>(found - _pages.begin()));
    removed.result->dismiss();
    if (wasTop) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                showTop();
                emit topPageChanged(top());
            },
            Qt::QueuedConnection);
    }
}

} // namespace lunveris
