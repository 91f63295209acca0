#pragma once

#include <QCoroTask>

namespace lunveris {

class ReaderReleaseManifest;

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

    virtual ReaderBinaryUpdateDelivery binaryUpdateDelivery() const = 0;
};

} // namespace lunveris
