#include "ui/overlay_host.h"

#include "design/lunveris_metrics.h"
#include "platform/errors.h"
#include "ui/focus_within.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace lunveris {

namespace {

// The one fixed colour of the toolkit: black at 54 % over the window, as modal barriers usually are.
constexpr int barrierAlpha = 138;
// Room kept free around a dialog, and between an anchored popup and the window's edges.
constexpr int dialogHorizontalInset = 40;
constexpr int dialogVerticalInset = LunverisMetrics::spaceExtraLarge;
constexpr int anchoredMargin = 8;

/// A soft shadow below surface: rounded rectangles growing outwards from under it, each adding a little
/// of colour, so that the shadow is full under the surface and fades over its edge. It falls half the
/// elevation below the surface and spreads over the other half.
void paintElevation(QPainter &painter, const QRectF &surface, qreal radius, int elevation, QColor colour,
                    double opacity)
{
    if (elevation <= 0 || opacity <= 0.0) {
        return;
    }
    const int steps = elevation;
    // Layers that overlap everywhere under the surface add up to opacity there.
    colour.setAlphaF(float(1.0 - std::pow(1.0 - std::clamp(opacity, 0.0, 1.0), 1.0 / steps)));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF dropped = surface.translated(0.0, elevation / 2.0);
    for (int step = 1; step <= steps; ++step) {
        const qreal grow = elevation / 2.0 * step / steps;
        painter.drawRoundedRect(dropped.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    painter.restore();
}

QWidget *shortcutOwner(QObject *receiver)
{
    if (auto *widget = qobject_cast<QWidget *>(receiver)) {
        return widget; // mnemonics of buttons and labels
    }
    if (auto *shortcut = qobject_cast<QShortcut *>(receiver)) {
        return qobject_cast<QWidget *>(shortcut->parent());
    }
    if (auto *action = qobject_cast<QAction *>(receiver)) {
        const QObjectList associated = action->associatedObjects();
        for (QObject *object : associated) {
            if (auto *widget = qobject_cast<QWidget *>(object)) {
                return widget;
            }
        }
    }
    return nullptr;
}

} // namespace

/// One shown overlay: its barrier covering the host, and the content placed on it.
class OverlayLayer final : public QWidget {
public:
    OverlayLayer(OverlayHost *host, QWidget *content, std::shared_ptr<detail::PendingResultCore> result,
                 const OverlayHost::Placement &placement)
        : QWidget(host)
        , _host(host)
        , _content(content)
        , _result(std::move(result))
        , _placement(placement)
        , _anchor(placement.anchor)
    {
        setObjectName(QStringLiteral("lunveris-overlay-barrier"));
        content->setParent(this);
        content->show();
    }

    QWidget *content() const { return _content; }
    detail::PendingResultCore &result() const { return *_result; }

    /// Called when the content is being destroyed by someone else: from now on it is not touched.
    void forgetContent() { _content = nullptr; }

    void setDismissalCheck(OverlayDismissalCheck check) { _placement.mayDismiss = std::move(check); }

    /// Marks the layer as leaving, so that focus leaves it the ordinary way when it hides.
    void beginClosing() { _closing = true; }

    void placeContent()
    {
        if (_content == nullptr) {
            return;
        }
        switch (_placement.kind) {
        case OverlayHost::Kind::Dialog:
            _content->setGeometry(dialogGeometry());
            break;
        case OverlayHost::Kind::Sheet:
            _content->setGeometry(sheetGeometry());
            break;
        case OverlayHost::Kind::Anchored:
            _content->setGeometry(anchoredGeometry());
            break;
        }
        update();
    }

    QPointer<QWidget> previousFocus;
    QPointer<QWidget> lastFocus;
    QMetaObject::Connection contentConnection;
    // The widget it was opened from; the bare address still names it while it is being destroyed.
    QPointer<QWidget> openedFrom;
    const QObject *opener = nullptr;
    QMetaObject::Connection openerConnection;

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // The content's size hint changed (it rebuilt itself): place it anew.
            placeContent();
            return true;
        case QEvent::ShortcutOverride:
            // Escape belongs to the overlay even where a widget below binds it as a shortcut.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (_placement.kind != OverlayHost::Kind::Anchored) {
            painter.fillRect(rect(), QColor(0, 0, 0, barrierAlpha));
        }
        if (_content == nullptr || _content->isHidden()) {
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = _content->palette();
        const qreal radius = _placement.cornerRadius;
        QRectF surface = QRectF(_content->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_placement.kind == OverlayHost::Kind::Sheet) {
            // Only the top corners are rounded: the bottom ones lie beyond the window's edge.
            surface.adjust(0.0, 0.0, 0.0, radius + 1.0);
        }
        paintElevation(painter, surface, radius, _placement.elevation, palette.color(QPalette::Shadow),
                       _placement.shadowOpacity);
        painter.setPen(QPen(palette.color(QPalette::Mid), 1.0));
        painter.setBrush(palette.color(QPalette::Window));
        painter.drawRoundedRect(surface, radius, radius);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        _pressedOnBarrier = isOnBarrier(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool tapped = _pressedOnBarrier && isOnBarrier(event->position().toPoint());
        _pressedOnBarrier = false;
        event->accept();
        if (tapped && mayDismiss()) {
            _host->closeLayer(this, nullptr);
        }
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Every key that reaches the barrier stops here, so nothing below reacts to it.
        event->accept();
        if (event->key() == Qt::Key_Escape && mayDismiss()) {
            _host->closeLayer(this, nullptr);
        }
    }

    bool focusNextPrevChild(bool next) override
    {
        if (_closing || _content == nullptr) {
            return QWidget::focusNextPrevChild(next);
        }
        cycleFocusWithin(_content, next);
        return true;
    }

private:
    bool mayDismiss() const
    {
        return _placement.dismissible && (!_placement.mayDismiss || _placement.mayDismiss());
    }

    bool isOnBarrier(const QPoint &position) const
    {
        return _content == nullptr || !_content->geometry().contains(position);
    }

    // The content's preferred size within available, honouring its minimum, maximum and
    // height-for-width.
    QSize preferredSize(const QSize &available) const
    {
        QSize hint = _content->sizeHint();
        if (!hint.isValid()) {
            hint = _content->minimumSizeHint().expandedTo(QSize(0, 0));
        }
        hint = hint.expandedTo(_content->minimumSize()).boundedTo(_content->maximumSize());
        const int width = std::max(0, std::min(hint.width(), available.width()));
        int height = hint.height();
        if (_content->hasHeightForWidth()) {
            if (const int forWidth = _content->heightForWidth(width); forWidth >= 0) {
                height = forWidth;
            }
        }
        height = std::clamp(height, _content->minimumHeight(), _content->maximumHeight());
        return {width, std::max(0, std::min(height, available.height()))};
    }

    QRect dialogGeometry() const
    {
        QRect available = rect().adjusted(dialogHorizontalInset, dialogVerticalInset, -dialogHorizontalInset,
                                          -dialogVerticalInset);
        if (available.width() <= 0 || available.height() <= 0) {
            available = rect();
        }
        return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, preferredSize(available.size()),
                                   available);
    }

    QRect sheetGeometry() const
    {
        const double factor =
            std::isfinite(_placement.heightFactor) ? std::clamp(_placement.heightFactor, 0.0, 1.0) : 0.0;
        const int sheetWidth =
            std::max(0, std::min({width(), std::max(0, _placement.maximumWidth), _content->maximumWidth()}));
        const int sheetHeight =
            std::min(height(), std::clamp(static_cast<int>(std::lround(height() * factor)),
                                          _content->minimumHeight(), _content->maximumHeight()));
        return {(width() - sheetWidth) / 2, height() - sheetHeight, sheetWidth, sheetHeight};
    }

    QRect anchoredGeometry()
    {
        if (_anchor != nullptr) {
            _anchorRect = QRect(mapFromGlobal(_anchor->mapToGlobal(QPoint(0, 0))), _anchor->size());
            _anchorRightToLeft = _anchor->isRightToLeft();
        }
        QRect available = rect().adjusted(anchoredMargin, anchoredMargin, -anchoredMargin, -anchoredMargin);
        if (available.width() <= 0 || available.height() <= 0) {
            available = rect();
        }
        const QSize size = preferredSize(available.size());
        // The anchor point is the end of the anchor's bottom edge; the popup extends to the end from it.
        int x = _anchorRightToLeft ? _anchorRect.x() - size.width() : _anchorRect.x() + _anchorRect.width();
        int y = _anchorRect.y() + _anchorRect.height();
        x = std::max(available.x(), std::min(x, available.x() + available.width() - size.width()));
        y = std::max(available.y(), std::min(y, available.y() + available.height() - size.height()));
        return {QPoint(x, y), size};
    }

    OverlayHost *_host;
    QWidget *_content;
    std::shared_ptr<detail::PendingResultCore> _result;
    OverlayHost::Placement _placement;
    QPointer<QWidget> _anchor;
    QRect _anchorRect;
    bool _anchorRightToLeft = false;
    bool _pressedOnBarrier = false;
    bool _closing = false;
};

OverlayHost::OverlayHost(QWidget *window) : QWidget(window)
{
    if (window == nullptr) {
        throw StateError(QStringLiteral("An overlay host needs a window to cover."));
    }
    setObjectName(QStringLiteral("lunveris-overlay-host"));
    setGeometry(window->rect());
    hide();
    window->installEventFilter(this);
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        _focusConnection =
            connect(application, &QApplication::focusChanged, this, &OverlayHost::focusChanged);
    }
}

