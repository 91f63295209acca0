/*
 * Tests JsonValue, a tagged value holding null, bool, integer, decimal, string, array or object,
 * and JsonObject, an ordered list of key and value members. Constructors must pick the kind from
 * the C++ argument type. Typed accessors throw StateError with fixed messages on the wrong kind.
 * Unsigned integers above the qint64 range keep their exact decimal token. Equality tells kinds,
 * signs and member order apart. Object insert, remove, lookup and copy behaviour is repeated over
 * several member counts.
 */
#include "platform/json_value.h"

#include "platform/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace lunveris {
namespace {

TEST(JsonValueTest, DefaultIsNull)
{
    EXPECT_TRUE(JsonValue().isNull());
    // nullptr gives the same null as the default constructor.
    EXPECT_TRUE(JsonValue(nullptr).isNull());
}

TEST(JsonValueTest, ConstructorsPickTheKind)
{
    EXPECT_EQ(JsonValue(true).type(), JsonValue::Type::Bool);
    EXPECT_EQ(JsonValue(7).type(), JsonValue::Type::Integer);
    EXPECT_EQ(JsonValue(qint64(7)).type(), JsonValue::Type::Integer);
    // Unsigned int also counts as Integer, not Decimal.
    EXPECT_EQ(JsonValue(7u).type(), JsonValue::Type::Integer);
    EXPECT_EQ(JsonValue(7.0).type(), JsonValue::Type::Decimal);
    EXPECT_EQ(JsonValue(7.0f).type(), JsonValue::Type::Decimal);
    // A narrow literal must become a String; a const char pointer would otherwise convert
    // implicitly to bool.
    EXPECT_EQ(JsonValue("text").type(), JsonValue::Type::String);
    EXPECT_EQ(JsonValue(u"text").type(), JsonValue::Type::String);
    EXPECT_EQ(JsonValue(QStringView(u"text")).type(), JsonValue::Type::String);
    EXPECT_EQ(JsonValue(QLatin1StringView("text")).type(), JsonValue::Type::String);
    EXPECT_EQ(JsonValue(JsonArray{}).type(), JsonValue::Type::Array);
    EXPECT_EQ(JsonValue(JsonObject{}).type(), JsonValue::Type::Object);
}

TEST(JsonValueTest, StringLiteralsAreTextNotBooleans)
{
    // The bytes C3 A9 are the UTF-8 encoding of é, so the narrow literal is read as UTF-8, not
    // Latin-1.
    EXPECT_EQ(JsonValue("h\xC3\xA9").toString(), QStringLiteral("hé"));
    EXPECT_EQ(JsonValue(u"h\u00e9").toString(), QStringLiteral("hé"));
}

TEST(JsonValueTest, UnsignedBeyondInt64IsOutOfRange)
{
    const JsonValue largest = JsonValue(std::numeric_limits<quint64>::max());
    ASSERT_TRUE(largest.isOutOfRangeInteger());
    EXPECT_EQ(largest.integerToken(), "18446744073709551615");
    EXPECT_EQ(largest.toDouble(), 18446744073709551615.0);
    // The qint64 maximum passed as quint64 still fits and stays a plain integer, marking the
    // boundary.
    EXPECT_TRUE(JsonValue(quint64(std::numeric_limits<qint64>::max())).isInteger());
}

TEST(JsonValueTest, NumbersConvertToDouble)
{
    EXPECT_EQ(JsonValue(3).toDouble(), 3.0);
    EXPECT_EQ(JsonValue(2.5).toDouble(), 2.5);
    EXPECT_TRUE(JsonValue(3).isNumber());
    EXPECT_TRUE(JsonValue(2.5).isNumber());
    EXPECT_FALSE(JsonValue("3").isNumber());
    // isNumber accepts both numeric kinds, but isInteger only the Integer kind.
    EXPECT_FALSE(JsonValue(2.5).isInteger());
}

// access calls one accessor on the value; message is the exact text the thrown StateError must
// carry.
struct WrongTypeCase {
    const char *name;
    std::function<void(const JsonValue &)> access;
    QString message;
};

class JsonValueWrongTypeTest : public testing::TestWithParam<WrongTypeCase> {};

TEST_P(JsonValueWrongTypeTest, ThrowsStateError)
{
    // A string value is the wrong kind for every accessor in the table below.
    const JsonValue value("x");
    try {
        GetParam().access(value);
        // Reached only when access returns normally; an exception of another type escapes the
        // catch and fails the test.
        FAIL() << "no exception";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accessors, JsonValueWrongTypeTest,
    testing::Values(WrongTypeCase{"Bool", [](const JsonValue &v) { v.toBool(); },
                                  QStringLiteral("The JSON value is not a boolean.")},
                    WrongTypeCase{"Integer", [](const JsonValue &v) { v.toInteger(); },
                                  QStringLiteral("The JSON value is not an integer.")},
                    WrongTypeCase{"Double", [](const JsonValue &v) { v.toDouble(); },
                                  QStringLiteral("The JSON value is not a number.")},
                    WrongTypeCase{"Token", [](const JsonValue &v) { v.integerToken(); },
                                  QStringLiteral("The JSON value is not an out-of-range integer.")},
                    WrongTypeCase{"Array", [](const JsonValue &v) { v.toArray(); },
                                  QStringLiteral("The JSON value is not an array.")},
                    WrongTypeCase{"Object", [](const JsonValue &v) { v.toObject(); },
                                  QStringLiteral("The JSON value is not an object.")}),
    [](const testing::TestParamInfo<WrongTypeCase> &info) { return std::string(info.param.name); });

TEST(JsonValueTest, StringAccessorRefusesAnInteger)
{
    // Kept outside the table because that table always uses a string value, which toString would
    // accept.
    EXPECT_THROW(JsonValue(1).toString(), StateError);
}

// An integer must never equal the decimal of the same value: formats tell 1 from 1.0.
TEST(JsonValueTest, EqualityTellsKindsApart)
{
    EXPECT_FALSE(JsonValue(1) == JsonValue(1.0));
    // Plain double comparison treats 0.0 and -0.0 as equal, so JsonValue equality must distinguish
    // the sign.
    EXPECT_FALSE(JsonValue(0.0) == JsonValue(-0.0));
    EXPECT_TRUE(JsonValue(0.1) == JsonValue(0.1));
    // Zero against false and the empty string against null differ by kind, not by any notion of
    // falsiness.
    EXPECT_FALSE(JsonValue(0) == JsonValue(false));
    EXPECT_FALSE(JsonValue("") == JsonValue());
    EXPECT_TRUE(JsonValue(JsonArray{1, "a"}) == JsonValue(JsonArray{1, "a"}));
    // Arrays compare element by element in order, so the same elements reordered are unequal.
    EXPECT_FALSE(JsonValue(JsonArray{1, "a"}) == JsonValue(JsonArray{"a", 1}));
}

TEST(JsonValueTest, EqualityOfObjectsIncludesOrder)
{
    const JsonObject ab{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    const JsonObject ba{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}};
    EXPECT_TRUE(ab == JsonObject({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    // Objects with the same members in another order are unequal.
    EXPECT_FALSE(ab == ba);
}

TEST(JsonObjectTest, InsertAppendsOrOverwritesInPlace)
{
    JsonObject object;
    object.insert(QStringLiteral("b"), 1);
    object.insert(QStringLiteral("a"), 2);
    // Reinserting an existing key replaces its value in its original slot, position 0, so size
    // stays 2.
    object.insert(QStringLiteral("b"), "again");
    ASSERT_EQ(object.size(), 2);
    EXPECT_EQ(object.at(0).key, QStringLiteral("b"));
    EXPECT_EQ(object.at(0).value.toString(), QStringLiteral("again"));
    EXPECT_EQ(object.at(1).key, QStringLiteral("a"));
}

TEST(JsonObjectTest, InitializerListRepeatedKeyKeepsFirstPosition)
{
    // A repeated key keeps the first key's position but takes the later value: x stays at 0 and
    // holds 3.
    const JsonObject object{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}, {QStringLiteral("x"), 3}};
    ASSERT_EQ(object.size(), 2);
    EXPECT_EQ(object.at(0).key, QStringLiteral("x"));
    EXPECT_EQ(object.at(0).value.toInteger(), 3);
}

TEST(JsonObjectTest, IteratesInDocumentOrder)
{
    const JsonObject object{{QStringLiteral("c"), 1}, {QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}};
    QStringList keys;
    for (const JsonMember &member : object) {
        keys.append(member.key);
    }
    EXPECT_EQ(keys, QStringList({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(JsonObjectTest, AtRefusesAPositionOutside)
{
    const JsonObject object{{QStringLiteral("a"), 1}};
    // Both a position past the end and a negative one throw instead of reading outside the list.
    EXPECT_THROW(object.at(1), StateError);
    EXPECT_THROW(object.at(-1), StateError);
}

// Small objects are scanned, large ones hashed: both must answer every kind of key view alike.
class JsonObjectLookupTest : public testing::TestWithParam<int> {
protected:
    // Builds GetParam() members key0 to keyN-1 with value equal to their index, then the accented
    // key last. For 9, the object has 10 members and key8 sits at index 8.
    JsonObject makeObject() const
    {
        JsonObject object;
        for (int i = 0; i < GetParam(); ++i) {
            object.insert(QStringLiteral("key%1").arg(i), i);
        }
        object.insert(QStringLiteral("h\u00e9"), "accented");
        return object;
    }
};

TEST_P(JsonObjectLookupTest, FindsByEveryStringKind)
{
    const JsonObject object = makeObject();
    const int last = GetParam() - 1;
    const QString lastKey = QStringLiteral("key%1").arg(last);
    ASSERT_NE(object.value(lastKey), nullptr);
    EXPECT_EQ(object.value(lastKey)->toInteger(), last);
    EXPECT_EQ(object.indexOf(QStringView(lastKey)), last);
    // The same key given as UTF-8 bytes or as a Latin-1 view must find the same member.
    EXPECT_EQ(object.indexOf(lastKey.toUtf8()), last);
    EXPECT_EQ(object.indexOf(QLatin1StringView(lastKey.toLatin1())), last);
    // The accented key is found from UTF-8 bytes, a UTF-16 literal and the single Latin-1 byte E9.
    EXPECT_EQ(object.value("h\xC3\xA9")->toString(), QStringLiteral("accented"));
    EXPECT_EQ(object.value(u"h\u00e9")->toString(), QStringLiteral("accented"));
    EXPECT_EQ(object.value(QLatin1StringView("h\xE9"))->toString(), QStringLiteral("accented"));
    EXPECT_TRUE(object.contains(u"key0"));
    // Lookup matches whole keys exactly: no prefix or case-insensitive matches.
    EXPECT_FALSE(object.contains(u"key"));
    EXPECT_FALSE(object.contains("KEY0"));
    EXPECT_EQ(object.value(u"missing"), nullptr);
    EXPECT_EQ(object.indexOf("missing"), -1);
}

TEST_P(JsonObjectLookupTest, RemoveKeepsOrderAndLookups)
{
    JsonObject object = makeObject();
    const qsizetype size = object.size();
    // remove reports true only when a member was present, so the second call returns false.
    EXPECT_TRUE(object.remove(u"key0"));
    EXPECT_FALSE(object.remove(u"key0"));
    ASSERT_EQ(object.size(), size - 1);
    EXPECT_FALSE(object.contains(u"key0"));
    // After removal the later members move down one place, and every lookup must report the new
    // positions.
    for (qsizetype i = 0; i < object.size(); ++i) {
        EXPECT_EQ(object.indexOf(object.at(i).key), i);
    }
    object.insert(QStringLiteral("key0"), "back");
    // A key inserted again after removal goes to the end, not back to its old slot.
    EXPECT_EQ(object.indexOf(u"key0"), object.size() - 1);
}

// A copy shares its data until written; writing one must leave the other as it was.
TEST_P(JsonObjectLookupTest, CopiesAreIndependent)
{
    const JsonObject original = makeObject();
    JsonObject copy = original;
    // Both an overwrite of an existing key and an append of a new one must detach the copy.
    copy.insert(QStringLiteral("key0"), "changed");
    copy.insert(QStringLiteral("new"), 1);
    EXPECT_EQ(original.value(u"key0")->toInteger(), 0);
    EXPECT_FALSE(original.contains(u"new"));
    EXPECT_EQ(copy.value(u"key0")->toString(), QStringLiteral("changed"));
}

// Test names become Members1, Members7 and so on, from the lambda below.
INSTANTIATE_TEST_SUITE_P(Sizes, JsonObjectLookupTest, testing::Values(1, 7, 8, 9, 50),
                         [](const testing::TestParamInfo<int> &info) {
                             return "Members" + std::to_string(info.param);
                         });

} // namespace
} // namespace lunveris
