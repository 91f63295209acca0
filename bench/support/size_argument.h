#pragma once

#include <QtGlobal>

namespace lunveris::bench {

/// The work size a benchmark was given as its command-line argument at position (1 for the first), or
/// fallback, today's size, when it was given fewer. A value that is not a whole number from 1 to maximum
/// ends the run with a message naming the argument and its unit (works, megabytes...), so that a typo
/// never measures a size nobody asked for. argv is read after the application object, if any, has taken
/// Qt's own options out of it.
qint64 sizeArgument(int argc, char **argv, int position, const char *unit, qint64 fallback,
                    qint64 maximum = 1'000'000);

} // namespace lunveris::bench
