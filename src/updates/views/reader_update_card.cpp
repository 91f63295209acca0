/*
 * Drives the update card: a check runs as a detached coroutine against the update client, and an
 * installation is started on the client, or found already running there, and then followed through
 * its changed signal. Every state change goes through setStage, which stores the stage and calls
 * refresh. refresh redraws each row and button from the stage, the release, the progress and the
 * two failure flags, and announces the status text when it differs from the last one. The
 * confirmation dialog is built here as well; the installation asks for it through a callback that
 * holds the card by QPointer.
 */
#include "updates/views/reader_update_card.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "ui/announce.h"
#include "ui/circular_progress_indicator.h"
#include "ui/flow_layout.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"
#include "updates/reader_update_client.h"
#include "updates/reader_update_installation.h"
#include "updates/reader_update_service.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace lunveris {

namespace {

constexpr int spinnerExtent = 18;
constexpr int spinnerStroke = 2;
constexpr int gap = 8;
// Progress runs from 0 to 1 and is scaled to this many bar steps; for example, 0.4567 becomes
// lround(456.7) = 457.
constexpr int progressSteps = 1000;
constexpr int confirmationWidth = 400;

// The lunverisButton property carries the kind ("filled" or "text") for styleLunverisControl. With
// autoDefault off, a focused button does not become a dialog's default.
QPushButton *makeCardButton(const char *key, const char *kind, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setProperty("lunverisButton", QString::fromLatin1(kind));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    styleLunverisControl(button);
    return button;
}

/// Shows the confirmation above card's window and completes with true only for its install button.
QCoro::Task<bool> confirmInstallation(QPointer<QWidget> card)
{
    // card is a QPointer, so a card destroyed before the question reads as null and no dialog is
    // shown.
    OverlayHost *host = card ? OverlayHost::of(card) : nullptr;
    if (host == nullptr) {
        // A card outside a window can no longer ask: the installation does not start.
        co_return false;
    }
    // The texts are looked up from the card at the moment of asking, in the language current then.
    const ReaderUpdateConfirmationTexts texts{readerText(card, u"reader.confirm_reader_update"),
                                              readerText(card, u"reader.confirm_reader_update_message"),
                                              readerText(card, u"reader.cancel"),
                                              readerText(card, u"reader.install_update")};
    DialogOptions options;
    options.dismissible = false;
    // The lambda turns the PendingResult into a task that yields an optional. value_or below turns
    // a result that holds no value into false, so the installation does not proceed.
    QCoro::Task<std::optional<bool>> answering =
        [](PendingResult<bool> pending) -> QCoro::Task<std::optional<bool>> {
        co_return co_await pending;
    }(host->showDialog<bool>(std::make_unique<ReaderUpdateConfirmation>(texts), options));
    const std::optional<bool> answer = co_await std::move(answering);
    co_return answer.value_or(false);
}

} // namespace

