#pragma once

namespace lunveris {

/// Whether the entitled work ids of the signed-in account are known.
enum class ReaderWorkLibraryStatus {
    idle,        ///< not fetched since the account was signed in or reset
    loading,     ///< a refresh runs
    available,   ///< the ids are those of the last successful refresh (or of the offline snapshot)
    unavailable, ///< the last refresh failed; the ids before it stay
};

} // namespace lunveris
