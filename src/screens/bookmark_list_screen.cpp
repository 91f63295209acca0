/*
 * Shows one book's study markers as a scrollable column of rows and routes each row's tap, open
 * and edit actions to coroutines that work through BookmarkListModel and its marker store. The
 * first show starts refresh, which loads the markers, keeps them in _items and rebuilds the rows.
 * Rows are built in batches as scrolling or keyboard focus nears the last one built. Each
 * coroutine copies the model and holds a QPointer to the page, and after every wait it checks that
 * the page still exists and is on its navigator (or shown on top) before it touches the page or
 * pushes another one. Opening a marker pushes a chapter reader or a recovery page, and the list
 * refreshes once the reader and any pages that replace it have closed.
 */
#include "screens/bookmark_list_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "publications/publication_language_label.h"
#include "reading/study_marker.h"
#include "reading/study_marker_store.h"
#include "reading/views/bookmark_edit_dialog.h"
#include "screens/language_transition_study_marker_recovery_screen.h"
#include "screens/merge_study_marker_recovery_screen.h"
#include "screens/publication_chapter_reader_screen.h"
#include "screens/semantic_rewrite_study_marker_recovery_screen.h"
#include "screens/split_study_marker_recovery_screen.h"
#include "screens/study_marker_read_only_recovery_screen.h"
#include "ui/keyboard_focus_ring.h"
#include "ui/page_navigator.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace lunveris {

namespace {

constexpr int bookmarkListAppBarHeight = 56;
constexpr int bookmarkListPadding = 16;
// The rows never grow wider than this; the stretches on either side of them in the constructor
// centre the column.
constexpr int bookmarkListColumnWidth = 880;
constexpr int bookmarkListRowRadius = LunverisMetrics::controlRadius;
/// How many rows are built at a time: a few screens' worth, so that a long list shows at once.
constexpr qsizetype bookmarkListRowBatch = 40;

/// One marker of the list: its colour dot, title and note, "reader.go_to" and "reader.edit". A tap (or
/// Space) highlights it, a double tap (or Return) opens it.
class BookmarkListRow final : public QFrame {
public:
    // onEdit is only connected to the edit button, so it is not kept; onTap and onOpen are kept
    // because the mouse and key handlers also call them.
    BookmarkListRow(const ReaderMarker &marker, std::function<void()> onTap, std::function<void()> onOpen,
                    std::function<void()> onEdit)
        : _color(BookmarkListScreen::colorDotColor(marker.color))
        , _onTap(std::move(onTap))
        , _onOpen(std::move(onOpen))
    {
        // The marker id in the object name is how updateHighlight finds the highlighted row and
        // how rebuildRows puts focus back on it. Two markers with the same id would both be
        // highlighted.
        setObjectName(QStringLiteral("bookmark-list-row-") + marker.id);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        // The left margin of 16 is the same bookmarkListPadding that paintEvent uses to place the
        // dot.
        layout->setContentsMargins(bookmarkListPadding, 12, 8, 12);
        layout->setSpacing(bookmarkListPadding);
        // Room for the dot painted at the start; the layout adds no spacing beside a spacer.
        layout->addSpacing(2 * BookmarkListScreen::colorDotRadius + bookmarkListPadding);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Titles and notes are the user's own text: never read as rich text.
        _title = new PlainTextLabel(this);
        _title->setObjectName(QStringLiteral("bookmark-list-row-title"));
        _title->setWordWrap(true);
        _title->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeBody, _title->font()));
        // A missing or empty title falls back to the chapter id, so the row always has a visible
        // heading.
        _title->setText(marker.title && !marker.title->isEmpty() ? *marker.title : marker.chapterId);
        texts->addWidget(_title);
        _subtitle = new PlainTextLabel(this);
        _subtitle->setObjectName(QStringLiteral("bookmark-list-row-subtitle"));
        _subtitle->setWordWrap(true);
        _subtitle->setForegroundRole(QPalette::PlaceholderText);
        _subtitle->setText(marker.note.value_or(QString()));
        // An empty note hides the label, so a title-only row has no blank second line.
        _subtitle->setVisible(!_subtitle->text().isEmpty());
        texts->addWidget(_subtitle);
        layout->addLayout(texts, 1);

