#pragma once

#include "platform/errors.h"
#include "platform/json_value.h"

#include <QByteArrayView>
#include <QList>

namespace lunveris {

/// The first violation in a JSON text: a fixed message and the byte offset at which it was found.
class JsonParseError : public FormatError {
public:
    JsonParseError(QString message, qsizetype offset) : FormatError(std::move(message)), _offset(offset) {}

    /// Bytes from the start of the text to the offending byte (the text's length when it ended early;
    /// the first byte of the sequence for invalid UTF-8).
    qsizetype offset() const noexcept { return _offset; }

private:
    qsizetype _offset;
};

/// The deepest nesting of arrays and objects that parseJson accepts.
inline constexpr int jsonMaximumDepth = 256;

/// Parses one JSON value of any kind from strict UTF-8 (RFC 8259): no byte-order mark, white space
/// only around tokens, nothing after the value. Throws JsonParseError at the first violation.
JsonValue parseJson(QByteArrayView utf8);

/// The string decoders of the reader, with the same values, errors and offsets: the byte-wise steps,
/// which decide every doubt, and the block-wise transcoder that hands them each block it cannot vouch
/// for. parseJson takes the transcoder where the processor runs it.
enum class JsonStringDecoder : quint8 {
    Bytewise,
    Sse41, ///< sixteen bytes at a time (SSSE3 and SSE 4.1)
};

/// The decoders this processor runs, Bytewise first.
QList<JsonStringDecoder> availableJsonStringDecoders();

/// parseJson with a given decoder, one of availableJsonStringDecoders(); for comparing them.
JsonValue parseJsonWithDecoder(QByteArrayView utf8, JsonStringDecoder decoder);

} // namespace lunveris