// _stage is initialised from _release, which is declared, and so initialised, before it.
// Reordering those members would hand startStage a moved-from or empty release.
ReaderUpdateCard::ReaderUpdateCard(std::shared_ptr<ReaderUpdateClient> updateClient, QString installedVersion,
                                   QString installedBuildNumber, std::optional<ReaderReleaseManifest> release,
                                   QWidget *parent)
    : QWidget(parent)
    , _service(std::move(updateClient))
    , _installedVersion(std::move(installedVersion))
    , _installedBuildNumber(std::move(installedBuildNumber))
    , _release(std::move(release))
    , _stage(readerUpdateCard::startStage(_release))
    , _quit([] { QCoreApplication::quit(); })
{
    setObjectName(QStringLiteral("reader-update-card"));
    const LunverisReaderDesign design = LunverisReaderDesign::theme();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _installedLine = new PlainTextLabel(this);
    _installedLine->setObjectName(QStringLiteral("reader-update-installed-version"));
    _installedLine->setWordWrap(true);
    layout->addWidget(_installedLine);
    layout->addSpacing(4);
    _latestLine = new PlainTextLabel(this);
    _latestLine->setObjectName(QStringLiteral("reader-update-latest-version"));
    _latestLine->setWordWrap(true);
    layout->addWidget(_latestLine);

    layout->addSpacing(gap);
    _statusRow = new QWidget(this);
    _statusRow->setObjectName(QStringLiteral("reader-update-status"));
    auto *statusLayout = new QHBoxLayout(_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(gap);
    _spinner = new CircularProgressIndicator(_statusRow);
    _spinner->setFixedSize(spinnerExtent, spinnerExtent);
    _spinner->setStrokeWidth(spinnerStroke);
    statusLayout->addWidget(_spinner, 0, Qt::AlignVCenter);
    _status = new PlainTextLabel(_statusRow);
    _status->setObjectName(QStringLiteral("reader-update-status-text"));
    _status->setWordWrap(true);
    _status->setFont(design.font(LunverisTextRole::mediumBody, font()));
    statusLayout->addWidget(_status, 1);
    layout->addWidget(_statusRow);

    layout->addSpacing(gap);
    _progressBar = new QProgressBar(this);
    _progressBar->setObjectName(QStringLiteral("reader-update-progress"));
    // The bar runs from 0 to 1000, so refresh can show a fraction of progress as a whole number of
    // steps.
    _progressBar->setRange(0, progressSteps);
    _progressBar->setTextVisible(false);
    _progressBar->setFixedHeight(4);
    layout->addWidget(_progressBar);

    layout->addSpacing(gap);
    auto *buttons = new QWidget(this);
    // The buttons flow onto further lines when the card is too narrow to hold them in one row.
    auto *flow = new FlowLayout(gap, gap, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    _checkButton = makeCardButton("reader-update-check", "filled", buttons);
    _installButton = makeCardButton("reader-update-install", "filled", buttons);
    _cancelButton = makeCardButton("reader-update-cancel", "text", buttons);
    flow->addWidget(_checkButton);
    flow->addWidget(_installButton);
    flow->addWidget(_cancelButton);
    layout->addWidget(buttons);

    connect(_checkButton, &QPushButton::clicked, this, &ReaderUpdateCard::check);
    connect(_installButton, &QPushButton::clicked, this, &ReaderUpdateCard::install);
    connect(_cancelButton, &QPushButton::clicked, this, &ReaderUpdateCard::cancel);
    new Retranslator(this, [this] { retranslate(); });
    // If an installation is already running on this client, the card adopts it. Its stage and
    // progress replace the startStage value, so the card shows the installation rather than the
    // release it was handed.
    if (std::shared_ptr<ReaderUpdateInstallation> running =
            ReaderUpdateInstallation::runningOn(_service.get())) {
        // Shown once the card is translated, as every other stage.
        attach(std::move(running));
        _stage = _installation->stage();
        _progress = _installation->progress();
    }
}

ReaderUpdateCard::~ReaderUpdateCard() = default;

bool ReaderUpdateCard::isInstalling() const
{
    return readerUpdateCard::isInstalling(_stage);
}

// Makes a client on first need and keeps it, so later checks and installations on this card share
// one client. refresh calls this too, so the first redraw already creates it.
const std::shared_ptr<ReaderUpdateClient> &ReaderUpdateCard::updateClient()
{
    if (!_service) {
        _service = createReaderUpdateClient();
    }
    return _service;
}

void ReaderUpdateCard::focusFirstAction()
{
    _checkButton->setFocus(Qt::OtherFocusReason);
}

void ReaderUpdateCard::setQuitAction(std::function<void()> quit)
{
    _quit = std::move(quit);
}

// Does nothing during a check or while an installation is attached. Otherwise it marks the card
// used, which stops the panel from replacing it, and detaches runCheck so the click returns at
// once.
void ReaderUpdateCard::check()
{
    if (_stage == ReaderUpdateStage::checking || _installation) {
        return;
    }
    _used = true;
    detach(runCheck(), QStringLiteral("Reader update check"));
}

void ReaderUpdateCard::install()
{
    // Installing needs both a known release and the available stage.
    if (!_release || _stage != ReaderUpdateStage::available) {
        return;
    }
    // join attaches the new installation and draws its current state at once, unlike the
    // constructor, which only attaches.
    join(ReaderUpdateInstallation::start(updateClient(), *_release, _quit));
}

void ReaderUpdateCard::cancel()
{
    if (_installation) {
        _installation->cancel();
    }
}

void ReaderUpdateCard::join(std::shared_ptr<ReaderUpdateInstallation> installation)
{
    attach(std::move(installation));
    followInstallation();
}

// Marks the card used, takes the installation's release as its own and clears both failure flags,
// so a failure from an earlier run does not colour the new one.
void ReaderUpdateCard::attach(std::shared_ptr<ReaderUpdateInstallation> installation)
{
    _used = true;
    _installation = std::move(installation);
    _release = _installation->release();
    _updateFailed = false;
    _installerVerificationFailed = false;
    connect(_installation.get(), &ReaderUpdateInstallation::changed, this,
            &ReaderUpdateCard::followInstallation);
    // The confirmation callback keeps only a QPointer to the card, so it never prolongs the card's
    // life.
    _installation->addConfirmation(this,
                                   [self = QPointer<QWidget>(this)] { return confirmInstallation(self); });
}

// Reads the progress on each change. When the installation finishes, it is disconnected and
// dropped before the flags are set, and a failed stage counts as an update failure only when
// installer verification did not fail, so the two flags are never both true.
void ReaderUpdateCard::followInstallation()
{
    if (!_installation) {
        return;
    }
    // The local shared_ptr keeps the installation alive after _installation.reset(), so its final
    // stage and flags can still be read.
    const std::shared_ptr<ReaderUpdateInstallation> installation = _installation;
    _progress = installation->progress();
    if (installation->isFinished()) {
        disconnect(installation.get(), nullptr, this, nullptr);
        _installation.reset();
        _installerVerificationFailed = installation->installerVerificationFailed();
        _updateFailed = installation->stage() == ReaderUpdateStage::failed && !_installerVerificationFailed;
    }
    setStage(installation->stage());
}

// The flags are cleared and the checking stage is shown before the first suspension, so the
// spinner appears as soon as the check starts.
QCoro::Task<void> ReaderUpdateCard::runCheck()
{
    _updateFailed = false;
    _installerVerificationFailed = false;
    setStage(ReaderUpdateStage::checking);
    // After the await, self tells whether the card still exists; if it does not, no member is
    // touched.
    const QPointer<ReaderUpdateCard> self(this);
    // The client is held by a shared_ptr copy, so it stays alive for the whole check even if the
    // card is destroyed.
    const std::shared_ptr<ReaderUpdateClient> client = updateClient();
    try {
        QCoro::Task<ReaderReleaseManifest> checking = client->check();
        ReaderReleaseManifest release = co_await std::move(checking);
        if (!self) {
            co_return;
        }
        // The comparison uses the new release before it is moved into _release.
        const bool newer = release.isNewerThan(_installedVersion, _installedBuildNumber);
        _release = std::move(release);
        setStage(newer ? ReaderUpdateStage::available : ReaderUpdateStage::current);
    } catch (const std::exception &) {
        if (self) {
            setStage(ReaderUpdateStage::failed);
        }
    }
}

void ReaderUpdateCard::setStage(ReaderUpdateStage stage)
{
    _stage = stage;
    refresh();
}

// Each element is derived only from the current state, so refresh may run any number of times with
// the same result.
void ReaderUpdateCard::refresh()
{
    _latestLine->setVisible(_release.has_value());
    if (_release) {
        _latestLine->setText(readerText(this, u"reader.latest_version") + QStringLiteral(": ") +
                             _release->latestVersion());
    }
    const std::optional<QString> statusId =
        readerUpdateCard::statusTextId(_stage, _updateFailed, _installerVerificationFailed);
    const QString status = statusId ? readerText(this, *statusId) : QString();
    _statusRow->setVisible(statusId.has_value());
    _spinner->setVisible(_stage == ReaderUpdateStage::checking);
    _status->setText(status);
    _status->setAccessibleName(status);
    // Only a status that differs from the last one announced is passed to announce, so repeated
    // refreshes in one stage stay silent. A change to no status is passed on too, as an empty
    // text.
    if (status != _announcedStatus) {
        _announcedStatus = status;
        announce(this, status);
    }
    _progressBar->setVisible(_stage == ReaderUpdateStage::downloading);
    // The progress is drawn even while the bar is hidden, so it is already current when
    // downloading begins.
    _progressBar->setValue(static_cast<int>(std::lround(_progress * progressSteps)));
    _checkButton->setEnabled(readerUpdateCard::checkEnabled(_stage));
    _installButton->setVisible(
        readerUpdateCard::showsInstall(_stage, updateClient()->binaryUpdateDelivery()));
    _cancelButton->setVisible(readerUpdateCard::showsCancel(_stage));
    // changed is emitted on every refresh, even when nothing differs.
    emit changed();
}

void ReaderUpdateCard::retranslate()
{
    _installedLine->setText(readerText(this, u"reader.reader_version") + QStringLiteral(": ") +
                            _installedVersion + u'.' + _installedBuildNumber);
    _checkButton->setText(readerText(this, u"reader.check_for_updates"));
    _installButton->setText(readerText(this, u"reader.install_update"));
    _cancelButton->setText(readerText(this, u"reader.cancel"));
    // A new language is no news: the status is announced when it changes, not when it is translated.
    const std::optional<QString> statusId =
        readerUpdateCard::statusTextId(_stage, _updateFailed, _installerVerificationFailed);
    // _announcedStatus is set to the newly translated text before refresh, so refresh finds no
    // difference and announces nothing.
    _announcedStatus = statusId ? readerText(this, *statusId) : QString();
    refresh();
}

ReaderUpdateConfirmation::ReaderUpdateConfirmation(const ReaderUpdateConfirmationTexts &texts,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reader-update-confirmation"));
    applyLunverisReaderDesign(this);
    // The dialog's width is fixed at 400, and its title and message wrap within it.
    setFixedWidth(confirmationWidth);
    const LunverisReaderDesign design = LunverisReaderDesign::theme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(0);
    auto *title = new PlainTextLabel(texts.title, this);
    title->setObjectName(QStringLiteral("reader-update-confirmation-title"));
    title->setWordWrap(true);
    title->setFont(design.font(LunverisTextRole::mediumTitle, font()));
    layout->addWidget(title);
    layout->addSpacing(12);
    auto *message = new PlainTextLabel(texts.message, this);
    message->setObjectName(QStringLiteral("reader-update-confirmation-message"));
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addSpacing(20);
    // The actions stand at the end edge, which the row mirrors in right-to-left layouts.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    // The stretch pushes both buttons to the end edge, with cancel placed before install.
    row->addStretch(1);
    _cancel = makeCardButton("reader-update-confirmation-cancel", "text", this);
    _cancel->setText(texts.cancel);
    _install = makeCardButton("reader-update-confirmation-install", "filled", this);
    _install->setText(texts.install);
    row->addWidget(_cancel);
    row->addWidget(_install);
    layout->addLayout(row);
    setAccessibleName(texts.title);
    // Each button closes the dialog through the host of its own window with its answer; without a
    // host, a click does nothing.
    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->closeOverlay(this, false);
        }
    });
    connect(_install, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->closeOverlay(this, true);
        }
    });
}

void ReaderUpdateConfirmation::showEvent(QShowEvent *event)
{
    // Focus is set after the base handler on every show, so it lands on cancel even when the
    // dialog is shown again.
    QWidget::showEvent(event);
    // The safe choice takes the focus: Return on an unread dialog does not start an installer.
    _cancel->setFocus(Qt::OtherFocusReason);
}

} // namespace lunveris
