/*
 * Switches the window's content between the page navigator and the blocking screen each time the
 * policy controller reports a change. rebuild checks whether the state is usable and calls
 * showPages or showBlockingScreen; each one first takes down the other's widget and then builds
 * its own only if it is not already there. The two notice bands sit above both and are shown or
 * hidden from the same decision. A ReaderRuntimePolicyScope created as a child carries the
 * controller and the update client to the widgets below.
 */
#include "screens/reader_runtime_policy_shell.h"

#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "screens/reader_policy_blocking_screen.h"
#include "ui/banner.h"
#include "ui/focus_within.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"
#include "ui/retranslator.h"
#include "updates/reader_runtime_policy_controller.h"
#include "updates/reader_update_client.h"
#include "updates/views/reader_runtime_policy_scope.h"
#include "updates/views/reader_update_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

namespace {

// Each band starts hidden, and rebuild shows it when its state applies; band is the palette role
// its background takes from the dark design.
Banner *makeNotice(const char *key, QPalette::ColorRole band, QWidget *parent)
{
    auto *notice = new Banner(parent);
    notice->setObjectName(QString::fromLatin1(key));
    applyLunverisReaderDesign(notice, LunverisVisualMode::dark);
    notice->setBackgroundRole(band);
    notice->setLiveRegion(true);
    notice->hide();
    return notice;
}

void styleAsTextButton(QPushButton *button)
{
    button->setProperty("lunverisButton", QStringLiteral("text"));
    button->setFlat(false);
    button->setCursor(Qt::PointingHandCursor);
    styleLunverisControl(button);
}

} // namespace

ReaderRuntimePolicyShell::ReaderRuntimePolicyShell(ReaderRuntimePolicyController &controller,
                                                   std::shared_ptr<ReaderUpdateClient> updateClient,
                                                   ReaderHomeRoute homeRoute, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _updateClient(std::move(updateClient))
    , _homeRoute(std::move(homeRoute))
{
    setObjectName(QStringLiteral("reader-runtime-policy-shell"));
    // Created before the first rebuild, so the scope exists before the home route builds any page.
    _scope = new ReaderRuntimePolicyScope(controller, _updateClient, this);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    // The optional update's band is raised above the page; the offline band lies on the surface.
    _optionalUpdateNotice = makeNotice("reader-optional-update-notice", QPalette::AlternateBase, this);
    // The button texts start empty and retranslate fills them; rebuild and retranslate find these
    // buttons again by object name.
    QPushButton *updateNow =
        _optionalUpdateNotice->addActionButton(QStringLiteral("reader-optional-update-now"), QString());
    QPushButton *later =
        _optionalUpdateNotice->addActionButton(QStringLiteral("reader-optional-update-later"), QString());
    styleAsTextButton(updateNow);
    styleAsTextButton(later);
    _offlineGraceNotice = makeNotice("reader-offline-grace-notice", QPalette::Base, this);
    // The bands come first in the layout; the navigator or blocking screen is added after them, at
    // the bottom, with all the spare height.
    _layout->addWidget(_optionalUpdateNotice);
    _layout->addWidget(_offlineGraceNotice);

    connect(updateNow, &QPushButton::clicked, this, [this] {
        detach(showReaderUpdateDialog(this, _controller, _updateClient), QStringLiteral("Update dialog"));
    });
    // Later only records the dismissal with the controller; the band hides when rebuild finds the
    // dismissed sequence equal to the current policy's.
    connect(later, &QPushButton::clicked, this, [this] { _controller.dismissOptionalUpdate(); });
    connect(&controller, &ReaderRuntimePolicyController::changed, this, &ReaderRuntimePolicyShell::rebuild);
    rebuild();
    new Retranslator(this, [this] { retranslate(); });
}

ReaderRuntimePolicyShell::~ReaderRuntimePolicyShell() = default;

PageNavigator *ReaderRuntimePolicyShell::navigator() const
{
    return _navigator;
}

ReaderPolicyBlockingScreen *ReaderRuntimePolicyShell::blockingScreen() const
{
    return _blockingScreen;
}

void ReaderRuntimePolicyShell::rebuild()
{
    const ReaderAccessDecision &decision = _controller.decision();
    const ReaderAccessState state = decision.state();
    if (isUsable(state)) {
        showPages();
    } else {
        showBlockingScreen();
    }
    const std::optional<qint64> dismissed = _controller.dismissedOptionalSequence();
    // The dismissal holds for one policy sequence: with 7 dismissed, a new policy with sequence 8
    // shows the band again; a decision with no policy counts as not dismissed.
    const bool dismissedForThisPolicy =
        dismissed && decision.policy() && decision.policy()->policySequence() == *dismissed;
    const bool offerUpdate = state == ReaderAccessState::optionalUpdate && !dismissedForThisPolicy;
    auto *updateNow =
        _optionalUpdateNotice->findChild<QPushButton *>(QStringLiteral("reader-optional-update-now"));
    // The band can show without its update button, offering Later alone when there is no client or
    // it does not deliver by direct installer.
    updateNow->setVisible(_updateClient != nullptr && _updateClient->binaryUpdateDelivery() ==
                                                          ReaderBinaryUpdateDelivery::directInstaller);
    _optionalUpdateNotice->setVisible(offerUpdate);
    _offlineGraceNotice->setVisible(state == ReaderAccessState::offlineGrace);
}

void ReaderRuntimePolicyShell::showPages()
{
    if (_blockingScreen) {
        // Whatever was opened above the blocking screen (its update dialog) belongs to it.
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->closeAll();
        }
        ReaderPolicyBlockingScreen *screen = _blockingScreen;
        _blockingScreen = nullptr;
        _layout->removeWidget(screen);
        screen->hide();
        // Taken out of the layout and hidden at once but deleted later, so the screen outlives the
        // call that is running now.
        screen->deleteLater();
    }
    if (_navigator) {
        // Later rebuilds in a usable state return here, so the home route is called only when a
        // navigator is created.
        return;
    }
    _navigator = new PageNavigator(this);
    _navigator->setObjectName(QStringLiteral("reader-page-navigator"));
    _layout->addWidget(_navigator, 1);
    // Nobody awaits the home page: it leaves only with the navigator.
    _navigator->push(_homeRoute());
    // Focus moves into the new content only while the window is active.
    if (window()->isActiveWindow()) {
        moveFocusWithin(_navigator);
    }
    // Emitted after the home page is pushed, so receivers find the navigator already standing at
    // the home route.
    emit navigatorStarted(_navigator);
}

