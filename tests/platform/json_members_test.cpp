/*
 * Checks the json member getters and helpers on objects parsed from short texts. Each table row
 * runs one getter through failureOf, which turns a thrown FormatError into its message. A row's
 * expected string is therefore either the getter's result rendered as text or the exact failure
 * message. Separate tests cover exact member sets, parseObject's single failure message and the
 * yes-or-no predicates.
 */
#include "platform/json_members.h"

#include "platform/errors.h"
#include "platform/json_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Messages built from this put the member name between the two parts, so a failure on "m" reads
// "Expected m here.".
constexpr json::MemberMessage named{"Expected "_L1, " here."_L1};

// The marker comes back only when read finishes without a FormatError; any other exception type
// passes on to the test.
QString failureOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const FormatError &error) {
        return error.message();
    }
    return u"(no failure)"_s;
}

JsonObject object(const char *text)
{
    // Parses with the plain reader, so a malformed test text fails inside parseJson before the
    // getter under test is reached.
    return parseJson(QByteArrayView(text)).toObject();
}

// One row per getter and kind of member: what the getter makes of it, or the message it fails with.
struct GetterCase {
    const char *name;
    const char *document; // the member is "m"
    // Wraps one getter and renders its result as a QString, so every row compares values of the
    // same type.
    std::function<QString(const JsonObject &)> read;
    QString expected;
};

// These two render an empty optional as "(nothing)", keeping it apart from an empty string or a
// zero.
QString text(const std::optional<QString> &value)
{
    return value ? *value : u"(nothing)"_s;
}

QString number(std::optional<qint64> value)
{
    return value ? QString::number(*value) : u"(nothing)"_s;
}

const auto requiredText = [](const JsonObject &o) { return json::requiredText(o, "m"_L1, named); };
const auto optionalText = [](const JsonObject &o) { return text(json::optionalText(o, "m"_L1, named)); };
const auto optionalString = [](const JsonObject &o) { return text(json::optionalString(o, "m"_L1, named)); };
// requiredInteger takes a whole message rather than a MemberMessage, so its failures read "Fixed
// message." with no member name.
const auto requiredInteger = [](const JsonObject &o) {
    return QString::number(json::requiredInteger(o, "m"_L1, u"Fixed message."_s));
};
const auto optionalInteger = [](const JsonObject &o) {
    return number(json::optionalInteger(o, "m"_L1, named));
};
const auto optionalArray = [](const JsonObject &o) {
    return QString::number(json::optionalArray(o, "m"_L1, named).size());
};

class JsonMembersGetterTest : public testing::TestWithParam<GetterCase> {};

TEST_P(JsonMembersGetterTest, ReadsOrFailsWithTheGivenMessage)
{
    const GetterCase &row = GetParam();
    const JsonObject document = object(row.document);
    QString result;
    const QString failure = failureOf([&] { result = row.read(document); });
    // When read threw, failure holds its message and result is ignored; otherwise the returned
    // text is what gets compared.
    EXPECT_EQ(failure == u"(no failure)"_s ? result : failure, row.expected);
}