        _goTo = makeButton(QStringLiteral("bookmark-list-go-to-") + marker.id);
        _edit = makeButton(QStringLiteral("bookmark-list-edit-") + marker.id);
        layout->addWidget(_goTo, 0, Qt::AlignVCenter);
        layout->addWidget(_edit, 0, Qt::AlignVCenter);
        // The "go to" button opens through the same callback as a double tap and Return.
        connect(_goTo, &QPushButton::clicked, this, [this] { _onOpen(); });
        connect(_edit, &QPushButton::clicked, this, std::move(onEdit));
        // The focus ring is a child of the row and is deleted with it.
        new KeyboardFocusRing(this);
    }

    QString title() const { return _title->text(); }
    QString subtitle() const { return _subtitle->text(); }
    QPushButton *goToButton() const { return _goTo; }
    QPushButton *editButton() const { return _edit; }

    void retranslate()
    {
        _goTo->setText(readerText(this, u"reader.go_to"));
        _edit->setText(readerText(this, u"reader.edit"));
        // The title becomes the accessible name. buildRows calls retranslate right after it
        // creates the row, so the name is set from the start.
        setAccessibleName(_title->text());
    }

    void setHighlighted(bool highlighted)
    {
        // A repaint happens only when the state actually changes, because updateHighlight calls
        // this on every row.
        if (_highlighted != highlighted) {
            _highlighted = highlighted;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A highlighted row is filled at alpha 0.18 and a hovered row at 0.06. When a row is both,
        // the highlight alpha is used.
        if (_highlighted || underMouse()) {
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(_highlighted ? 0.18 : 0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), bookmarkListRowRadius, bookmarkListRowRadius);
        }
        const int radius = BookmarkListScreen::colorDotRadius;
        const int startX = bookmarkListPadding + radius;
        // In right-to-left layouts the dot is mirrored. For example, a 400-wide row puts its
        // centre at 400 - 24 = 376.
        const int x = layoutDirection() == Qt::RightToLeft ? width() - startX : startX;
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(QPointF(x, height() / 2.0), radius, radius);
    }

    // The hover fill depends on underMouse, so the row repaints on enter and leave.
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QFrame::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        update();
        QFrame::leaveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts only inside the row, so pressing and then dragging off the row does not
        // highlight it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            _onTap();
        }
        QFrame::mouseReleaseEvent(event);
    }

    // Qt sends a release before the double-click event, so a double tap first highlights the row
    // and then opens it.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            _onOpen();
            event->accept();
            return;
        }
        QFrame::mouseDoubleClickEvent(event);
    }

    // These keys reach the row only while it has focus itself; when the go-to or edit button has
    // focus, that button receives the key.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Space:
            _onTap();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _onOpen();
            event->accept();
            return;
        default:
            QFrame::keyPressEvent(event);
        }
    }

private:
    // Buttons are parented to the row, so rebuildRows deletes them along with it.
    QPushButton *makeButton(const QString &name)
    {
        auto *button = new QPushButton(this);
        button->setObjectName(name);
        button->setProperty("lunverisButton", QStringLiteral("text"));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        styleLunverisControl(button);
        return button;
    }

    QColor _color;
    std::function<void()> _onTap;
    std::function<void()> _onOpen;
    PlainTextLabel *_title;
    PlainTextLabel *_subtitle;
    QPushButton *_goTo;
    QPushButton *_edit;
    bool _highlighted = false;
};

/// Completes when object is destroyed.
PendingResult<bool> bookmarkListDestructionOf(QObject *object)
{
    // The source is captured by value in the lambda. It completes with true when the destroyed
    // signal fires, and it never completes for an object that outlives the wait.
    PendingResultSource<bool> source;
    QObject::connect(object, &QObject::destroyed, [source]() mutable { source.complete(true); });
    return source.result();
}

