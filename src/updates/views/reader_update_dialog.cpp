/*
 * Builds the update dialog's content, which is an update card for one release next to a drawn
 * cross close button, and the coroutine that shows it through the window's overlay host. The
 * card's changed signal enables or disables the close button. The close button, Escape and the
 * host's dismissal check all ask the card's isInstalling, so the dialog cannot be removed while an
 * installation runs. showReaderUpdateDialog reads the controller's decision, hands the content to
 * the host, and then awaits the host's pending result. A QPointer lets the dismissal check run
 * safely after the content has gone.
 */
#include "updates/views/reader_update_dialog.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "ui/overlay_host.h"
#include "ui/retranslator.h"
#include "updates/reader_build_info.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/views/reader_update_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

namespace {

// Fixed width of the whole dialog. The card gets what is left after the left padding, the 12-pixel
// right margin, the 4-pixel spacing and the 40-pixel button: 420 − padding − 56.
constexpr int dialogWidth = 420;
constexpr int padding = LunverisMetrics::pagePadding;

/// The close action's cross, drawn in the button's text colour.
class CloseButton final : public QPushButton {
public:
    explicit CloseButton(QWidget *parent) : QPushButton(parent)
    {
        setFixedSize(40, 40);
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base paint comes first, so the flat button's hover or pressed background lies under
        // the cross and not over it.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const LunverisSemanticColors &colors = lunverisColors(this);
        // The primary colour on hover or keyboard focus gives focus a visible cue, since the
        // button has no text that could show it.
        painter.setPen(QPen(underMouse() || hasFocus() ? colors.textPrimary : colors.textMuted, 2.0,
                            Qt::SolidLine, Qt::RoundCap));
        const QPointF centre = QRectF(rect()).center();
        // Half the length of each stroke: the two diagonals each span 12 by 12 pixels around the
        // centre of the 40 by 40 button.
        constexpr qreal arm = 6.0;
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(arm, -arm), centre + QPointF(-arm, arm));
    }
};

} // namespace

ReaderUpdateDialog::ReaderUpdateDialog(ReaderReleaseManifest release,
                                       std::shared_ptr<ReaderUpdateClient> updateClient, QWidget *parent)
    : QWidget(parent), _release(std::move(release)), _updateClient(std::move(updateClient))
{
    setObjectName(QStringLiteral("reader-update-dialog"));
    applyLunverisReaderDesign(this);
    setFixedWidth(dialogWidth);

    auto *layout = new QHBoxLayout(this);
    // The right margin is smaller than the page padding, so the close button sits nearer the
    // dialog's edge than the card does.
    layout->setContentsMargins(padding, padding, 12, padding);
    layout->setSpacing(4);
    _card = new ReaderUpdateCard(_updateClient, ReaderBuildInfo::version.toString(),
                                 ReaderBuildInfo::buildNumber.toString(), _release, this);
    // Stretch 1 gives the card all spare width. AlignTop keeps the close button in the top corner
    // when the card grows taller.
    layout->addWidget(_card, 1, Qt::AlignTop);
    _closeButton = new CloseButton(this);
    _closeButton->setObjectName(QStringLiteral("reader-update-dialog-close"));
    layout->addWidget(_closeButton, 0, Qt::AlignTop);
    // The card may not be closed away while it installs.
    connect(_card, &ReaderUpdateCard::changed, this, [this] { _closeButton->setEnabled(!isInstalling()); });
    // A card that joined a running installation installs from the start.
    _closeButton->setEnabled(!isInstalling());

    // This calls ReaderUpdateDialog::close, which refuses during an installation and dismisses
    // through the overlay host. QWidget::close would not do either.
    connect(_closeButton, &QPushButton::clicked, this, [this] { close(); });
    new Retranslator(this, [this] { retranslate(); });
}

bool ReaderUpdateDialog::isInstalling() const
{
    // _card is created in the constructor and never reset, so it is not null here.
    return _card->isInstalling();
}

// Returns false in two cases: while installing, and when the widget lies in no overlay host.
// Otherwise it returns whatever the host's dismissOverlay answers.
bool ReaderUpdateDialog::close()
{
    if (isInstalling()) {
        return false;
    }
    if (OverlayHost *host = OverlayHost::of(this)) {
        return host->dismissOverlay(this);
    }
    return false;
}

void ReaderUpdateDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches the content before the overlay's barrier, which would only close a dialog that a
    // tap outside may close too.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps Escape from also travelling to the parent widgets.
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReaderUpdateDialog::retranslate()
{
    // The cross has no text of its own, so the cancel string serves both as its tooltip and as its
    // name for assistive technology.
    const QString closeText = readerText(this, u"reader.cancel");
    _closeButton->setToolTip(closeText);
    _closeButton->setAccessibleName(closeText);
}

QCoro::Task<void> showReaderUpdateDialog(QWidget *opener, const ReaderRuntimePolicyController &controller,
                                         std::shared_ptr<ReaderUpdateClient> updateClient)
{
    const ReaderAccessDecision &decision = controller.decision();
    // A decision without a release ends the coroutine at once and shows nothing.
    if (!decision.release()) {
        co_return;
    }
    OverlayHost *host = OverlayHost::of(opener);
    if (host == nullptr) {
        throw StateError(QStringLiteral("The update dialog needs an overlay host."));
    }
    // The release is copied into the dialog. The unique_ptr's ownership passes to the host at
    // showDialog.
    auto content = std::make_unique<ReaderUpdateDialog>(*decision.release(), std::move(updateClient));
    // Once the host deletes the content, this guard reads null, so the dismissal check below never
    // touches a freed widget.
    const QPointer<ReaderUpdateDialog> dialog(content.get());
    DialogOptions options;
    // Only an optional update lets a tap outside close the dialog. Every other state keeps it
    // until Escape or the close action.
    options.dismissible = decision.state() == ReaderAccessState::optionalUpdate;
    const PendingResult<bool> closed = host->showDialog(std::move(content), options);
    // Like its close action, a tap outside leaves the dialog in place while its card installs.
    host->setDismissalCheck(dialog, [dialog] { return dialog.isNull() || !dialog->isInstalling(); });
    // Waits until the host reports the dialog closed. The boolean result is not used.
    co_await closed;
}

} // namespace lunveris
