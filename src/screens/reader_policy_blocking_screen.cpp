/*
 * Builds the screen shown while access is refused: a shield mark, then a title and a message
 * picked from the controller's current access state, then three buttons in a wrapping row. The
 * constructor lays everything out once. rebuild runs on each change notification from the
 * controller and decides only whether the update button shows; retranslate sets every text from
 * the state, both from rebuild and whenever the interface language changes through the
 * Retranslator. Retry and the update dialog run as tasks the screen does not wait on, and the exit
 * button emits exitRequested before asking the application to quit.
 */
#include "screens/reader_policy_blocking_screen.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "ui/flow_layout.h"
#include "ui/retranslator.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_update_client.h"
#include "updates/views/reader_update_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lunveris {

namespace {

// Greatest width of the centred column in pixels; wider windows leave the rest as space on both
// sides.
constexpr int maximumContentWidth = 560;
// Side of the square shield mark, in pixels.
constexpr int shieldExtent = 48;

/// The outlined verified-user mark: a shield with a check inside, in the accent colour.
class ShieldMark final : public QWidget {
public:
    explicit ShieldMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(shieldExtent, shieldExtent);
        // Decoration only: clicks pass through to the widget below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shapes are drawn on a 24 by 24 grid scaled to the widget; at 48 pixels each grid
        // unit is 2 pixels, so the 2.0 pen draws 4 pixels wide.
        painter.scale(width() / 24.0, height() / 24.0);
        QPen pen(lunverisColors(this).accent, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath shield;
        // Shield outline: the top point, the right shoulder, down the right side, a curve to the
        // bottom tip, the mirrored curve up the left, closed back at the top.
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.lineTo(20, 11);
        shield.cubicTo(20, 16, 16.6, 20.2, 12, 21.5);
        shield.cubicTo(7.4, 20.2, 4, 16, 4, 11);
        shield.lineTo(4, 5.5);
        shield.closeSubpath();
        painter.drawPath(shield);
        QPainterPath check;
        // The check is an open path of two strokes, with the same round caps and joins.
        check.moveTo(8.5, 12);
        check.lineTo(11, 14.5);
        check.lineTo(15.8, 9.6);
        painter.drawPath(check);
    }
};

QPushButton *makeButton(const char *key, const char *kind, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    // The kind is set before styleLunverisControl is applied to the button.
    button->setProperty("lunverisButton", QString::fromLatin1(kind));
    // With autoDefault off, a button does not become a dialog's default button merely by taking
    // focus.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    styleLunverisControl(button);
    return button;
}

} // namespace

QStringView ReaderPolicyBlockingScreen::titleId(ReaderAccessState state)
{
    // Only revoked and mandatoryUpdate have titles of their own; every other state, policyExpired
    // and clockRollback included, shares the verification title.
    switch (state) {
    case ReaderAccessState::revoked:
        return u"reader.runtime_version_unsafe";
    case ReaderAccessState::mandatoryUpdate:
        return u"reader.runtime_update_required";
    default:
        return u"reader.runtime_verification_required";
    }
}

QStringView ReaderPolicyBlockingScreen::messageId(ReaderAccessState state)
{
    // policyExpired and clockRollback share the verification title but still get messages of their
    // own; every remaining state gets the verification message.
    switch (state) {
    case ReaderAccessState::revoked:
        return u"reader.runtime_version_unsafe_message";
    case ReaderAccessState::mandatoryUpdate:
        return u"reader.runtime_update_required_message";
    case ReaderAccessState::policyExpired:
        return u"reader.runtime_policy_expired_message";
    case ReaderAccessState::clockRollback:
        return u"reader.runtime_clock_check_message";
    default:
        return u"reader.runtime_verification_required_message";
    }
}