/// Follows a reader through the pages that replace it (chapter moves), so that latest ends as null only
/// once the last of them has left.
void bookmarkListFollowReplacements(QWidget *page, const std::shared_ptr<QPointer<QWidget>> &latest)
{
    // Any page that is not a chapter reader ends the chain. latest then keeps pointing at that
    // page until it is destroyed, and the QPointer then becomes null.
    auto *reader = qobject_cast<PublicationChapterReaderScreen *>(page);
    if (reader == nullptr) {
        return;
    }
    // The connection uses the reader as its context, so it is dropped with that reader. The
    // recursive call attaches the same handler to each page that replaces it.
    QObject::connect(reader, &PublicationChapterReaderScreen::replacedBy, reader, [latest](QWidget *next) {
        *latest = next;
        bookmarkListFollowReplacements(next, latest);
    });
}

QIcon bookmarkListBackIcon(const QWidget *widget)
{
    const QIcon arrow =
        lunverisIcon(LunverisIconGlyph::arrowBack, widget->palette().color(QPalette::WindowText));
    // Left-to-right layouts use the arrow as drawn. Right-to-left layouts get a horizontally
    // mirrored copy, rendered at the widget's device pixel ratio and at the 24×24 icon size used
    // for _back.
    if (widget->layoutDirection() != Qt::RightToLeft) {
        return arrow;
    }
    const qreal ratio = widget->devicePixelRatioF();
    const QImage image = arrow.pixmap(QSize(24, 24), ratio).toImage().mirrored(true, false);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// Builds the app bar, divider and scroll area but no rows and loads nothing; the first showEvent
// starts the load. The model is made from the publication and options that are stored in the
// members initialised before it.
BookmarkListScreen::BookmarkListScreen(Publication publication, ReadingRibbonStore &ribbonStore,
                                       Options options, QWidget *parent)
    : QWidget(parent)
    , _publication(std::move(publication))
    , _ribbonStore(ribbonStore)
    , _options(std::move(options))
    , _model(BookmarkListModel::Inputs{_publication, _options.stateBookId, _options.workPublications,
                                       _options.workModel, _options.library, _options.stores.markers,
                                       _options.clock})
    , _back(new QToolButton)
    , _title(new QLabel)
    , _scroll(new QScrollArea)
    , _rows(new QWidget)
    , _rowLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("bookmark-list"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QWidget;
    appBar->setObjectName(QStringLiteral("bookmark-list-app-bar"));
    appBar->setFixedHeight(bookmarkListAppBarHeight);
    auto *appBarLayout = new QHBoxLayout(appBar);
    appBarLayout->setContentsMargins(8, 0, bookmarkListPadding, 0);
    appBarLayout->setSpacing(8);
    _back->setObjectName(QStringLiteral("bookmark-list-back"));
    _back->setAutoRaise(true);
    _back->setIconSize(QSize(24, 24));
    _back->setFixedSize(44, 44);
    _back->setFocusPolicy(Qt::StrongFocus);
    appBarLayout->addWidget(_back);
    _title->setObjectName(QStringLiteral("bookmark-list-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeTitle, _title->font()));
    appBarLayout->addWidget(_title, 1);
    layout->addWidget(appBar);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    _scroll->setObjectName(QStringLiteral("bookmark-list-scroll"));
    // A resizable scroll widget follows the viewport's width, which lets the stretches centre the
    // capped column.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus, so Tab goes from the back button straight to the first row.
    _scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget;
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(bookmarkListPadding, bookmarkListPadding, bookmarkListPadding,
                                      bookmarkListPadding);
    _rows->setObjectName(QStringLiteral("bookmark-list-rows"));
    _rows->setMaximumWidth(bookmarkListColumnWidth);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(4);
    _rows->setLayout(_rowLayout);
    // The rows take the width up to bookmarkListColumnWidth, and beyond that the two stretches
    // share the rest equally.
    contentLayout->addStretch(0);
    contentLayout->addWidget(_rows, 1, Qt::AlignTop);
    contentLayout->addStretch(0);
    _scroll->setWidget(content);
    layout->addWidget(_scroll, 1);

    // goBack pops only when this page is the navigator's top, so Escape or Back pressed while
    // another page covers it does nothing here.
    const auto goBack = [this] {
        if (PageNavigator *navigator = PageNavigator::of(this);
            navigator != nullptr && navigator->top() == this) {
            navigator->pop();
        }
    };
    connect(_back, &QToolButton::clicked, this, goBack);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires only while focus is inside this page.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, goBack);
    auto *systemBack = new QShortcut(QKeySequence(Qt::Key_Back), this);
    systemBack->setContext(Qt::WidgetWithChildrenShortcut);
    connect(systemBack, &QShortcut::activated, this, goBack);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &BookmarkListScreen::buildRowsNearTheView);
    // rangeChanged matters because each batch lengthens the range. If the view is still within a
    // screen of the end after a batch, another batch is built, and this repeats until the view is
    // filled or every row is built.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &BookmarkListScreen::buildRowsNearTheView);
    // focusChanged is an application-wide signal; buildRowsAfterFocus ignores focus that lands
    // outside the rows.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { buildRowsAfterFocus(now); });
    new Retranslator(this, [this] { retranslate(); });
}

BookmarkListScreen::~BookmarkListScreen() = default;

// The match is exact and case-sensitive: "Green", an empty string or any unknown name gets the
// final colour.
QColor BookmarkListScreen::colorDotColor(QStringView color)
{
    // The toolkit's standard colours of the five names; anything else is shown as yellow.
    if (color == u"green") {
        return QColor(0x4C, 0xAF, 0x50);
    }
    if (color == u"blue") {
        return QColor(0x21, 0x96, 0xF3);
    }
    if (color == u"red") {
        return QColor(0xF4, 0x43, 0x36);
    }
    if (color == u"purple") {
        return QColor(0x9C, 0x27, 0xB0);
    }
    return QColor(0xFF, 0xEB, 0x3B);
}

// Only the first show moves focus to the back button and starts a load. The load is handed to
// detach rather than awaited, and later loads come from edit and openReader.
void BookmarkListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_shownOnce) {
        _shownOnce = true;
        _back->setFocus(Qt::OtherFocusReason);
        detach(refresh(), QStringLiteral("study marker list"));
    }
}