void ReaderRuntimePolicyShell::showBlockingScreen()
{
    if (_navigator) {
        // Every dialog, sheet and popup of the pages closes with them; their awaiters get nothing.
        if (OverlayHost *host = OverlayHost::of(this)) {
            host->closeAll();
        }
        PageNavigator *navigator = _navigator;
        _navigator = nullptr;
        _layout->removeWidget(navigator);
        navigator->hide();
        // Deleting the navigator ends every page with it; a later showPages builds a new one from
        // the home route.
        navigator->deleteLater();
    }
    if (_blockingScreen) {
        return;
    }
    // The screen connects to changed on its own, so its texts follow the decision while it is
    // shown.
    _blockingScreen = new ReaderPolicyBlockingScreen(_controller, _updateClient, this);
    _layout->addWidget(_blockingScreen, 1);
    if (window()->isActiveWindow()) {
        moveFocusWithin(_blockingScreen);
    }
}

void ReaderRuntimePolicyShell::retranslate()
{
    // The band texts are set even while the bands are hidden, so they are current whenever rebuild
    // shows a band.
    _optionalUpdateNotice->setText(readerText(this, u"reader.runtime_update_available_notice"));
    _optionalUpdateNotice->findChild<QPushButton *>(QStringLiteral("reader-optional-update-now"))
        ->setText(readerText(this, u"reader.update_now"));
    _optionalUpdateNotice->findChild<QPushButton *>(QStringLiteral("reader-optional-update-later"))
        ->setText(readerText(this, u"reader.later"));
    _offlineGraceNotice->setText(readerText(this, u"reader.runtime_verification_offline_grace"));
}

} // namespace lunveris
