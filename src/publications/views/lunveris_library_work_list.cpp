#include "publications/views/lunveris_library_work_list.h"

#include "publications/publication.h"
#include "publications/views/lunveris_book_cover_placeholder.h"
#include "publications/views/lunveris_library_work_card.h"
#include "publications/views/publication_cover.h"
#include "ui/focus_within.h"
#include "ui/run_after_layout.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace lunveris {

namespace {

/// What a card's cover shows: the publication and its language, so a cover is decoded only when it
/// changes.
QString coverSignature(const PublicationLibraryWorkCard &card)
{
    if (!card.coverPublication) {
        return QString();
    }
    const Publication &publication = *card.coverPublication;
    return publication.bookId() + u'\n' + card.coverLanguageCode.value_or(QString()) + u'\n' +
           publication.coverPath().value_or(QString()) + u'\n' +
           publication.coverAssetPathForLanguage(card.coverLanguageCode).value_or(QString()) + u'\n' +
           publication.catalogFileHash().value_or(QString());
}

std::unique_ptr<QWidget> coverView(const PublicationLibraryWorkCard &card)
{
    if (!card.coverPublication) {
        return std::make_unique<LunverisBookCoverPlaceholder>();
    }
    return std::make_unique<PublicationCover>(*card.coverPublication, card.coverLanguageCode);
}

} // namespace

LunverisLibraryWorkList::LunverisLibraryWorkList(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
}

LunverisLibraryWorkList::~LunverisLibraryWorkList()
{
    // The cards are destroyed after this destructor, by QWidget's; the focus moves they cause must not
    // reach a list that is no longer one.
    // The scroll area may itself be half destroyed here, so only plain QObject calls are made.
    disconnect(qApp, nullptr, this, nullptr);
    if (_viewport) {
        _viewport->removeEventFilter(this);
    }
}

void LunverisLibraryWorkList::setScrollArea(QScrollArea *area)
{
    if (_scrollArea) {
        _scrollArea->viewport()->removeEventFilter(this);
        disconnect(_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    }
    _scrollArea = area;
    _viewport = area != nullptr ? area->viewport() : nullptr;
    if (area != nullptr) {
        area->viewport()->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillView(); });
    }
    fillView();
}

void LunverisLibraryWorkList::setCards(const QList<PublicationLibraryWorkCard> &cards,
                                       std::optional<int> widthHint)
{
    _widthHint = widthHint;
    const std::optional<FocusAnchor> anchor = focusAnchor();
    QHash<QString, qsizetype> builtByKey;
    for (qsizetype index = 0; index < _built; ++index) {
        builtByKey.insert(_entries.at(index).card.key, index);
    }
    QList<Entry> entries;
    entries.reserve(cards.size());
    qsizetype lastBuilt = -1;
    for (const PublicationLibraryWorkCard &card : cards) {
        Entry entry{card, coverSignature(card), {}};
        const auto found = builtByKey.constFind(card.key);
        if (found != builtByKey.cend()) {
            Entry &old = _entries[*found];
            entry.view = old.view;
            old.view = nullptr;
            if (entry.view) {
                entry.view->setContent(card.content);
                if (entry.coverSignature != old.coverSignature) {
                    entry.view->setCoverView(coverView(card));
                }
                lastBuilt = entries.size();
            }
        }
        entries.append(std::move(entry));
    }
    for (const Entry &gone : std::as_const(_entries)) {
        if (gone.view) {
            gone.view->hide();
            gone.view->deleteLater();
        }
    }
    _entries = std::move(entries);
    // The built cards stay one run from the top: a new card among them is built at once.
    _built = 0;
    while (_built < _entries.size() && _entries.at(_built).view) {
        ++_built;
    }
    buildThrough(lastBuilt);
    place();
    updateGeometry();
    fillView();
    keepInView(anchor);
}

