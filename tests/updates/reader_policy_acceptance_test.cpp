/*
 * Checks classifyReaderPolicySequence against a table of stored sequence and stored digest pairs,
 * with the candidate always a verified policy of sequence 5. Each row signs and verifies that
 * envelope with the test signer and verifier. It then passes either the candidate's own envelope
 * digest or 64 zero characters as the stored digest. The expectations show the rule: a stored
 * sequence below 5 is accepted, an equal one is a replay only when the digests agree, and anything
 * else is a rollback.
 */
#include "updates/reader_policy_acceptance.h"

#include "package-tools/reader_policy_envelope_signer.h"
#include "support/run_task.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace lunveris {

// Prints an acceptance by name in gtest messages; the array is indexed by the enum's integer
// value, so its order must follow the enumerators' values.
void PrintTo(ReaderPolicyAcceptance acceptance, std::ostream *out)
{
    constexpr const char *names[] = {"accepted", "replay", "rollback"};
    *out << names[int(acceptance)];
}

namespace {

using test::ReaderPolicyEnvelopeSigner;

struct AcceptanceCase {
    const char *name;
    // Sequence of the policy already accepted, compared with the candidate's 5.
    qint64 storedSequence;
    bool sameEnvelope; // the stored digest is the candidate's own
    ReaderPolicyAcceptance expected;
};

// Gives each instantiated case its row name, so a failure reports which row broke.
std::string acceptanceCaseName(const testing::TestParamInfo<AcceptanceCase> &info)
{
    return info.param.name;
}

class ClassifyReaderPolicySequenceTest : public testing::TestWithParam<AcceptanceCase> {};

// The candidate is always policy 5.
TEST_P(ClassifyReaderPolicySequenceTest, ClassifiesTheCandidate)
{
    const AcceptanceCase &row = GetParam();
    const ReaderPolicyEnvelopeSigner signer;
    const auto verifier =
        test::makeTestPolicyVerifier(std::make_shared<const QString>(signer.registryText()));
    const ReaderRuntimePolicy candidate = test::runTask(verifier->verify(
        signer.envelopeText(signer.payload(5)), ReaderPolicyEnvelopeSigner::defaultIssuedAt));
    // Zero characters give a digest unlike the candidate's, so the rows vary only the sequence and
    // whether the digests agree.
    const QString storedDigest = row.sameEnvelope ? candidate.envelopeSha256() : QString(64, u'0');
    EXPECT_EQ(classifyReaderPolicySequence(storedDigest, row.storedSequence, candidate), row.expected);
}

// Stored sequences 4 and 1 lie below the candidate's 5, so they are accepted whether or not the
// digests agree.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ClassifyReaderPolicySequenceTest,
    testing::Values(AcceptanceCase{"SameEnvelopeAgain", 5, true, ReaderPolicyAcceptance::replay},
                    AcceptanceCase{"SameSequenceOtherEnvelope", 5, false, ReaderPolicyAcceptance::rollback},
                    AcceptanceCase{"NextSequence", 4, false, ReaderPolicyAcceptance::accepted},
                    AcceptanceCase{"NextSequenceSameDigest", 4, true, ReaderPolicyAcceptance::accepted},
                    AcceptanceCase{"FarNewer", 1, false, ReaderPolicyAcceptance::accepted},
                    // A lower sequence is a rollback before the digests are looked at.
                    AcceptanceCase{"Older", 6, true, ReaderPolicyAcceptance::rollback},
                    AcceptanceCase{"OlderOtherEnvelope", 6, false, ReaderPolicyAcceptance::rollback}),
    acceptanceCaseName);

} // namespace
} // namespace lunveris