// True even while another page covers the list. The const_cast is there because contains takes a
// non-const pointer.
bool BookmarkListScreen::isShownOnNavigator() const
{
    const PageNavigator *navigator = PageNavigator::of(this);
    return navigator != nullptr && navigator->pages().contains(const_cast<BookmarkListScreen *>(this));
}

// The top page may be a container that holds this page, so an ancestor of this page also counts as
// the top.
bool BookmarkListScreen::isShownOnTop() const
{
    const PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr || !isVisible()) {
        return false;
    }
    const QWidget *top = navigator->top();
    return top == this || (top != nullptr && top->isAncestorOf(this));
}

// The model is copied before the wait so that the load does not read members of a page that may be
// destroyed meanwhile. A failed load gives an empty list that is still marked loaded.
QCoro::Task<void> BookmarkListScreen::refresh()
{
    QPointer<BookmarkListScreen> self(this);
    const BookmarkListModel model = _model;
    QList<ReaderMarker> loaded;
    try {
        loaded = co_await model.loadMarkers();
    } catch (const Error &) {
        // The store could not be read: the list stays empty and says nothing.
        loaded.clear();
    }
    // A page that was closed during the load keeps its old list and does not emit refreshed.
    if (!self || !self->isShownOnNavigator()) {
        co_return;
    }
    _items = std::move(loaded);
    _loaded = true;
    // A highlight whose marker is no longer listed is dropped, so that a later row with that id is
    // not marked.
    if (_highlightedMarkerId &&
        std::none_of(_items.begin(), _items.end(),
                     [this](const ReaderMarker &marker) { return marker.id == *_highlightedMarkerId; })) {
        _highlightedMarkerId.reset();
    }
    rebuildRows();
    emit refreshed();
}

void BookmarkListScreen::highlight(const QString &markerId)
{
    _highlightedMarkerId = markerId;
    updateHighlight();
}

void BookmarkListScreen::rebuildRows()
{
    // The focus stays on the row (or its button) it was on when that marker is still listed, and the
    // list keeps as many rows built as before, so that a refresh never shortens what was scrolled to.
    QString focusedName;
    if (QWidget *focused = focusWidget(); focused != nullptr && _rows->isAncestorOf(focused)) {
        focusedName = focused->objectName();
    }
    // The rebuild keeps what was built: 120 rows built before a refresh means 120 wanted again. If
    // the list shrank to 50, buildRows stops at 50.
    const qsizetype wanted = std::max<qsizetype>(_builtCount, bookmarkListRowBatch);
    // This removes every layout item, the trailing stretch included, and deletes each row widget
    // with its buttons.
    while (QLayoutItem *item = _rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _builtCount = 0;
    // The tab chain starts again from the back button.
    _lastTabStop = _back;
    buildRows(wanted);
    if (!focusedName.isEmpty()) {
        // Object names carry the marker id, so focus returns to the same marker's row or button.
        // If that marker is gone, focus goes to the back button instead of being lost.
        if (auto *again = _rows->findChild<QWidget *>(focusedName)) {
            again->setFocus(Qt::OtherFocusReason);
        } else {
            _back->setFocus(Qt::OtherFocusReason);
        }
    }
}

void BookmarkListScreen::buildRows(qsizetype count)
{
    // The trailing stretch is removed before rows are appended and added back after them, so it
    // stays the last item.
    if (const int last = _rowLayout->count() - 1;
        last >= 0 && _rowLayout->itemAt(last)->spacerItem() != nullptr) {
        delete _rowLayout->takeAt(last);
    }
    // For example, with 100 items, 80 built and a batch of 40, end is 100.
    const qsizetype end = std::min(_items.size(), _builtCount + count);
    for (; _builtCount < end; ++_builtCount) {
        const ReaderMarker &marker = _items.at(_builtCount);
        const QString id = marker.id;
        // The callbacks capture the id or the marker by value rather than referring into _items,
        // which refresh replaces.
        auto *row = new BookmarkListRow(
            marker, [this, id] { highlight(id); },
            [this, marker] { detach(open(marker), QStringLiteral("study marker list open")); },
            [this, marker] { detach(edit(marker), QStringLiteral("study marker list edit")); });
        _rowLayout->addWidget(row);
        row->retranslate();
        // Tab order runs back → row → go to → edit → next row, each new row continuing from
        // _lastTabStop.
        setTabOrder(_lastTabStop, row);
        setTabOrder(row, row->goToButton());
        setTabOrder(row->goToButton(), row->editButton());
        _lastTabStop = row->editButton();
    }
    _rowLayout->addStretch(1);
    // New rows pick up the current highlight.
    updateHighlight();
}

void BookmarkListScreen::buildRowsNearTheView()
{
    if (_builtCount >= _items.size()) {
        return;
    }
    const QScrollBar *bar = _scroll->verticalScrollBar();
    // Rows are built as the view comes within a screen of the last one built.
    if (bar->maximum() - bar->value() <= _scroll->viewport()->height()) {
        buildRows(bookmarkListRowBatch);
    }
}

void BookmarkListScreen::buildRowsAfterFocus(QWidget *focused)
{
    if (focused == nullptr || _builtCount >= _items.size() || !_rows->isAncestorOf(focused)) {
        return;
    }
    QWidget *row = focused;
    // Walks up from the focused widget (a row or one of its buttons) to the direct child of _rows,
    // which is the row itself.
    while (row->parentWidget() != _rows) {
        row = row->parentWidget();
    }
    // Tab reaching the last rows built goes on into the next ones.
    if (_rowLayout->indexOf(row) >= _builtCount - 2) {
        buildRows(bookmarkListRowBatch);
    }
}

void BookmarkListScreen::updateHighlight()
{
    for (auto *row : _rows->findChildren<BookmarkListRow *>(Qt::FindDirectChildrenOnly)) {
        // A row is highlighted when its name is the row prefix followed by the highlighted id, and
        // with no highlighted id every row is cleared.
        row->setHighlighted(_highlightedMarkerId &&
                            row->objectName() ==
                                QStringLiteral("bookmark-list-row-") + *_highlightedMarkerId);
    }
}

void BookmarkListScreen::retranslate()
{
    _title->setText(readerText(this, u"reader.study_markers"));
    // The icon is rebuilt here because a change of language can change the layout direction.
    _back->setIcon(bookmarkListBackIcon(this));
    for (auto *row : _rows->findChildren<BookmarkListRow *>(Qt::FindDirectChildrenOnly)) {
        row->retranslate();
    }
}

// values is shared with the dialog, which fills it in. true saves, false leads on to the removal
// dialog, and nothing (no dialog shown or closed without a choice) skips straight to the refresh.
QCoro::Task<void> BookmarkListScreen::edit(ReaderMarker marker)
{
    QPointer<BookmarkListScreen> self(this);
    const BookmarkListModel model = _model;
    auto values = std::make_shared<BookmarkEditValues>();
    std::optional<bool> choice;
    if (auto dialog = BookmarkEditDialog::show(this, marker, values)) {
        choice = co_await *dialog;
    }
    if (!self) {
        co_return;
    }
    try {
        if (choice == true) {
            // The stored marker is fetched again so that editedMarker works from the store's
            // current copy.
            const std::optional<StudyMarker> stored =
                co_await model.inputs().bookmarkStore->getById(marker.id);
            co_await model.inputs().bookmarkStore->update(
                model.editedMarker(marker, values->title, values->note, values->color, stored));
        } else if (choice == false) {
            // The removal dialog is shown only while the list is still in its navigator.
            if (!self->isShownOnNavigator()) {
                co_return;
            }
            std::optional<bool> confirmed;
            if (auto dialog = BookmarkRemovalDialog::show(self)) {
                confirmed = co_await *dialog;
            }
            if (confirmed == true) {
                co_await model.inputs().bookmarkStore->remove(marker.id);
                // The highlight is cleared right away rather than waiting for the refresh to
                // notice the marker is gone.
                if (self && self->_highlightedMarkerId == marker.id) {
                    self->_highlightedMarkerId.reset();
                    self->updateHighlight();
                }
            }
        }
    } catch (const Error &) {
        // "Unknown Study Marker ID." or a write that did not verify: the file is as the store left it,
        // and the list stays as shown.
        co_return;
    }
    // Every outcome except a store error reaches this refresh, including closing the dialog
    // without a choice.
    if (self) {
        co_await self->refresh();
    }
}

// A marker that opens directly goes to the reader; otherwise the model is asked for a validated
// recovery, and if there is none, nothing opens.
QCoro::Task<void> BookmarkListScreen::open(ReaderMarker marker)
{
    QPointer<BookmarkListScreen> self(this);
    const BookmarkListModel model = _model;
    // A marker the reader below has just added or changed may still be queued.
    co_await model.inputs().bookmarkStore->waitForPendingWrites();
    // Each wait is followed by the top-of-navigator check, so a tap that another page has since
    // covered opens nothing.
    if (!self || !self->isShownOnTop()) {
        co_return;
    }
    if (std::optional<MarkerOpenTarget> target = model.openTargetFor(marker)) {
        co_await self->openReader(std::move(*target));
        co_return;
    }
    std::optional<ValidatedCrossVersionRecovery> recovery =
        co_await model.validatedCrossVersionRecoveryFor(marker);
    if (!self || !self->isShownOnTop() || !recovery) {
        co_return;
    }
    co_await self->showRecovery(std::move(marker), std::move(*recovery));
}

QCoro::Task<void> BookmarkListScreen::showRecovery(ReaderMarker marker,
                                                   ValidatedCrossVersionRecovery recovery)
{
    QPointer<BookmarkListScreen> self(this);
    const BookmarkListModel model = _model;
    const CanonicalCrossVersionRecoveryState state = recovery.result.state();
    // Deleted and unavailable passages get a read-only page. Its result is ignored and the list is
    // not refreshed afterwards.
    if (state == CanonicalCrossVersionRecoveryState::deleted ||
        state == CanonicalCrossVersionRecoveryState::unavailable) {
        const std::optional<ReadOnlyRecoveryAssessment> assessment =
            co_await model.readOnlyRecoveryAssessmentFor(marker, recovery);
        if (!self || !self->isShownOnTop() || !assessment) {
            co_return;
        }
        std::unique_ptr<QWidget> page;
        if (state == CanonicalCrossVersionRecoveryState::deleted) {
            page = std::make_unique<DeletedStudyMarkerRecoveryScreen>(assessment->viewData);
        } else {
            page = std::make_unique<UnavailableStudyMarkerRecoveryScreen>(assessment->viewData);
        }
        co_await PageNavigator::of(self)->push<bool>(std::move(page));
        co_return;
    }
    // Language codes are shown as labels made by publicationLanguageLabel with false as its last
    // argument.
    const BookmarkListModel::LanguageLabel label = [this](const QString &code) {
        return publicationLanguageLabel(this, PublicationLanguage{code}, false);
    };
    std::optional<StudyMarkerChoiceAssessment> choice = model.choiceAssessmentFor(marker, recovery, label);
    if (!choice) {
        co_return;
    }
    // The first three alternatives each get their own page. Any other alternative gets the merge
    // page, whose confirmation takes no index.
    std::unique_ptr<QWidget> page = std::visit(
        [&model](auto &assessment) -> std::unique_ptr<QWidget> {
            using T = std::decay_t<decltype(assessment)>;
            if constexpr (std::is_same_v<T, LanguageTransitionRecoveryAssessment>) {
                return std::make_unique<LanguageTransitionStudyMarkerRecoveryScreen>(
                    assessment.viewData, [model, assessment](int index) {
                        return model.confirmLanguageTransitionRecovery(assessment, index);
                    });
            } else if constexpr (std::is_same_v<T, SemanticRewriteRecoveryAssessment>) {
                return std::make_unique<SemanticRewriteStudyMarkerRecoveryScreen>(
                    assessment.viewData, [model, assessment](int index) {
                        return model.confirmSemanticRewriteRecovery(assessment, index);
                    });
            } else if constexpr (std::is_same_v<T, SplitRecoveryAssessment>) {
                return std::make_unique<SplitStudyMarkerRecoveryScreen>(
                    assessment.viewData,
                    [model, assessment](int index) { return model.confirmSplitRecovery(assessment, index); },
                    QStringLiteral("reader.marker_recovery.split_explanation"), ReaderTextValues{},
                    QStringLiteral("reader.marker_recovery.use_current"), ReaderTextValues{});
            } else {
                return std::make_unique<MergeStudyMarkerRecoveryScreen>(
                    assessment.viewData,
                    [model, assessment] { return model.confirmMergeRecovery(assessment); },
                    QStringLiteral("reader.marker_recovery.merge_explanation"), ReaderTextValues{},
                    QStringLiteral("reader.marker_recovery.use_current"), ReaderTextValues{});
            }
        },
        *choice);
    // Only true, which means the marker was moved, goes on to open the reader.
    const std::optional<bool> result = co_await PageNavigator::of(this)->push<bool>(std::move(page));
    // False (keep the original) and nothing (closed without a choice) leave the marker where it is.
    if (!self || !self->isShownOnTop() || result != true) {
        co_return;
    }
    // The open target is looked up again by id, because the move changed where the marker points.
    std::optional<MarkerOpenTarget> target = co_await model.openTargetAfterMove(marker.id);
    if (!self || !self->isShownOnTop() || !target) {
        co_return;
    }
    co_await self->openReader(std::move(*target));
}

QCoro::Task<void> BookmarkListScreen::openReader(MarkerOpenTarget target)
{
    QPointer<BookmarkListScreen> self(this);
    PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr || !isShownOnTop()) {
        co_return;
    }
    // The reader gets the list's own context and stores, and saveRestoredPosition is set to true.
    PublicationChapterReaderScreen::Options options;
    options.workModel = _options.workModel;
    options.publicationSelection = _options.publicationSelection;
    options.library = _options.library;
    options.downloadController = _options.downloadController;
    options.workPublications = _options.workPublications;
    options.stateBookId = _options.stateBookId;
    options.setStores(_options.stores);
    options.saveRestoredPosition = true;
    auto reader = std::make_unique<PublicationChapterReaderScreen>(target.chapter, target.ribbon,
                                                                   target.languageCode, target.publication,
                                                                   _ribbonStore, std::move(options));
    // latest starts at the new reader and is moved to each page that replaces it.
    const auto latest = std::make_shared<QPointer<QWidget>>(reader.get());
    bookmarkListFollowReplacements(reader.get(), latest);
    co_await navigator->push<bool>(std::move(reader));
    // A move to another chapter replaced the reader; the list waits for the last of those pages.
    while (QWidget *page = latest->data()) {
        co_await bookmarkListDestructionOf(page);
    }
    // The refresh picks up markers added or changed in the readers that were opened.
    if (self && self->isShownOnNavigator()) {
        co_await self->refresh();
    }
}

} // namespace lunveris
