#pragma once

#include "platform/utc_instant.h"

#include <QStringView>

#include <optional>

namespace lunveris {

/// The "exp" instant of an access token read as a JSON Web Token, whose signature is not checked: the
/// token only says when the reader stops trusting its offline snapshot, never who the user is.
///
/// The token must have three "."-separated parts; the second, URL-safe Base64 with or without its
/// padding, must hold a strict UTF-8 JSON object whose "exp" is a finite number above 0 (seconds since
/// the epoch, taken to the nearest millisecond). Nothing when any of that fails or the instant lies
/// beyond the ECMAScript date range of 8.64e15 ms.
std::optional<UtcInstant> readerJwtExpiry(QStringView accessToken);

} // namespace lunveris