// Required text is kept untrimmed but refused when it is only white space, including U+00A0 and
// U+FEFF. Optional text treats absent and null as nothing yet refuses "", while optional string
// accepts "". Integers must have no point or exponent and must fit 64 bits, and -9007199254740993,
// which a double cannot hold, comes back exact. A missing optional array reads as empty.
INSTANTIATE_TEST_SUITE_P(
    Getters, JsonMembersGetterTest,
    testing::Values(
        GetterCase{"TextTakenUntrimmed", R"({"m": " a "})", requiredText, u" a "_s},
        GetterCase{"BlankTextNamesTheMember", R"({"m": " \u00a0\ufeff"})", requiredText,
                   u"Expected m here."_s},
        GetterCase{"MissingText", R"({})", requiredText, u"Expected m here."_s},
        GetterCase{"NumberIsNoText", R"({"m": 1})", requiredText, u"Expected m here."_s},
        GetterCase{"OptionalTextMissing", R"({})", optionalText, u"(nothing)"_s},
        GetterCase{"OptionalTextNull", R"({"m": null})", optionalText, u"(nothing)"_s},
        GetterCase{"OptionalTextEmpty", R"({"m": ""})", optionalText, u"Expected m here."_s},
        GetterCase{"OptionalStringEmpty", R"({"m": ""})", optionalString, u""_s},
        GetterCase{"OptionalStringNumber", R"({"m": 2})", optionalString, u"Expected m here."_s},
        GetterCase{"Integer", R"({"m": -9007199254740993})", requiredInteger, u"-9007199254740993"_s},
        GetterCase{"DecimalIsNoInteger", R"({"m": 2.0})", requiredInteger, u"Fixed message."_s},
        GetterCase{"ExponentIsNoInteger", R"({"m": 2e0})", requiredInteger, u"Fixed message."_s},
        GetterCase{"TooLongIsNoInteger", R"({"m": 99999999999999999999})", requiredInteger,
                   u"Fixed message."_s},
        GetterCase{"OptionalIntegerNull", R"({"m": null})", optionalInteger, u"(nothing)"_s},
        GetterCase{"OptionalIntegerText", R"({"m": "1"})", optionalInteger, u"Expected m here."_s},
        GetterCase{"OptionalArrayMissing", R"({})", optionalArray, u"0"_s},
        GetterCase{"OptionalArrayObject", R"({"m": {}})", optionalArray, u"Expected m here."_s}),
    [](const testing::TestParamInfo<GetterCase> &info) { return std::string(info.param.name); });

TEST(JsonMembersTest, ExactMembersIgnoreOrderButNotExtrasOrGaps)
{
    // Member order does not matter, but one extra member or one missing member makes the answer
    // false.
    EXPECT_TRUE(json::hasExactMembers(object(R"({"b": 1, "a": 2})"), {"a"_L1, "b"_L1}));
    EXPECT_FALSE(json::hasExactMembers(object(R"({"a": 1, "b": 2, "c": 3})"), {"a"_L1, "b"_L1}));
    EXPECT_FALSE(json::hasExactMembers(object(R"({"a": 1, "c": 3})"), {"a"_L1, "b"_L1}));
    // requireExactMembers fails with the given message exactly as passed, naming no member.
    EXPECT_EQ(failureOf([] { json::requireExactMembers(object(R"({"a": 1})"), {"b"_L1}, u"Unexpected."_s); }),
              u"Unexpected."_s);
}

TEST(JsonMembersTest, ParseObjectFailsWithTheOneMessage)
{
    // An array, an unclosed object, a leading byte-order mark and an invalid UTF-8 byte in a
    // string all end in the caller's message rather than the reader's own.
    for (const char *text : {"[]", "{", "\xEF\xBB\xBF{}", "{\"a\": \"\xFF\"}"}) {
        EXPECT_EQ(failureOf([text] { json::parseObject(QByteArrayView(text), u"Invalid document."_s); }),
                  u"Invalid document."_s)
            << text;
    }
    // On success parseObject returns the object itself, here holding its single member.
    EXPECT_EQ(json::parseObject("{\"a\": 1}", u"Invalid document."_s).size(), 1);
}

TEST(JsonMembersTest, PredicatesAnswerFalseForAnotherKind)
{
    const JsonObject document = object(R"({"s": "1", "i": 1, "t": true, "f": false, "n": null})");
    EXPECT_TRUE(json::isString(document, "s"_L1, u"1"));
    EXPECT_FALSE(json::isString(document, "i"_L1, u"1"));
    EXPECT_TRUE(json::isInteger(document, "i"_L1, 1));
    EXPECT_FALSE(json::isInteger(document, "s"_L1, 1));
    EXPECT_TRUE(json::isTrue(document, "t"_L1));
    EXPECT_FALSE(json::isTrue(document, "f"_L1));
    EXPECT_FALSE(json::isTrue(document, "s"_L1));
    // A member whose value is null counts as absent, as does a missing one, while false does not.
    EXPECT_TRUE(json::isAbsent(document, "n"_L1));
    EXPECT_TRUE(json::isAbsent(document, "x"_L1));
    EXPECT_FALSE(json::isAbsent(document, "f"_L1));
}

} // namespace
} // namespace lunveris
