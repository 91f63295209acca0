#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace lunveris {

/// Whether a and b hold the same bytes, taking time that depends only on their length, for secrets and
/// digests an attacker may probe. Different lengths are unequal (the length itself is not hidden).
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

/// constantTimeEquals over UTF-16 code units, for digests and tokens held as text.
bool constantTimeEquals(QStringView a, QStringView b);

} // namespace lunveris
