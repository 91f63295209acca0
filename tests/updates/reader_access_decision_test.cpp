/*
 * Pins, for every ReaderAccessState, exactly which ReaderProtectedOperation values a
 * ReaderAccessDecision allows. Each table row names a state and its allowed set. The single
 * parameterized test walks everyOperation and requires allows() to match set membership, so a
 * wrong allow and a wrong deny both fail.
 */
#include "updates/reader_access_decision.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lunveris {
namespace {

using Operation = ReaderProtectedOperation;

// Holds seven operations, and the loop checks only these, so an operation left out of this set is
// checked by no row.
const std::set<Operation> everyOperation = {
    Operation::authenticate,       Operation::refreshLibrary,     Operation::download,
    Operation::importPublication,  Operation::restorePublication, Operation::openPublication,
    Operation::decryptPublication,
};

struct StateCase {
    const char *name;
    ReaderAccessState state;
    std::set<Operation> allowed;
};

// gtest finds this overload for the row type, so a failing row prints as its name rather than as
// raw bytes.
void PrintTo(const StateCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class ReaderAccessDecisionTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ReaderAccessDecisionTest, AllowsExactlyItsOperations)
{
    const ReaderAccessDecision decision(GetParam().state);
    for (const Operation operation : everyOperation) {
        // The cast prints the operation's underlying integer, which identifies the one that
        // disagreed.
        EXPECT_EQ(decision.allows(operation), GetParam().allowed.contains(operation))
            << "operation " << static_cast<int>(operation);
    }
}

// Only Current and OptionalUpdate allow all seven operations, and OfflineGrace allows only opening
// and decrypting; the other six states deny everything. The naming lambda suffixes each instance
// with the row name, such as OfflineGrace.
INSTANTIATE_TEST_SUITE_P(
    States, ReaderAccessDecisionTest,
    ::testing::Values(StateCase{"Checking", ReaderAccessState::checking, {}},
                      StateCase{"Current", ReaderAccessState::current, everyOperation},
                      StateCase{"OptionalUpdate", ReaderAccessState::optionalUpdate, everyOperation},
                      StateCase{"MandatoryUpdate", ReaderAccessState::mandatoryUpdate, {}},
                      StateCase{"Revoked", ReaderAccessState::revoked, {}},
                      StateCase{"OfflineGrace",
                                ReaderAccessState::offlineGrace,
                                {Operation::openPublication, Operation::decryptPublication}},
                      StateCase{"VerificationRequired", ReaderAccessState::verificationRequired, {}},
                      StateCase{"PolicyExpired", ReaderAccessState::policyExpired, {}},
                      StateCase{"ClockRollback", ReaderAccessState::clockRollback, {}}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
