#pragma once

#include <QString>

namespace lunveris {

/// What a successful sign-in gives: the access token, trimmed.
struct ReaderLoginResult {
    QString accessToken;
};

} // namespace lunveris
