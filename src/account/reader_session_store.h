#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lunveris {

/// Where the signed-in account's access token outlives the run. Callers trim what they read and treat
/// an empty text as no token.
class ReaderSessionStore {
public:
    virtual ~ReaderSessionStore() = default;

    /// The stored text, or nothing.
    virtual QCoro::Task<std::optional<QString>> readAccessToken() = 0;
    /// Stores accessToken as given, replacing the previous one.
    virtual QCoro::Task<void> writeAccessToken(QString accessToken) = 0;
    /// Removes the token; removing a missing one succeeds.
    virtual QCoro::Task<void> deleteAccessToken() = 0;
};

} // namespace lunveris
