#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace lunveris {

class CancellationToken;
class ReaderReleaseManifest;

/// What an installation tells its caller, and asks it, on the way.
struct ReaderUpdateCallbacks {
    /// Asked with the verified installer file; the installer starts only when it completes with true.
    std::function<QCoro::Task<bool>(QString file)> confirm;
    /// The installer is about to start.
    std::function<void()> onLaunching;
    /// The share of the installer received so far (received bytes over the release's size).
    std::function<void(double fraction)> onProgress;
    /// The installer's size, digest and signature are good.
    std::function<void()> onVerified;
};

/// How the reader receives an update.
enum class ReaderBinaryUpdateDelivery {
    directInstaller, ///< an installer that the reader downloads and starts itself
};

/// Checks for reader releases; one client per run, shared by the policy controller and the screens.
class ReaderUpdateClient {
public:
    virtual ~ReaderUpdateClient() = default;

    /// Fetches and parses the release manifest anew: FormatErrors for its content, other errors
    /// (network, status, refused origins and redirects) for everything else.
    virtual QCoro::Task<ReaderReleaseManifest> check() = 0;

    /// Downloads the release's installer, verifies its size, SHA-256 and signature, asks callbacks.confirm
    /// and starts it; completes with the started installer's file. ReaderInstallerVerificationException
    /// when the release's data or a check of the installer fails, ReaderUpdateCancelled when token is
    /// cancelled or the confirmation declined, the StateError "A Reader update is already active." while
    /// another installation runs on this client; other failures (origin, redirects, status, network,
    /// launch) pass on. No installer file is left after a failure.
    virtual QCoro::Task<QString> downloadAndLaunch(ReaderReleaseManifest release, CancellationToken token,
                                                   ReaderUpdateCallbacks callbacks) = 0;

    virtual ReaderBinaryUpdateDelivery binaryUpdateDelivery() const = 0;
};

} // namespace lunveris
