#pragma once

namespace lunveris {

/// How a work or one of its language editions stands on this device, as the work card shows it. The
/// card and its rows switch on the declaration order.
enum class LunverisLibraryLanguageState {
    installed,           ///< readable here without the network
    availableToDownload, ///< offered by the vendor, not on this device
    updateAvailable,     ///< on this device, but the vendor offers a newer package
};

} // namespace lunveris
