#pragma once

#include "account/reader_offline_authorization_snapshot.h"

#include <QCoroTask>

#include <optional>

namespace lunveris {

/// Where the offline authorization snapshot outlives the run.
class ReaderOfflineAuthorizationStore {
public:
    virtual ~ReaderOfflineAuthorizationStore() = default;

    /// The stored snapshot, or nothing when none is stored or the stored one is not valid (it is left
    /// in place then); failures of the store itself pass on.
    virtual QCoro::Task<std::optional<ReaderOfflineAuthorizationSnapshot>> read() = 0;
    /// Stores snapshot, replacing the previous one.
    virtual QCoro::Task<void> write(ReaderOfflineAuthorizationSnapshot snapshot) = 0;
    /// Removes the snapshot; removing a missing one succeeds.
    virtual QCoro::Task<void> remove() = 0;
};

} // namespace lunveris