ReaderPolicyBlockingScreen::ReaderPolicyBlockingScreen(ReaderRuntimePolicyController &controller,
                                                       std::shared_ptr<ReaderUpdateClient> updateClient,
                                                       QWidget *parent)
    : QWidget(parent), _controller(controller), _updateClient(std::move(updateClient))
{
    setObjectName(QStringLiteral("reader-policy-blocking-screen"));
    // The screen is dark whatever the reader's chosen mode; design supplies the headline font
    // below.
    applyLunverisReaderDesign(this, LunverisVisualMode::dark);
    const LunverisReaderDesign design = LunverisReaderDesign::theme(LunverisVisualMode::dark);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and scrolls only vertically, so long texts wrap
    // instead of widening it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background, so the screen's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(LunverisMetrics::pagePadding, LunverisMetrics::pagePadding,
                                   LunverisMetrics::pagePadding, LunverisMetrics::pagePadding);
    // This stretch and the one after the row centre the column vertically while it is shorter than
    // the viewport.
    pageLayout->addStretch(1);

    // One column, at most 560 wide, centred both ways while it fits and scrolled once it does not.
    auto *column = new QWidget(page);
    column->setMaximumWidth(maximumContentWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(new ShieldMark(column), 0, Qt::AlignHCenter);
    columnLayout->addSpacing(16);
    _title = new QLabel(column);
    _title->setObjectName(QStringLiteral("reader-policy-blocking-title"));
    // Translated texts are shown as plain text and never read as rich text.
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _title->setFont(design.font(LunverisTextRole::smallHeadline, font()));
    columnLayout->addWidget(_title);
    columnLayout->addSpacing(12);
    _message = new QLabel(column);
    _message->setObjectName(QStringLiteral("reader-policy-blocking-message"));
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    columnLayout->addWidget(_message);
    columnLayout->addSpacing(20);

    auto *buttons = new QWidget(column);
    // The buttons flow onto further rows when the column is too narrow for all three in one.
    auto *flow = new FlowLayout(8, 8, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setAlignment(Qt::AlignHCenter);
    _updateNow = makeButton("reader-policy-update-now", "filled", buttons);
    _retry = makeButton("reader-policy-retry", "outlined", buttons);
    _exit = makeButton("reader-policy-exit", "text", buttons);
    flow->addWidget(_updateNow);
    flow->addWidget(_retry);
    flow->addWidget(_exit);
    columnLayout->addWidget(buttons);

    // Stretches on both sides centre the column; it takes all the width up to its maximum, so its
    // wrapped texts get their height for that width.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Factor 100 against 1 on each side gives the column nearly all the spare width until its
    // maximum stops it; in a row 1000 wide the column takes 560 and the 440 left split 220 to each
    // side.
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
    scroll->setWidget(page);

    // Tab stays among the screen's own controls.
    setFocusPolicy(Qt::NoFocus);

    connect(_updateNow, &QPushButton::clicked, this, &ReaderPolicyBlockingScreen::openUpdateDialog);
    connect(_retry, &QPushButton::clicked, this,
            [this] { detach(_controller.refresh(), QStringLiteral("Runtime policy retry")); });
    connect(_exit, &QPushButton::clicked, this, [this] {
        emit exitRequested();
        QCoreApplication::quit();
    });
    connect(&_controller, &ReaderRuntimePolicyController::changed, this,
            &ReaderPolicyBlockingScreen::rebuild);
    // rebuild sets the update button's visibility now; texts are set only when localizations can
    // be found from this widget.
    rebuild();
    new Retranslator(this, [this] { retranslate(); });
}

void ReaderPolicyBlockingScreen::rebuild()
{
    const ReaderAccessDecision &decision = _controller.decision();
    // The update button needs a release in the decision, an update client and delivery by direct
    // installer; when any is missing only retry and exit are offered.
    _updateNow->setVisible(decision.release().has_value() && _updateClient != nullptr &&
                           _updateClient->binaryUpdateDelivery() ==
                               ReaderBinaryUpdateDelivery::directInstaller);
    // When no localizations are found from this widget, the texts are left untouched here.
    if (ReaderLocalizations::find(this) != nullptr) {
        retranslate();
    }
}

void ReaderPolicyBlockingScreen::retranslate()
{
    // Title and message follow the state at the moment of the call, which is why rebuild calls
    // this after each decision change.
    const ReaderAccessState state = _controller.decision().state();
    _title->setText(readerText(this, titleId(state)));
    _message->setText(readerText(this, messageId(state)));
    _updateNow->setText(readerText(this, u"reader.update_now"));
    _retry->setText(readerText(this, u"reader.retry"));
    _exit->setText(readerText(this, u"reader.exit_reader"));
}

void ReaderPolicyBlockingScreen::openUpdateDialog()
{
    // The dialog gets the same controller and update client; the screen does not wait for it to
    // close.
    detach(showReaderUpdateDialog(this, _controller, _updateClient), QStringLiteral("Update dialog"));
}

} // namespace lunveris
