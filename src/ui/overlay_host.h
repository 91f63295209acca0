#pragma once

#include "design/lunveris_metrics.h"
#include "ui/pending_result.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace lunveris {

class OverlayLayer;

/// Asked before a tap on the barrier or Escape closes a dismissible overlay without a result: while it
/// answers false the overlay stays (an update card that installs, say). closeAll and closeOverlay do not
/// ask. Empty: always allowed.
using OverlayDismissalCheck = std::function<bool()>;

/// How a modal dialog is shown.
struct DialogOptions {
    /// Whether a tap on the barrier or Escape closes the dialog without a result.
    bool dismissible = true;
    /// The widget the dialog was opened from, on which it depends (see OverlayHost), or nullptr.
    QWidget *openedFrom = nullptr;
};

/// How a modal bottom sheet is shown.
struct SheetOptions {
    /// Whether a tap on the barrier or Escape closes the sheet without a result.
    bool dismissible = true;
    /// The sheet's height as a fraction of the window's height (clamped to 0..1); the default is the
    /// usual limit of a modal bottom sheet.
    double heightFactor = 9.0 / 16.0;
    /// The sheet is as wide as the window up to this width, centred beyond it.
    int maximumWidth = 640;
    /// The widget the sheet was opened from, on which it depends (see OverlayHost), or nullptr.
    QWidget *openedFrom = nullptr;
};

/// How an anchored popup is shown: a menu by default.
struct AnchoredOptions {
    int cornerRadius = LunverisMetrics::controlRadius;
    /// The depth of the shadow below the surface, drawn in the content's QPalette::Shadow colour; 0 for
    /// none.
    int elevation = LunverisMetrics::menuElevation;
    double shadowOpacity = LunverisMetrics::shadowOpacity;

    /// The popups that hold a whole panel: larger corners and a deeper shadow.
    static AnchoredOptions panel()
    {
        AnchoredOptions options;
        options.cornerRadius = LunverisMetrics::popupRadius;
        options.elevation = LunverisMetrics::popupElevation;
        return options;
    }
};

/// The window's layer above its pages, for modal dialogs, bottom sheets and anchored popups.
///
/// It covers its parent (the window) and keeps itself above the parent's other children. Each
/// overlay sits on its own barrier (dimmed for dialogs and sheets, clear for anchored popups) that
/// takes every pointer event meant for what lies below. While an overlay is shown, keyboard focus
/// stays inside the top one (Tab cycles through it, focus moved elsewhere comes back) and shortcuts
/// of the widgets below do not fire; when it closes, focus returns to where it was. An overlay is
/// awaited through its close, never through a nested event loop: the result is the value given to
/// closeOverlay, or nothing when it is dismissed, closed with closeAll, or destroyed with the host.
///
/// An overlay depends on the widget it was opened from (an anchored popup on its anchor): it closes
/// with nothing when that widget is destroyed, or when closeOverlaysOf is given the page holding it
/// (the page navigator does so for every page that leaves it); an overlay opened from inside another
/// one depends on that one's opener too. So no callback of an overlay outlives the page behind it.
///
/// Surfaces are painted from the content's palette: QPalette::Window fills them and QPalette::Mid
/// draws their outline, so a theme applies through the palette.
class OverlayHost : public QWidget {
    Q_OBJECT

public:
    explicit OverlayHost(QWidget *window);
    ~OverlayHost() override;

    /// The host of the window widget lies in (the nearest ancestor's overlay host), or nullptr.
    static OverlayHost *of(const QWidget *widget);

    /// Shows content centred over a dimmed barrier.
    template <typename T = bool>
    PendingResult<T> showDialog(std::unique_ptr<QWidget> content, DialogOptions options = {})
    {
        PendingResultSource<T> source;
        Placement placement;
        placement.dismissible = options.dismissible;
        placement.openedFrom = options.openedFrom;
        showLayer(std::move(content), source.core(), placement);
        return source.result();
    }