std::optional<LunverisLibraryWorkList::FocusAnchor> LunverisLibraryWorkList::focusAnchor() const
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr || !_scrollArea || !_scrollArea->viewport()->isAncestorOf(this)) {
        return std::nullopt;
    }
    for (qsizetype index = 0; index < _built; ++index) {
        const LunverisLibraryWorkCard *view = _entries.at(index).view;
        if (view != nullptr && view->isAncestorOf(focus)) {
            return FocusAnchor{_entries.at(index).card.key,
                               view->mapTo(_scrollArea->viewport(), QPoint()).y()};
        }
    }
    return std::nullopt;
}

void LunverisLibraryWorkList::keepInView(const std::optional<FocusAnchor> &anchor)
{
    if (!anchor || !_scrollArea) {
        return;
    }
    QPointer<LunverisLibraryWorkCard> view = card(anchor->key);
    if (!view) {
        return;
    }
    const int top = anchor->top;
    const auto scroll = [this, view, top] {
        if (!view || !_scrollArea || !_scrollArea->viewport()->isAncestorOf(view)) {
            return;
        }
        QScrollBar *bar = _scrollArea->verticalScrollBar();
        bar->setValue(bar->value() + view->mapTo(_scrollArea->viewport(), QPoint()).y() - top);
    };
    scroll();
    // The content's new height, and with it the scroll range, is only settled by the next layout pass.
    runAfterLayout(this, scroll);
}

LunverisLibraryWorkCard *LunverisLibraryWorkList::card(const QString &key)
{
    for (qsizetype index = 0; index < _entries.size(); ++index) {
        if (_entries.at(index).card.key == key) {
            if (index >= _built) {
                buildThrough(index);
                place();
                updateGeometry();
            }
            return _entries.at(index).view;
        }
    }
    return nullptr;
}

LunverisLibraryWorkCard *LunverisLibraryWorkList::builtCard(qsizetype index) const
{
    return index >= 0 && index < _built ? _entries.at(index).view.data() : nullptr;
}

std::optional<int> LunverisLibraryWorkList::cardWidth() const
{
    // A list not yet shown has no settled width of its own.
    if (isVisible() && width() > 0) {
        return width();
    }
    return _widthHint;
}

void LunverisLibraryWorkList::buildThrough(qsizetype index)
{
    index = std::min(index, _entries.size() - 1);
    const std::optional<int> width = cardWidth();
    while (_built <= index) {
        Entry &entry = _entries[_built];
        if (!entry.view) {
            auto *view = new LunverisLibraryWorkCard(entry.card.content, coverView(entry.card), width, this);
            entry.view = view;
            view->show();
        }
        ++_built;
    }
}

void LunverisLibraryWorkList::fillView()
{
    if (_filling || _built >= _entries.size()) {
        return;
    }
    if (!_scrollArea) {
        buildThrough(_entries.size() - 1);
        place();
        updateGeometry();
        return;
    }
    // Before the list is shown its geometry is not settled: the first resize fills it.
    QWidget *viewport = _scrollArea->viewport();
    if (!isVisible() || !viewport->isAncestorOf(this)) {
        return;
    }
    _filling = true;
    const int top = mapTo(viewport, QPoint(0, 0)).y();
    // One more screen below the view is built ahead, so that scrolling meets built cards.
    const int reach = 2 * viewport->height() - top;
    const int width = this->width();
    int bottom = 0;
    for (qsizetype index = 0; index < _built; ++index) {
        bottom += _entries.at(index).view->heightForWidth(width) + spacing;
    }
    const qsizetype before = _built;
    while (_built < _entries.size() && bottom < reach) {
        buildThrough(_built);
        bottom += _entries.at(_built - 1).view->heightForWidth(width) + spacing;
    }
    _filling = false;
    if (_built != before) {
        place();
        updateGeometry();
    }
}

