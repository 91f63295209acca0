#pragma once

#include <QByteArray>

namespace lunveris {

/// Reserves capacity bytes in bytes and asks the system to back them with large pages where it offers
/// them: a buffer of hundreds of megabytes filled in small pages costs a page fault every four kilobytes,
/// which dominates the filling on some machines. Only advice: the reservation stands either way.
void reserveWithLargePages(QByteArray &bytes, qsizetype capacity);

} // namespace lunveris
