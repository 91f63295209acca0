#pragma once

namespace lunveris {

/// Where the account stands, as the account control shows it.
enum class ReaderAccountStatus {
    signedOut,            ///< no account
    restoring,            ///< validating the stored session
    signingIn,            ///< a sign-in runs
    signingOut,           ///< a sign-out runs
    signedIn,             ///< with an access token and a profile
    authenticationFailed, ///< the last sign-in was refused (wrong credentials)
    sessionInvalid,       ///< the server no longer accepts the session's token
    accountUnavailable,   ///< the account could not be reached, or it is closed
};

} // namespace lunveris
