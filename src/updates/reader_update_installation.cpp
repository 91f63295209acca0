/*
 * Runs at most one update installation per client, tracked in a process-wide table of weak
 * references keyed by the client's address. start returns the running installation or creates,
 * registers and detaches a new one. run connects the client's callbacks to the installation's
 * progress and stage, emitting changed each time, and asks the newest confirmation whose owner
 * still exists. When downloadAndLaunch ends, the table entry is removed before the final stage is
 * set.
 */
#include "updates/reader_update_installation.h"

#include "platform/detach.h"
#include "updates/reader_installer_verification_exception.h"
#include "updates/reader_update_cancelled.h"
#include "updates/reader_update_client.h"

#include <QHash>

#include <exception>
#include <utility>

namespace lunveris {

namespace {

/// The running installation of each client. An installation holds its client until it ends, so a key
/// never names a client that is gone.
QHash<const ReaderUpdateClient *, std::weak_ptr<ReaderUpdateInstallation>> &runningInstallations()
{
    // The table is a function-local static, so it exists on first use. Its entries are weak, so
    // the table never keeps an installation alive.
    static QHash<const ReaderUpdateClient *, std::weak_ptr<ReaderUpdateInstallation>> running;
    return running;
}

} // namespace

std::shared_ptr<ReaderUpdateInstallation>
ReaderUpdateInstallation::runningOn(const ReaderUpdateClient *client)
{
    if (client == nullptr) {
        return nullptr;
    }
    // value() yields an empty weak_ptr for an unknown client, and that locks to null.
    return runningInstallations().value(client).lock();
}

std::shared_ptr<ReaderUpdateInstallation>
ReaderUpdateInstallation::start(std::shared_ptr<ReaderUpdateClient> client, ReaderReleaseManifest release,
                                std::function<void()> onLaunched)
{
    if (std::shared_ptr<ReaderUpdateInstallation> running = runningOn(client.get())) {
        return running;
    }
    const ReaderUpdateClient *key = client.get();
    std::shared_ptr<ReaderUpdateInstallation> installation(
        new ReaderUpdateInstallation(std::move(client), std::move(release)));
    // Registered before run starts, so a start called from a callback during run finds this
    // installation.
    runningInstallations().insert(key, installation);
    // run receives its own shared_ptr, so the installation lives until run ends even if the caller
    // drops the returned pointer.
    detach(run(installation, std::move(onLaunched)), QStringLiteral("Reader update installation"));
    return installation;
}

ReaderUpdateInstallation::ReaderUpdateInstallation(std::shared_ptr<ReaderUpdateClient> client,
                                                   ReaderReleaseManifest release)
    : _client(std::move(client)), _release(std::move(release))
{
}

ReaderUpdateInstallation::~ReaderUpdateInstallation() = default;

void ReaderUpdateInstallation::cancel()
{
    // A copy: a listener may end the installation.
    CancellationToken token = _token;
    token.cancel();
}

void ReaderUpdateInstallation::addConfirmation(QObject *owner, Confirmation confirmation)
{
    _askers.push_back(Asker{QPointer<QObject>(owner), std::move(confirmation)});
}

QCoro::Task<bool> ReaderUpdateInstallation::confirm()
{
    // Askers are tried newest first, skipping any whose owner QObject was destroyed, and only the
    // first live one is asked.
    for (auto asker = _askers.rbegin(); asker != _askers.rend(); ++asker) {
        if (asker->owner) {
            QCoro::Task<bool> asking = asker->confirmation();
            co_return co_await std::move(asking);
        }
    }
    // Nobody can ask any more: the installer does not start unseen.
    co_return false;
}

QCoro::Task<void> ReaderUpdateInstallation::run(std::shared_ptr<ReaderUpdateInstallation> self,
                                                std::function<void()> onLaunched)
{
    // The raw pointer in the callbacks stays valid because self, held in this coroutine frame,
    // keeps the installation alive until run returns.
    ReaderUpdateInstallation *installation = self.get();
    ReaderUpdateCallbacks callbacks;
    callbacks.onProgress = [installation](double fraction) {
        installation->_progress = readerUpdateCard::clampedProgress(fraction);
        emit installation->changed();
    };
    callbacks.onVerified = [installation] { installation->setStage(ReaderUpdateStage::verified); };
    callbacks.onLaunching = [installation] { installation->setStage(ReaderUpdateStage::launching); };
    callbacks.confirm = [installation](QString) { return installation->confirm(); };

    bool launched = false;
    // The outcome stays failed unless the installer launches or the run is cancelled; a
    // verification failure also sets _installerVerificationFailed.
    ReaderUpdateStage outcome = ReaderUpdateStage::failed;
    try {
        QCoro::Task<QString> installing =
            self->_client->downloadAndLaunch(self->_release, self->_token, std::move(callbacks));
        co_await std::move(installing);
        launched = true;
        outcome = ReaderUpdateStage::launching;
    } catch (const ReaderUpdateCancelled &) {
        outcome = ReaderUpdateStage::cancelled;
    } catch (const ReaderInstallerVerificationException &) {
        self->_installerVerificationFailed = true;
    } catch (const std::exception &) {
        // Any other failure: the card says the update failed.
    }
    // Removed before setStage, so listeners of the final change see no running installation and
    // may start a new one.
    runningInstallations().remove(self->_client.get());
    self->_finished = true;
    self->setStage(outcome);
    if (launched && onLaunched) {
        // The started installer replaces the reader, which must not keep its files open.
        onLaunched();
    }
}

void ReaderUpdateInstallation::setStage(ReaderUpdateStage stage)
{
    _stage = stage;
    emit changed();
}

} // namespace lunveris