    /// Shows content anchored to the bottom of the window over a dimmed barrier.
    template <typename T = bool>
    PendingResult<T> showSheet(std::unique_ptr<QWidget> content, SheetOptions options = {})
    {
        PendingResultSource<T> source;
        Placement placement;
        placement.kind = Kind::Sheet;
        placement.dismissible = options.dismissible;
        placement.heightFactor = options.heightFactor;
        placement.maximumWidth = options.maximumWidth;
        placement.openedFrom = options.openedFrom;
        showLayer(std::move(content), source.core(), placement);
        return source.result();
    }

    /// Shows content over a clear barrier (a tap outside or Escape dismisses it), just below anchor:
    /// it starts at the end of anchor's bottom edge (the right end, or the left one in right-to-left
    /// layouts) and extends towards the end side, moved as far as needed to stay inside the window.
    template <typename T = bool>
    PendingResult<T> showAnchored(std::unique_ptr<QWidget> content, QWidget *anchor,
                                  AnchoredOptions options = {})
    {
        PendingResultSource<T> source;
        Placement placement;
        placement.kind = Kind::Anchored;
        placement.anchor = anchor;
        placement.openedFrom = anchor;
        placement.cornerRadius = options.cornerRadius;
        placement.elevation = options.elevation;
        placement.shadowOpacity = options.shadowOpacity;
        showLayer(std::move(content), source.core(), placement);
        return source.result();
    }

    /// Closes the overlay that within is (or lies inside) with result, which must have the type the
    /// overlay was shown with; false when within is in no open overlay of this host (it closed already).
    template <typename T> bool closeOverlay(QWidget *within, T result)
    {
        return closeLayerOf(within, &typeid(T), &result);
    }

    /// Closes the overlay that within is (or lies inside) without a result; false when there is none.
    bool dismissOverlay(QWidget *within) { return closeLayerOf(within, nullptr, nullptr); }

    /// Asks check before a tap on the barrier or Escape closes the overlay that within is (or lies inside);
    /// false when there is no such overlay.
    bool setDismissalCheck(QWidget *within, OverlayDismissalCheck check);

    /// Closes every overlay at once, from the top down; all their awaiters get nothing.
    void closeAll();

    /// Closes, from the top down and with nothing for their awaiters, every overlay opened from page or
    /// from a widget inside it, and every overlay opened from inside one of those.
    void closeOverlaysOf(const QWidget *page);

    /// How many overlays are shown.
    int overlayCount() const { return static_cast<int>(_layers.size()); }

    /// The content of the top overlay, or nullptr.
    QWidget *topOverlay() const;

signals:
    /// An overlay was shown or closed.
    void overlaysChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OverlayLayer;

    enum class Kind { Dialog, Sheet, Anchored };

    struct Placement {
        Kind kind = Kind::Dialog;
        bool dismissible = true;
        double heightFactor = 0.0;
        int maximumWidth = 0;
        QWidget *anchor = nullptr;
        QWidget *openedFrom = nullptr;
        int cornerRadius = LunverisMetrics::popupRadius;
        int elevation = 0;
        double shadowOpacity = 0.0;
        OverlayDismissalCheck mayDismiss;
    };

    void showLayer(std::unique_ptr<QWidget> content, std::shared_ptr<detail::PendingResultCore> result,
                   const Placement &placement);
    bool closeLayerOf(QWidget *within, const std::type_info *type, void *value);
    void closeLayer(OverlayLayer *layer, void *value);
    OverlayLayer *layerOf(const QWidget *widget) const;
    void contentDestroyed(QObject *content);
    void openerDestroyed(QObject *opener);
    /// Closes, from the top down, the overlays for which opensDirectly holds and those opened from
    /// inside them.
    void closeDependents(const std::function<bool(const OverlayLayer &)> &opensDirectly);
    void focusChanged(QWidget *old, QWidget *now);
    void layersChanged();

    std::vector<OverlayLayer *> _layers;
    QMetaObject::Connection _focusConnection;
    bool _filteringApplication = false;
};

} // namespace lunveris
