// Whatever parses must survive a round trip: written and parsed again it is the same value, and
// writing that value again gives the same bytes. Every string decoder of the processor must give the
// same value, or the same error at the same offset. Where nlohmann::json, an independent parser, also
// accepts the text, it must read the same tree. Any other outcome aborts, so libFuzzer keeps the input.

#include "platform/json_reader.h"
#include "platform/json_writer.h"

#include "support/json_oracle.h"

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

// The outcome of one parse: the value, or the error's message and offset.
struct Outcome {
    lunveris::JsonValue value;
    QString error;
    qsizetype offset = -1;

    bool operator==(const Outcome &other) const
    {
        return value == other.value && error == other.error && offset == other.offset;
    }
};

Outcome parseWith(QByteArrayView text, lunveris::JsonStringDecoder decoder)
{
    try {
        return {lunveris::parseJsonWithDecoder(text, decoder), {}, -1};
    } catch (const lunveris::JsonParseError &error) {
        return {{}, error.message(), error.offset()};
    }
}

void checkDecodersAgree(QByteArrayView text)
{
    const QList<lunveris::JsonStringDecoder> decoders = lunveris::availableJsonStringDecoders();
    const Outcome expected = parseWith(text, decoders.first());
    for (qsizetype i = 1; i < decoders.size(); ++i) {
        if (!(parseWith(text, decoders[i]) == expected)) {
            std::fprintf(stderr, "JSON string decoder %d disagrees with the byte-wise one\n",
                         int(decoders[i]));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace lunveris;
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDecodersAgree(text);
    if (test::compareWithNlohmann(text) == test::JsonOracleVerdict::Different) {
        std::fprintf(stderr, "nlohmann::json reads another tree\n");
        std::abort();
    }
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