void LunverisLibraryWorkList::followFocus(QWidget *now)
{
    if (now == nullptr || _built == 0 || _built >= _entries.size()) {
        return;
    }
    LunverisLibraryWorkCard *last = _entries.at(_built - 1).view;
    if (last == nullptr || !last->isAncestorOf(now)) {
        return;
    }
    // The next card that Tab can stop in, so that focus never leaves the list before its end.
    do {
        buildThrough(_built);
    } while (_built < _entries.size() && tabStopsOf(_entries.at(_built - 1).view).isEmpty());
    place();
    updateGeometry();
}

void LunverisLibraryWorkList::orderTabStops()
{
    QList<QWidget *> stops;
    for (qsizetype index = 0; index < _built; ++index) {
        if (QWidget *view = _entries.at(index).view) {
            stops += tabStopsOf(view);
        }
    }
    const QSet<QWidget *> ours(stops.cbegin(), stops.cend());
    if (stops.isEmpty()) {
        return;
    }
    // A card built later, or moved up by a new order, or whose content was built again, joined the
    // window's focus chain at its end or keeps its old place there. The cards' stops take the place
    // of the earliest of them, after the stop before it that lies outside the list, in the list's order.
    QList<QWidget *> chain;
    QWidget *window = this->window();
    QWidget *widget = window;
    do {
        chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != window);
    qsizetype earliest = -1;
    for (qsizetype index = 0; index < chain.size() && earliest < 0; ++index) {
        if (ours.contains(chain.at(index))) {
            earliest = index;
        }
    }
    QWidget *before = nullptr;
    for (qsizetype step = 1; earliest >= 0 && step < chain.size() && before == nullptr; ++step) {
        QWidget *candidate = chain.at((earliest - step + chain.size()) % chain.size());
        if ((candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !isAncestorOf(candidate)) {
            before = candidate;
        }
    }
    if (before != nullptr) {
        stops.prepend(before);
    }
    chainTabOrder(stops);
}

void LunverisLibraryWorkList::place()
{
    orderTabStops();
    if (!isVisible()) {
        // Placed when shown, at the width the list gets then.
        return;
    }
    const int width = this->width();
    int y = 0;
    for (qsizetype index = 0; index < _built; ++index) {
        LunverisLibraryWorkCard *view = _entries.at(index).view;
        const int height = view->heightForWidth(width);
        view->setGeometry(0, y, width, height);
        y += height + spacing;
    }
}

int LunverisLibraryWorkList::heightForWidth(int width) const
{
    if (_entries.isEmpty()) {
        return 0;
    }
    int built = 0;
    for (qsizetype index = 0; index < _built; ++index) {
        built += _entries.at(index).view->heightForWidth(width);
    }
    int estimate = 0;
    if (_built > 0) {
        estimate = built / static_cast<int>(_built);
    } else {
        const int inner = std::max(0, width - 2 * LunverisLibraryWorkCard::padding);
        estimate =
            2 * LunverisLibraryWorkCard::padding + LunverisLibraryWorkCard::coverFrameSizeFor(inner).height();
    }
    const qsizetype unbuilt = _entries.size() - _built;
    return built + static_cast<int>(unbuilt) * estimate + static_cast<int>(_entries.size() - 1) * spacing;
}

QSize LunverisLibraryWorkList::sizeHint() const
{
    const int width =
        cardWidth().value_or(LunverisLibraryWorkCard::largeWidth + 2 * LunverisLibraryWorkCard::padding);
    return {width, heightForWidth(width)};
}

QSize LunverisLibraryWorkList::minimumSizeHint() const
{
    return {0, 0};
}

bool LunverisLibraryWorkList::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // A card changed its height.
        place();
        updateGeometry();
        fillView();
    }
    return QWidget::event(event);
}

void LunverisLibraryWorkList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The resize that comes with showing arrives before the list counts as visible.
    place();
    fillView();
}

void LunverisLibraryWorkList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    fillView();
}

bool LunverisLibraryWorkList::eventFilter(QObject *watched, QEvent *event)
{
    if (_scrollArea && watched == _scrollArea->viewport() && event->type() == QEvent::Resize) {
        fillView();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunveris
