/*
 * Builds the frame shared by the study marker recovery pages and routes every way of closing them.
 * The constructor lays out an app bar with the back button and title, a divider, and a scroll area
 * whose content centres one column between two stretches; subclasses fill that column through
 * column(). On first show the page subscribes retranslate to localization changes, sets its texts
 * and the back button's state, and hands focus to initialFocusWidget. The back button, Escape, the
 * Back key and the mouse back button all go through requestBack, which defers to closingBlocked,
 * and closeWithResult acts only while the page is its navigator's top.
 */
#include "screens/study_marker_recovery_page.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "i18n/reader_localizations.h"
#include "ui/page_navigator.h"
#include "ui/plain_text_label.h"
#include "ui/run_after_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lunveris {

namespace {

constexpr int bodyPadding = LunverisMetrics::pagePadding;
constexpr int appBarHeight = 56;

/// The app bar's back arrow, pointing to the start side of the page.
QIcon backArrow(const QWidget *widget)
{
    // The pixmap is drawn at the device pixel ratio so that the icon stays sharp: at ratio 2 it is
    // 48 by 48 pixels with a logical size of 24 by 24.
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap(QSize(24, 24) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Translating by 24 and scaling by -1 maps x to 24 - x, so the arrow's tip moves from x = 5 to
    // x = 19 and points right.
    if (widget->layoutDirection() == Qt::RightToLeft) {
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    // The colour is read from the palette when the icon is made; retranslate and a layout
    // direction change rebuild it.
    QPen pen(widget->palette().color(QPalette::WindowText), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(5, 12), QPointF(19, 12));
    painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

StudyMarkerRecoveryPage::StudyMarkerRecoveryPage(int columnWidth, QWidget *parent)
    : QWidget(parent)
    , _back(new QToolButton)
    , _title(new PlainTextLabel)
    , _scroll(new QScrollArea)
    , _column(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *appBar = new QWidget;
    appBar->setObjectName(QStringLiteral("study-marker-recovery-app-bar"));
    appBar->setFixedHeight(appBarHeight);
    auto *appBarLayout = new QHBoxLayout(appBar);
    appBarLayout->setContentsMargins(8, 0, 16, 0);
    appBarLayout->setSpacing(8);
    _back->setObjectName(QStringLiteral("study-marker-recovery-back"));
    _back->setAutoRaise(true);
    _back->setIconSize(QSize(24, 24));
    _back->setFixedSize(LunverisMetrics::controlHeight, LunverisMetrics::controlHeight);
    _back->setFocusPolicy(Qt::TabFocus);
    connect(_back, &QToolButton::clicked, this, &StudyMarkerRecoveryPage::requestBack);
    appBarLayout->addWidget(_back);
    _title->setObjectName(QStringLiteral("study-marker-recovery-title"));
    _title->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeTitle, _title->font()));
    appBarLayout->addWidget(_title, 1);
    layout->addWidget(appBar);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    _scroll->setObjectName(QStringLiteral("study-marker-recovery-body"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus itself, so Tab moves straight between the column's controls.
    _scroll->setFocusPolicy(Qt::NoFocus);
    // The filter on the scroll area reports width changes, and the one on its viewport catches
    // mouse back-button releases over the body; see eventFilter.
    _scroll->installEventFilter(this);
    _scroll->viewport()->installEventFilter(this);
    auto *content = new QWidget;
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    contentLayout->setSpacing(0);
    auto *columnWidget = new QWidget;
    columnWidget->setObjectName(QStringLiteral("study-marker-recovery-column"));
    // The column grows with stretch factor 1 up to this maximum, and the two side stretches share
    // whatever is left, which centres it. For example, a 1000 wide body loses 48 to padding, so a
    // 600 column leaves 176 for each side.
    columnWidget->setMaximumWidth(columnWidth);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    columnWidget->setLayout(_column);
    contentLayout->addStretch(0);
    // With AlignTop the column keeps its own height at the top of the body instead of being
    // stretched to fill it.
    contentLayout->addWidget(columnWidget, 1, Qt::AlignTop);
    contentLayout->addStretch(0);
    _scroll->setWidget(content);
    layout->addWidget(_scroll, 1);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // These shortcuts fire only while the focus is inside this page, so pages below it on the
    // navigator do not react.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &StudyMarkerRecoveryPage::requestBack);
    auto *systemBack = new QShortcut(QKeySequence(Qt::Key_Back), this);
    systemBack->setContext(Qt::WidgetWithChildrenShortcut);
    connect(systemBack, &QShortcut::activated, this, &StudyMarkerRecoveryPage::requestBack);
}

int StudyMarkerRecoveryPage::bodyWidth() const
{
    // This is the scroll area's own width, which includes any scroll bar and the body's padding.
    return _scroll->width();
}

void StudyMarkerRecoveryPage::retranslate()
{
    _title->setText(readerText(this, u"reader.marker_recovery.publication_changed"));
    // The icon is rebuilt here too, so it follows the palette and direction in force when the
    // texts are looked up.
    _back->setIcon(backArrow(this));
}

void StudyMarkerRecoveryPage::bodyWidthChanged(int)
{
}

void StudyMarkerRecoveryPage::updateBackControl()
{
    // Escape and the back actions check closingBlocked in requestBack themselves; only the visible
    // button's enabled state needs this call.
    _back->setEnabled(!closingBlocked());
}

void StudyMarkerRecoveryPage::closeWithResult(std::optional<bool> result)
{
    PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    QWidget *top = navigator->top();
    // Only this page, or a page that contains it, may be popped. A page with another page pushed
    // over it, or one already popped, closes nothing.
    if (top == nullptr || (top != this && !top->isAncestorOf(this))) {
        return;
    }
    if (result) {
        navigator->pop(*result);
    } else {
        navigator->pop();
    }
}

QCoro::Task<std::optional<bool>>
StudyMarkerRecoveryPage::confirmMove(std::function<QCoro::Task<bool>()> writeMove)
{
    // The guard becomes null if the page is deleted while the write is awaited.
    QPointer<StudyMarkerRecoveryPage> guard(this);
    // writeMove lives in this frame, so that it outlives a page closed meanwhile.
    bool written = false;
    try {
        QCoro::Task<bool> writing = writeMove();
        written = co_await std::move(writing);
    } catch (...) {
        // An exception from starting the write or from awaiting it counts as not written.
        written = false;
    }
    // The guard is checked first, so the member call isOnNavigator only runs on a page that still
    // exists.
    if (!guard || !isOnNavigator()) {
        co_return std::nullopt;
    }
    if (written) {
        // A move that was not written leaves the page open.
        closeWithResult(true);
    }
    co_return written;
}

bool StudyMarkerRecoveryPage::isOnNavigator() const
{
    PageNavigator *navigator = PageNavigator::of(this);
    if (navigator == nullptr) {
        return false;
    }
    // Unlike closeWithResult, this checks the whole stack, not only the top page.
    const QList<QWidget *> pages = navigator->pages();
    return std::any_of(pages.begin(), pages.end(),
                       [this](const QWidget *page) { return page == this || page->isAncestorOf(this); });
}

void StudyMarkerRecoveryPage::requestBack()
{
    if (!closingBlocked()) {
        closeWithResult(std::nullopt);
    }
}

bool StudyMarkerRecoveryPage::event(QEvent *event)
{
    // Before the first show the icon has not been set yet; showEvent sets it through retranslate.
    if (event->type() == QEvent::LayoutDirectionChange && _shownOnce) {
        _back->setIcon(backArrow(this));
    }
    return QWidget::event(event);
}

void StudyMarkerRecoveryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every later show returns here, so the subscription, the texts and the initial focus are set
    // up only once.
    if (_shownOnce) {
        return;
    }
    _shownOnce = true;
    // Without a ReaderLocalizations the texts are looked up once and never refreshed.
    if (ReaderLocalizations *localizations = ReaderLocalizations::find(this)) {
        connect(localizations, &ReaderLocalizations::changed, this, &StudyMarkerRecoveryPage::retranslate);
    }
    retranslate();
    updateBackControl();
    runAfterLayout(this, [this] {
        // The base's initialFocusWidget gives null, and then no focus is set.
        if (QWidget *focus = initialFocusWidget()) {
            focus->setFocus(Qt::OtherFocusReason);
        }
    });
}

void StudyMarkerRecoveryPage::mouseReleaseEvent(QMouseEvent *event)
{
    // This handles back-button releases on the page itself; the ones over the body are caught in
    // eventFilter.
    if (event->button() == Qt::BackButton) {
        requestBack();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool StudyMarkerRecoveryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll && event->type() == QEvent::Resize) {
        const int width = _scroll->width();
        // _lastBodyWidth starts at -1, so the first resize is always reported, and resizes that
        // keep the width are not.
        if (width != _lastBodyWidth) {
            _lastBodyWidth = width;
            bodyWidthChanged(width);
        }
    } else if (watched == _scroll->viewport() && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
        requestBack();
        // The release is consumed so that nothing below the viewport handles it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunveris
