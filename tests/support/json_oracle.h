#pragma once

#include "platform/json_reader.h"
#include "platform/json_value.h"

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstdint>

namespace lunveris::test {

/// How the project's reading of a text compares with nlohmann::json's, an independent parser.
enum class JsonOracleVerdict {
    Same,      ///< both accept it and read the same tree: kinds, values and member order
    Different, ///< both accept it and read different trees
    Outside,   ///< either refuses it, or it holds an integer beyond int64, which the two keep differently
};

namespace detail {

// Integers within int64 are integers in both, decimals doubles in both (bit for bit, so -0.0 stays
// apart from 0.0); integers beyond int64 are outside, as nlohmann keeps them as unsigned or double.
inline JsonOracleVerdict matchJsonTrees(const JsonValue &ours, const nlohmann::ordered_json &theirs)
{
    using Match = JsonOracleVerdict;
    switch (ours.type()) {
    case JsonValue::Type::Null:
        return theirs.is_null() ? Match::Same : Match::Different;
    case JsonValue::Type::Bool:
        return theirs.is_boolean() && theirs.get<bool>() == ours.toBool() ? Match::Same : Match::Different;
    case JsonValue::Type::Integer:
        // nlohmann keeps a token without a minus sign as unsigned.
        if (theirs.is_number_unsigned()) {
            return ours.toInteger() >= 0 && theirs.get<std::uint64_t>() == std::uint64_t(ours.toInteger())
                       ? Match::Same
                       : Match::Different;
        }
        return theirs.is_number_integer() && theirs.get<std::int64_t>() == ours.toInteger()
                   ? Match::Same
                   : Match::Different;
    case JsonValue::Type::OutOfRangeInteger:
        return Match::Outside;
    case JsonValue::Type::Decimal:
        return theirs.is_number_float() && std::bit_cast<std::uint64_t>(theirs.get<double>()) ==
                                               std::bit_cast<std::uint64_t>(ours.toDouble())
                   ? Match::Same
                   : Match::Different;
    case JsonValue::Type::String:
        return theirs.is_string() &&
                       QString::fromStdString(theirs.get_ref<const std::string &>()) == ours.toString()
                   ? Match::Same
                   : Match::Different;
    case JsonValue::Type::Array: {
        const JsonArray &items = ours.toArray();
        if (!theirs.is_array() || theirs.size() != size_t(items.size())) {
            return Match::Different;
        }
        Match result = Match::Same;
        for (qsizetype index = 0; index < items.size(); ++index) {
            const Match item = matchJsonTrees(items.at(index), theirs[size_t(index)]);
            if (item == Match::Different) {
                return item;
            }
            if (item == Match::Outside) {
                result = item;
            }
        }
        return result;
    }
    case JsonValue::Type::Object: {
        const JsonObject &members = ours.toObject();
        if (!theirs.is_object() || theirs.size() != size_t(members.size())) {
            return Match::Different;
        }
        Match result = Match::Same;
        auto their = theirs.items().begin();
        for (const JsonMember &member : members) {
            if (QString::fromStdString(their.key()) != member.key) {
                return Match::Different;
            }
            const Match value = matchJsonTrees(member.value, their.value());
            if (value == Match::Different) {
                return value;
            }
            if (value == Match::Outside) {
                result = value;
            }
            ++their;
        }
        return result;
    }
    }
    return Match::Different;
}

} // namespace detail

/// Reads text with parseJson and with nlohmann::ordered_json (which keeps member order and, like ours,
/// keeps a repeated key's first position with its last value) and compares the trees. Texts that only
/// one accepts are outside: nlohmann refuses lone surrogates, which ours keeps, and skips a byte-order
/// mark, which ours refuses. nlohmann is asked only about what ours accepts, so within our nesting limit.
inline JsonOracleVerdict compareWithNlohmann(QByteArrayView text)
{
    JsonValue ours;
    try {
        ours = parseJson(text);
    } catch (const JsonParseError &) {
        return JsonOracleVerdict::Outside;
    }
    const auto theirs = nlohmann::ordered_json::parse(text.data(), text.data() + text.size(), nullptr, false);
    if (theirs.is_discarded()) {
        return JsonOracleVerdict::Outside;
    }
    return detail::matchJsonTrees(ours, theirs);
}

} // namespace lunveris::test
