/*
 * Checks how CanonicalReadingAnchor reads and writes JSON. fromJson accepts an object only when
 * all seven members are present and well typed; sentence_id alone may be null or absent, and
 * unknown members are ignored. toJson writes the members in one fixed order, and appendMembersTo
 * adds them after the members a host object already holds.
 */
#include "reading/canonical_reading_anchor.h"

#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

// The key order here is the order toJson is expected to write, since the writing tests compare
// bytes.
const QByteArray complete = R"({"work_id":"w","passage_id":"p","sentence_id":"s","realization_id":"r",)"
                            R"("relative_offset_within_realization":3,"publication_version":"1.0",)"
                            R"("publication_content_hash":"h"})";

JsonObject completeWith(const char *member, JsonValue value)
{
    JsonObject object = parseJson(complete).toObject();
    // insert overwrites an existing key, so each row swaps a single member of the complete anchor.
    object.insert(QString::fromUtf8(member), std::move(value));
    return object;
}

JsonObject completeWithout(const char *member)
{
    JsonObject object = parseJson(complete).toObject();
    object.remove(QString::fromUtf8(member));
    return object;
}

struct AnchorCase {
    const char *name;
    JsonObject object;
    // Whether fromJson is expected to return a value for the object.
    bool readsAsAnchor;
};

class CanonicalReadingAnchorJsonTest : public testing::TestWithParam<AnchorCase> {};

TEST_P(CanonicalReadingAnchorJsonTest, ReadsOnlyCompleteAnchors)
{
    EXPECT_EQ(CanonicalReadingAnchor::fromJson(GetParam().object).has_value(), GetParam().readsAsAnchor);
}

// The offset must be a non-negative integer: 3.0 is refused although it equals 3, and so is the
// string "3". 99999999999999999999 exceeds the int64 maximum of about 9.22e18; it is spliced into
// the raw text because no typed value could hold it. A sentence may be null or absent but not
// empty or a number, while the other ids must be present and non-empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalReadingAnchorJsonTest,
    testing::Values(
        AnchorCase{"Complete", parseJson(complete).toObject(), true},
        AnchorCase{"SentenceNull", completeWith("sentence_id", nullptr), true},
        AnchorCase{"SentenceAbsent", completeWithout("sentence_id"), true},
        AnchorCase{"OtherMembersIgnored", completeWith("chapter_id", 12), true},
        AnchorCase{"OffsetZero", completeWith("relative_offset_within_realization", 0), true},
        AnchorCase{"SentenceEmpty", completeWith("sentence_id", ""), false},
        AnchorCase{"SentenceNotText", completeWith("sentence_id", 4), false},
        AnchorCase{"OffsetWithFraction", completeWith("relative_offset_within_realization", 3.0), false},
        AnchorCase{"OffsetNegative", completeWith("relative_offset_within_realization", -1), false},
        AnchorCase{"OffsetText", completeWith("relative_offset_within_realization", "3"), false},
        AnchorCase{"OffsetBeyondInt64",
                   parseJson(QByteArray(complete).replace(":3,", ":99999999999999999999,")).toObject(),
                   false},
        AnchorCase{"OffsetAbsent", completeWithout("relative_offset_within_realization"), false},
        AnchorCase{"WorkEmpty", completeWith("work_id", ""), false},
        AnchorCase{"WorkAbsent", completeWithout("work_id"), false},
        AnchorCase{"PassageNull", completeWith("passage_id", nullptr), false},
        AnchorCase{"RealizationAbsent", completeWithout("realization_id"), false},
        AnchorCase{"VersionNotText", completeWith("publication_version", 1), false},
        AnchorCase{"HashEmpty", completeWith("publication_content_hash", ""), false}),
    [](const testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

TEST(CanonicalReadingAnchorTest, WritesItsSevenMembersInOrder)
{
    const auto anchor = CanonicalReadingAnchor::fromJson(parseJson(complete).toObject());
    ASSERT_TRUE(anchor);
    // The round trip must reproduce the input byte for byte, key order included.
    EXPECT_EQ(writeJson(anchor->toJson()), complete);

    CanonicalReadingAnchor withoutSentence = *anchor;
    withoutSentence.sentenceId.reset();
    // A missing sentence is written as null rather than left out; "s" occurs only as the sentence
    // value, so the replace touches just that member.
    EXPECT_EQ(writeJson(withoutSentence.toJson()), QByteArray(complete).replace(R"("s")", "null"));
}

TEST(CanonicalReadingAnchorTest, AppendsAfterTheHostsMembers)
{
    const auto anchor = CanonicalReadingAnchor::fromJson(parseJson(complete).toObject());
    ASSERT_TRUE(anchor);
    JsonObject host{{QStringLiteral("id"), QStringLiteral("m1")}};
    anchor->appendMembersTo(host);
    // mid(1) drops the anchor's opening brace, so the expected text is the host's "id" followed by
    // the seven anchor members in their usual order.
    EXPECT_EQ(writeJson(host), QByteArray(R"({"id":"m1",)") + complete.mid(1));
}

} // namespace
} // namespace lunveris
