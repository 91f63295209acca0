// Whatever parses must survive a round trip: written and parsed again it is the same value, and
// writing that value again gives the same bytes. Any other outcome aborts, so libFuzzer keeps the input.

#include "platform/json_reader.h"
#include "platform/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failRoundTrip(const char *what, const QByteArray &written)
{
    std::fprintf(stderr, "JSON round trip failed: %s\nwritten: %.*s\n", what, int(written.size()),
                 written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace lunveris;
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    JsonValue first;
    try {
        first = parseJson(text);
    } catch (const JsonParseError &) {
        return 0;
    }
    // A parsed value never holds a non-finite number, so writing must succeed.
    const QByteArray written = writeJson(first);
    JsonValue second;
    try {
        second = parseJson(written);
    } catch (const JsonParseError &error) {
        failRoundTrip(error.what(), written);
    }
    if (!(second == first)) {
        failRoundTrip("the value read back differs", written);
    }
    if (writeJson(second) != written) {
        failRoundTrip("writing again gives other bytes", written);
    }
    return 0;
}
