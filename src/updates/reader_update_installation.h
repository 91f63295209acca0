#pragma once

#include "updates/cancellation_token.h"
#include "updates/reader_release_manifest.h"
#include "updates/reader_update_stage.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace lunveris {

class ReaderUpdateClient;

/// One running installation of a reader update, apart from the card that started it: its stage, its
/// progress, its cancellation and its outcome.
///
/// A client runs at most one installation, and the surfaces that show update cards come and go while it
/// runs (a dialog the policy shell closes, a settings panel made anew). So the installation belongs to
/// its client for as long as it runs, and every card made meanwhile joins it instead of starting a
/// second one, which the client would refuse. The confirmation is asked by the card that joined last
/// and still exists; with no card left it is answered no, so nothing starts unseen. Event-loop thread
/// only.
class ReaderUpdateInstallation final : public QObject {
    Q_OBJECT

public:
    /// Asks the user to confirm the verified installer; true to start it.
    using Confirmation = std::function<QCoro::Task<bool>()>;

    /// The installation running on client, or nullptr.
    static std::shared_ptr<ReaderUpdateInstallation> runningOn(const ReaderUpdateClient *client);

    /// Starts installing release through client, unless one runs there already, which is returned
    /// instead. onLaunched runs once the installer has started (the reader then quits).
    static std::shared_ptr<ReaderUpdateInstallation> start(std::shared_ptr<ReaderUpdateClient> client,
                                                           ReaderReleaseManifest release,
                                                           std::function<void()> onLaunched);

    ~ReaderUpdateInstallation() override;

    const ReaderReleaseManifest &release() const { return _release; }
    /// downloading, verified or launching while it runs; then cancelled, failed or launching.
    ReaderUpdateStage stage() const { return _stage; }
    /// The installer's share downloaded so far, 0 to 1.
    double progress() const { return _progress; }
    bool isFinished() const { return _finished; }
    /// After a failure: whether the installer's checks failed, else the installation itself.
    bool installerVerificationFailed() const { return _installerVerificationFailed; }

    /// Cancels the download, or declines the confirmation that is open.
    void cancel();

    /// Lets owner ask for the confirmation while it exists; the last owner added asks.
    void addConfirmation(QObject *owner, Confirmation confirmation);

signals:
    /// The stage or the progress changed, or the installation finished.
    void changed();

private:
    ReaderUpdateInstallation(std::shared_ptr<ReaderUpdateClient> client, ReaderReleaseManifest release);

    static QCoro::Task<void> run(std::shared_ptr<ReaderUpdateInstallation> self,
                                 std::function<void()> onLaunched);
    QCoro::Task<bool> confirm();
    void setStage(ReaderUpdateStage stage);

    struct Asker {
        QPointer<QObject> owner;
        Confirmation confirmation;
    };

    std::shared_ptr<ReaderUpdateClient> _client;
    ReaderReleaseManifest _release;
    CancellationToken _token;
    ReaderUpdateStage _stage = ReaderUpdateStage::downloading;
    double _progress = 0.0;
    bool _finished = false;
    bool _installerVerificationFailed = false;
    std::vector<Asker> _askers;
};

} // namespace lunveris
