#pragma once

namespace lunveris {

/// What went wrong last with the account.
enum class ReaderAccountIssue {
    none,
    invalidCredentials, ///< the server refused the e-mail address and password
    sessionInvalid,     ///< the server refused the access token
    accountClosed,      ///< the server answered 423 "account_closed"
    networkUnavailable, ///< the server could not be reached or answered otherwise
};

} // namespace lunveris
