/*
 * Checks that findTopLevelJsonMember returns the raw value text of the "version" member of the
 * outermost JSON object, and that findTopLevelJsonMembers yields every such value in document
 * order. A parameterised table pairs each input with the expected bytes or with nothing. The
 * single parameterised test compares presence first and then bytes.
 */
#include "platform/json_top_level_member.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <optional>
#include <string>

namespace lunveris {
namespace {

// Each name becomes the gtest parameter name through the lambda closing the instantiation, so
// names must be unique identifiers.
struct MemberCase {
    const char *name;
    QByteArray text;
    /// The member's value text, or nothing.
    std::optional<QByteArray> expected;
};

class FindTopLevelJsonMemberTest : public testing::TestWithParam<MemberCase> {};

TEST_P(FindTopLevelJsonMemberTest, FindsTheValueText)
{
    const std::optional<QByteArrayView> found = findTopLevelJsonMember(GetParam().text, u"version");
    // ASSERT stops the test when presence differs, so the dereference of expected below only runs
    // when both hold a value.
    ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
    if (found) {
        EXPECT_EQ(found->toByteArray(), *GetParam().expected);
    }
}

// A thousand nested empty arrays, which the AfterDeepNesting case needs skipped without losing the
// member after them.
const QByteArray thousandDeep = QByteArray(1000, '[') + QByteArray(1000, ']');

// Per the table, the last repeated key wins and key escapes are decoded. The value is returned
// unvalidated, and text after the found member may be cut off or broken. A byte order mark, a
// non-object top level, or broken structure before the key yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTopLevelJsonMemberTest,
    testing::Values(
        // Found.
        MemberCase{"Integer", R"({"version":2})", "2"},
        MemberCase{"WhiteSpaceAround", " \n{ \"version\" :\t2 , \"a\":1 }\r\n", "2"},
        MemberCase{"AfterOtherMembers", R"({"a":"x\"}","b":{"version":1,"c":[{}]},"version":"3"})", R"("3")"},
        MemberCase{"ObjectValue", R"({"version":{"major":[1,2]}})", R"({"major":[1,2]})"},
        MemberCase{"EscapedKey", R"({"vers\u0069on":4})", "4"},
        MemberCase{"LastOfRepeated", R"({"version":1,"version":5})", "5"},
        MemberCase{"AfterDeepNesting", "{\"a\":" + thousandDeep + ",\"version\":6}", "6"},
        MemberCase{"BesideAHugeNumber", R"({"a":1e999,"version":7})", "7"},
        MemberCase{"BesideInvalidUtf8", "{\"a\":\"\xFF\xFE\",\"version\":8}", "8"},
        MemberCase{"ValueNotChecked", R"({"version":1e999})", "1e999"},
        MemberCase{"BeforeTheTextEnds", R"({"version":9,"a":[)", "9"},
        MemberCase{"BeforeBrokenStructure", R"({"version":9,"a" 1})", "9"},
        // Not found.
        MemberCase{"Missing", R"({"a":1})", std::nullopt}, MemberCase{"EmptyObject", "{}", std::nullopt},
        MemberCase{"OnlyNested", R"({"a":{"version":1}})", std::nullopt},
        MemberCase{"KeyInsideAString", R"({"a":"\"version\":1"})", std::nullopt},
        MemberCase{"NotAnObject", R"([{"version":1}])", std::nullopt},
        MemberCase{"ByteOrderMark", "\xEF\xBB\xBF{\"version\":1}", std::nullopt},
        MemberCase{"Empty", "", std::nullopt},
        MemberCase{"UnclosedValue", R"({"version":[1,2)", std::nullopt},
        MemberCase{"UnclosedString", R"({"version":"1)", std::nullopt},
        MemberCase{"NoValue", R"({"version":})", std::nullopt},
        MemberCase{"AfterBrokenStructure", R"({"a" 1,"version":2})", std::nullopt},
        MemberCase{"KeyNotAString", R"({version:1})", std::nullopt}),
    [](const testing::TestParamInfo<MemberCase> &info) { return std::string(info.param.name); });

TEST(FindTopLevelJsonMembersTest, FindsEveryValueTextInOrder)
{
    // Copies each returned view into an owned QByteArray so the list can be compared by value.
    const auto texts = [](const QByteArray &text) {
        QList<QByteArray> values;
        for (QByteArrayView value : findTopLevelJsonMembers(text, u"version")) {
            values.append(value.toByteArray());
        }
        return values;
    };
    // The nested "version" is skipped and the escaped key counts as a match, so the result is 2
    // then "1", in order.
    EXPECT_EQ(texts(R"({"version":2,"a":{"version":3},"vers\u0069on":"1"})"),
              (QList<QByteArray>{"2", R"("1")"}));
    EXPECT_EQ(texts(R"({"version":2})"), QList<QByteArray>{"2"});
    // Broken structure ends the walk, so only members before it are yielded.
    EXPECT_EQ(texts(R"({"version":2,"a" 1,"version":3})"), QList<QByteArray>{"2"});
    EXPECT_TRUE(texts(R"({"a":1})").isEmpty());
    EXPECT_TRUE(texts(R"([{"version":1}])").isEmpty());
}

} // namespace
} // namespace lunveris
