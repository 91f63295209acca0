/*
 * Reads one bounded, positive whole-number argument and ends the process with status 2 when it is
 * malformed.
 */
#include "support/size_argument.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lunveris::bench {

qint64 sizeArgument(int argc, char **argv, int position, const char *unit, qint64 fallback, qint64 maximum)
{
    // A missing argument returns fallback, which is not checked against maximum.
    if (position >= argc) {
        return fallback;
    }
    const char *text = argv[position];
    const char *end = text + std::strlen(text);
    long long value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    // stop != end rejects trailing text such as "10MB"; an empty argument or an out-of-range
    // number sets error.
    if (error != std::errc() || stop != end || value < 1 || value > maximum) {
        std::fprintf(stderr,
                     "argument %d, the number of %s, must be a whole number from 1 to %lld, not \"%s\"\n",
                     position, unit, static_cast<long long>(maximum), text);
        std::exit(2);
    }
    return value;
}

} // namespace lunveris::bench