OverlayHost::~OverlayHost()
{
    // The layers die with this widget's children, after this body, and move the focus as they go:
    // nothing of that may reach a half-destroyed host.
    disconnect(_focusConnection);
    if (_filteringApplication) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    for (OverlayLayer *layer : _layers) {
        disconnect(layer->contentConnection);
        disconnect(layer->openerConnection);
        layer->result().dismiss();
    }
    _layers.clear();
}

OverlayHost *OverlayHost::of(const QWidget *widget)
{
    for (const QWidget *ancestor = widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto *host = qobject_cast<OverlayHost *>(const_cast<QWidget *>(ancestor))) {
            return host;
        }
        if (auto *host = ancestor->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    return nullptr;
}

QWidget *OverlayHost::topOverlay() const
{
    return _layers.empty() ? nullptr : _layers.back()->content();
}

void OverlayHost::showLayer(std::unique_ptr<QWidget> content,
                            std::shared_ptr<detail::PendingResultCore> result, const Placement &placement)
{
    if (content == nullptr) {
        throw StateError(QStringLiteral("An overlay needs content."));
    }
    if (placement.kind == Kind::Anchored && placement.anchor == nullptr) {
        throw StateError(QStringLiteral("An anchored overlay needs an anchor."));
    }
    QPointer<QWidget> previousFocus = window()->focusWidget();

    auto *layer = new OverlayLayer(this, content.release(), std::move(result), placement);
    layer->previousFocus = previousFocus;
    layer->contentConnection = connect(layer->content(), &QObject::destroyed, this,
                                       [this](QObject *object) { contentDestroyed(object); });
    if (placement.openedFrom != nullptr) {
        layer->openedFrom = placement.openedFrom;
        layer->opener = placement.openedFrom;
        layer->openerConnection = connect(placement.openedFrom, &QObject::destroyed, this,
                                          [this](QObject *object) { openerDestroyed(object); });
    }
    _layers.push_back(layer);
    if (!_filteringApplication) {
        QCoreApplication::instance()->installEventFilter(this);
        _filteringApplication = true;
    }

    setGeometry(parentWidget()->rect());
    show();
    raise();
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    layer->placeContent();
    moveFocusWithin(layer->content());
    layer->lastFocus = window()->focusWidget();
    emit overlaysChanged();
}

bool OverlayHost::closeLayerOf(QWidget *within, const std::type_info *type, void *value)
{
    OverlayLayer *layer = layerOf(within);
    if (layer == nullptr) {
        return false;
    }
    if (type != nullptr && *type != layer->result().resultType()) {
        throw StateError(QStringLiteral("The overlay's result has another type."));
    }
    closeLayer(layer, value);
    return true;
}

bool OverlayHost::setDismissalCheck(QWidget *within, OverlayDismissalCheck check)
{
    OverlayLayer *layer = layerOf(within);
    if (layer == nullptr) {
        return false;
    }
    layer->setDismissalCheck(std::move(check));
    return true;
}

void OverlayHost::closeAll()
{
    while (!_layers.empty()) {
        closeLayer(_layers.back(), nullptr);
    }
}

void OverlayHost::closeOverlaysOf(const QWidget *page)
{
    if (page == nullptr) {
        return;
    }
    closeDependents([page](const OverlayLayer &layer) {
        const QWidget *from = layer.openedFrom;
        return from != nullptr && (from == page || page->isAncestorOf(from));
    });
}

void OverlayHost::closeDependents(const std::function<bool(const OverlayLayer &)> &opensDirectly)
{
    std::vector<OverlayLayer *> dependent;
    for (OverlayLayer *layer : _layers) {
        const QWidget *from = layer->openedFrom;
        const auto opensFrom = [from](const OverlayLayer *other) { return other->isAncestorOf(from); };
        if (opensDirectly(*layer) ||
            (from != nullptr && std::any_of(dependent.begin(), dependent.end(), opensFrom))) {
            dependent.push_back(layer);
        }
    }
    for (auto layer = dependent.rbegin(); layer != dependent.rend(); ++layer) {
        closeLayer(*layer, nullptr);
    }
}

void OverlayHost::closeLayer(OverlayLayer *layer, void *value)
{
    const auto found = std::find(_layers.begin(), _layers.end(), layer);
    if (found == _layers.end()) {
        return;
    }
    const bool wasTop = std::next(found) == _layers.end();
    const auto index = found - _layers.begin();
    _layers.erase(found);
    disconnect(layer->contentConnection);
    disconnect(layer->openerConnection);

    if (!wasTop) {
        // The overlay above was opened from this one: its focus goes back to where this one's came from.
        OverlayLayer *above = _layers.at(static_cast<std::size_t>(index));
        if (above->previousFocus == nullptr || layer->isAncestorOf(above->previousFocus)) {
            above->previousFocus = layer->previousFocus;
        }
    }
    layer->beginClosing();
    layer->hide();
    if (wasTop) {
        if (QWidget *previous = layer->previousFocus; previous != nullptr && previous->isVisible() &&
                                                      previous->isEnabled() &&
                                                      !layer->isAncestorOf(previous)) {
            previous->setFocus(Qt::PopupFocusReason);
        } else if (!_layers.empty() && _layers.back()->content() != nullptr) {
            moveFocusWithin(_layers.back()->content(), _layers.back()->lastFocus);
        }
    }
    // Later, not now: the overlay may be closing itself from one of its own handlers.
    layer->deleteLater();
    if (value != nullptr) {
        layer->result().completeWith(value);
    }
    layer->result().dismiss();
    if (_layers.empty()) {
        hide();
        if (_filteringApplication) {
            QCoreApplication::instance()->removeEventFilter(this);
            _filteringApplication = false;
        }
    }
    emit overlaysChanged();
}

OverlayLayer *OverlayHost::layerOf(const QWidget *widget) const
{
    for (const QWidget *ancestor = widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->parentWidget() == this) {
            const auto found = std::find(_layers.begin(), _layers.end(), ancestor);
            return found == _layers.end() ? nullptr : *found;
        }
    }
    return nullptr;
}

