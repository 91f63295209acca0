/*
 * Maps an update stage, the two failure flags and the client's delivery kind to what the update
 * card shows: the starting stage, the status text id, which buttons appear or are enabled, and a
 * progress fraction safe to display. Every function here is pure and keeps no state.
 */
#include "updates/reader_update_stage.h"

#include "updates/reader_release_manifest.h"

#include <algorithm>
#include <cmath>

namespace lunveris::readerUpdateCard {

ReaderUpdateStage startStage(const std::optional<ReaderReleaseManifest> &release)
{
    // With no release, or one that is not newer than the installed build, the card starts idle.
    return release && release->isNewerThan() ? ReaderUpdateStage::available : ReaderUpdateStage::idle;
}

std::optional<QString> statusTextId(ReaderUpdateStage stage, bool updateFailed,
                                    bool installerVerificationFailed)
{
    // Every enumerator returns inside the switch. The return after it is reached only for a value
    // outside the enum.
    switch (stage) {
    case ReaderUpdateStage::idle:
        return std::nullopt;
    case ReaderUpdateStage::checking:
        return QStringLiteral("reader.checking_for_updates");
    case ReaderUpdateStage::current:
        return QStringLiteral("reader.no_update_available");
    case ReaderUpdateStage::available:
        return QStringLiteral("reader.update_available");
    case ReaderUpdateStage::downloading:
        return QStringLiteral("reader.downloading_update");
    case ReaderUpdateStage::cancelled:
        return QStringLiteral("reader.download_cancelled");
    case ReaderUpdateStage::verified:
        return QStringLiteral("reader.update_verified");
    case ReaderUpdateStage::launching:
        return QStringLiteral("reader.launching_installer");
    case ReaderUpdateStage::failed:
        // The installer flag wins over updateFailed: both true gives
        // installer_verification_failed. Both false means the check for updates itself failed.
        return installerVerificationFailed ? QStringLiteral("reader.installer_verification_failed")
               : updateFailed              ? QStringLiteral("reader.update_failed")
                                           : QStringLiteral("reader.unable_check_updates");
    }
    return std::nullopt;
}

bool checkEnabled(ReaderUpdateStage stage)
{
    // Disabled in checking, downloading, verified and launching. Enabled in idle, current,
    // available, cancelled and failed.
    return stage != ReaderUpdateStage::checking && !isInstalling(stage);
}

bool showsInstall(ReaderUpdateStage stage, ReaderBinaryUpdateDelivery delivery)
{
    return stage == ReaderUpdateStage::available && delivery == ReaderBinaryUpdateDelivery::directInstaller;
}

bool showsCancel(ReaderUpdateStage stage)
{
    return stage == ReaderUpdateStage::downloading;
}

bool isInstalling(ReaderUpdateStage stage)
{
    return stage == ReaderUpdateStage::downloading || stage == ReaderUpdateStage::verified ||
           stage == ReaderUpdateStage::launching;
}

double clampedProgress(double fraction)
{
    // std::clamp would return NaN unchanged, hence the explicit test. For example, 1.3 gives 1 and
    // -0.2 gives 0.
    return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
}

} // namespace lunveris::readerUpdateCard
