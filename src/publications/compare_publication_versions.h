#pragma once

#include <QStringView>

namespace lunveris {

/// Orders two publication versions: negative when left is older, zero when they are equal, positive
/// when left is newer.
///
/// A version is read as its runs of ASCII digits and runs of ASCII letters; every other character only
/// separates them. Runs are compared position by position, a shorter list supplying "0": two digit
/// runs that fit in a signed 64-bit integer by value, anything else as lower-cased text. So "1.10" is
/// newer than "1.9", "1.0" equals "1", and "1.0-beta" is newer than both "1.0" and "1.0.1", since a
/// letter run sorts above digits as text.
int comparePublicationVersions(QStringView left, QStringView right);

} // namespace lunveris