void OverlayHost::contentDestroyed(QObject *content)
{
    const auto found = std::find_if(_layers.begin(), _layers.end(), [content](const OverlayLayer *layer) {
        return layer->content() == content;
    });
    if (found == _layers.end()) {
        return;
    }
    // Emitted from ~QWidget: the content may not be touched any more, so its layer closes a moment later.
    OverlayLayer *layer = *found;
    layer->forgetContent();
    QMetaObject::invokeMethod(
        this, [this, guard = QPointer<OverlayLayer>(layer)] { closeLayer(guard, nullptr); },
        Qt::QueuedConnection);
}

void OverlayHost::openerDestroyed(QObject *opener)
{
    // Emitted while the opener is being destroyed: focus goes back to none of its widgets.
    for (OverlayLayer *layer : _layers) {
        for (const QObject *ancestor = layer->previousFocus; ancestor != nullptr;
             ancestor = ancestor->parent()) {
            if (ancestor == opener) {
                layer->previousFocus = nullptr;
                break;
            }
        }
    }
    closeDependents([opener](const OverlayLayer &layer) { return layer.opener == opener; });
}

void OverlayHost::focusChanged(QWidget *, QWidget *now)
{
    if (_layers.empty() || now == nullptr || now->window() != window()) {
        return;
    }
    OverlayLayer *top = _layers.back();
    if (top->isAncestorOf(now)) {
        top->lastFocus = now;
        return;
    }
    if (top->content() != nullptr) {
        moveFocusWithin(top->content(), top->lastFocus);
    }
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !_layers.empty()) {
        // Shortcuts of the widgets below a modal overlay do not fire while it is shown.
        QWidget *owner = shortcutOwner(watched);
        if (owner != nullptr && owner->window() == window() && !_layers.back()->isAncestorOf(owner)) {
            return true;
        }
    }
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            for (OverlayLayer *layer : _layers) {
                layer->setGeometry(rect());
                layer->placeContent();
            }
        } else if (event->type() == QEvent::ChildAdded &&
                   static_cast<QChildEvent *>(event)->child() != this) {
            // A widget added to the window later would otherwise be stacked above the overlays.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lunveris
