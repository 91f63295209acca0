/*
 * Checks, over a table of cases, that a ReaderApiException built from an optional HTTP status and
 * a detail reports both back unchanged, gives one text through message() and what(), and flags a
 * closed account. Each row's expected text writes a missing status as null and an empty detail as
 * nothing after the comma.
 */
#include "account/reader_api_exception.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

struct ExceptionCase {
    const char *name;
    std::optional<int> status;
    QString detail;
    QString text;
    // True only for status 423 with detail account_closed: 423 with another detail, and
    // account_closed under 403, both stay false.
    bool closedAccount;
};

void PrintTo(const ExceptionCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderApiExceptionTest : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(ReaderApiExceptionTest, ItsTextNamesStatusAndDetail)
{
    const ReaderApiException error(GetParam().status, GetParam().detail);
    EXPECT_EQ(error.message(), GetParam().text);
    // what() gives bytes, read here as UTF-8 so they compare with the QString text.
    EXPECT_EQ(QString::fromUtf8(error.what()), GetParam().text);
    EXPECT_EQ(error.statusCode(), GetParam().status);
    EXPECT_EQ(error.detail(), GetParam().detail);
    EXPECT_EQ(error.isClosedAccount(), GetParam().closedAccount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderApiExceptionTest,
    ::testing::Values(ExceptionCase{"WithStatus", 401, u"invalid_credentials"_s,
                                    u"ReaderApiException(401, invalid_credentials)"_s, false},
                      ExceptionCase{"WithoutStatus", std::nullopt, u"network_unavailable"_s,
                                    u"ReaderApiException(null, network_unavailable)"_s, false},
                      ExceptionCase{"EmptyDetail", 500, QString(), u"ReaderApiException(500, )"_s, false},
                      ExceptionCase{"ClosedAccount", 423, u"account_closed"_s,
                                    u"ReaderApiException(423, account_closed)"_s, true},
                      ExceptionCase{"LockedForAnotherReason", 423, u"account_locked"_s,
                                    u"ReaderApiException(423, account_locked)"_s, false},
                      ExceptionCase{"ClosedDetailWithAnotherStatus", 403, u"account_closed"_s,
                                    u"ReaderApiException(403, account_closed)"_s, false}),
    [](const ::testing::TestParamInfo<ExceptionCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
