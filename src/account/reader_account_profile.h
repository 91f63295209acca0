#pragma once

#include <QString>

#include <optional>

namespace lunveris {

/// The signed-in account as the account API describes it.
struct ReaderAccountProfile {
    /// "user_email", trimmed.
    QString email;
    /// "first_name", trimmed; none unless the server sent a text that is not blank.
    std::optional<QString> firstName;
    /// "role", trimmed.
    QString role;
    /// True only when the server sent the JSON value true.
    bool emailVerified = false;

    friend bool operator==(const ReaderAccountProfile &, const ReaderAccountProfile &) = default;
};

} // namespace lunveris
