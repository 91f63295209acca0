#pragma once

#include "updates/reader_update_client.h"

#include <QString>

#include <optional>

namespace lunveris {

class ReaderReleaseManifest;

/// Where the update card stands, in the order of a check and an installation.
enum class ReaderUpdateStage {
    idle,        ///< nothing checked yet
    checking,    ///< the release manifest is being fetched
    current,     ///< the installed build is the latest
    available,   ///< a newer release is known
    downloading, ///< the installer is being downloaded
    cancelled,   ///< the installation was cancelled or declined
    verified,    ///< the installer passed its checks; the confirmation is open
    launching,   ///< the installer is being started
    failed,      ///< the check or the installation failed
};

/// What the update card shows for a stage: its rules as plain functions, so they are tested as tables.
namespace readerUpdateCard {

/// available when a release handed in is newer than the installed build, else idle.
ReaderUpdateStage startStage(const std::optional<ReaderReleaseManifest> &release);

/// The status text's resource id, or nothing for idle. A failure says which part failed: the installer's
/// checks, else the installation, else the check for updates.
std::optional<QString> statusTextId(ReaderUpdateStage stage, bool updateFailed,
                                    bool installerVerificationFailed);

/// Whether "check for updates" may be pressed: not while a check or an installation runs.
bool checkEnabled(ReaderUpdateStage stage);
/// Whether the install button is there: a newer release is known and the client installs it itself.
bool showsInstall(ReaderUpdateStage stage, ReaderBinaryUpdateDelivery delivery);
/// Whether the cancel button is there: only while downloading.
bool showsCancel(ReaderUpdateStage stage);
/// Whether an installation runs, during which the card's dialog may not close.
bool isInstalling(ReaderUpdateStage stage);
/// A progress fraction clamped to 0..1 (NaN counts as 0).
double clampedProgress(double fraction);

} // namespace readerUpdateCard

} // namespace lunveris
