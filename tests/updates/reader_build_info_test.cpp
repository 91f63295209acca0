/*
 * Checks the compiled Reader build identity and the rule that validate applies to any version and
 * build-number pair. One test pins the shipped values and shows that the production identity
 * passes. A parameterized table feeds validate strings that must either pass or throw a StateError
 * with one fixed message.
 */
#include "updates/reader_build_info.h"

#include "platform/errors.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(ReaderBuildInfoTest, IsTheCompiledIdentity)
{
    EXPECT_EQ(ReaderBuildInfo::version, u"1.1.24");
    EXPECT_EQ(ReaderBuildInfo::buildNumber, u"27");
    // The canonical form joins the three-part version and the build number with a dot, so 1.1.24
    // and 27 give 1.1.24.27.
    EXPECT_EQ(ReaderBuildInfo::canonicalVersion(), QStringLiteral("1.1.24.27"));
    EXPECT_NO_THROW(ReaderBuildInfo::validateProduction());
}

struct IdentityCase {
    const char *name;
    const char16_t *version;
    const char16_t *buildNumber;
    bool valid;
};

class ReaderBuildInfoValidateTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(ReaderBuildInfoValidateTest, ChecksTheIdentity)
{
    // Valid rows expect the text (no failure), so a passing call and a thrown StateError both
    // compare as plain strings.
    const QString failure = test::failureOf<StateError>([] {
        ReaderBuildInfo::validate(QString::fromUtf16(GetParam().version),
                                  QString::fromUtf16(GetParam().buildNumber));
    });
    EXPECT_EQ(failure, GetParam().valid ? QStringLiteral("(no failure)")
                                        : QStringLiteral("Invalid Reader build identity."));
}

// The version must be exactly three dot-separated runs of ASCII digits, zero parts allowed, with
// nothing after them. The build number must be a positive decimal with no leading zero, sign or
// trailing newline. For example, 0.0.0 with build 1 passes, but build 0 fails, and 027 fails even
// though it reads as 27.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderBuildInfoValidateTest,
                         testing::Values(IdentityCase{"Production", u"1.1.24", u"27", true},
                                         IdentityCase{"LongRuns", u"10.200.3000", u"123456", true},
                                         IdentityCase{"ZeroParts", u"0.0.0", u"1", true},
                                         IdentityCase{"TwoParts", u"1.1", u"27", false},
                                         IdentityCase{"FourParts", u"1.1.24.27", u"27", false},
                                         IdentityCase{"EmptyPart", u"1..24", u"27", false},
                                         IdentityCase{"Letters", u"1.1.24a", u"27", false},
                                         IdentityCase{"FinalNewline", u"1.1.24\n", u"27", false},
                                         IdentityCase{"ArabicIndicDigits", u"1.1.\u0662\u0664", u"27", false},
                                         IdentityCase{"BuildNumberZero", u"1.1.24", u"0", false},
                                         IdentityCase{"BuildNumberLeadingZero", u"1.1.24", u"027", false},
                                         IdentityCase{"BuildNumberEmpty", u"1.1.24", u"", false},
                                         IdentityCase{"BuildNumberNegative", u"1.1.24", u"-27", false},
                                         IdentityCase{"BuildNumberFinalNewline", u"1.1.24", u"27\n", false}),
                         [](const testing::TestParamInfo<IdentityCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lunveris
