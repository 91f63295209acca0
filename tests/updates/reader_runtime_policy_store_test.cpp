#include "updates/reader_runtime_policy_store.h"

#include "package-tools/reader_policy_envelope_signer.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/memory_secret_store.h"
#include "platform/sha256_hasher.h"
#include "support/failure_of.h"
#include "support/run_task.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace std::chrono_literals;
using test::ReaderPolicyEnvelopeSigner;

constexpr UtcInstant issued = ReaderPolicyEnvelopeSigner::defaultIssuedAt;
const QString storageKey = QStringLiteral("reader_runtime_policy_lkg_v1");
const QString noFailure = QStringLiteral("(no failure)");

QString digestOf(const QString &envelope)
{
    return encodeLowerHex(sha256(envelope.toUtf8()));
}

// The record as the store must write it, member for member.
QString expectedRecord(qint64 sequence, const QString &envelope, const QString &acceptedAt,
                       const QString &observedAt)
{
    QString escaped = envelope;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral(R"({"schema_version":2,"policy_sequence":)") + QString::number(sequence) +
           QStringLiteral(R"(,"envelope_sha256":")") + digestOf(envelope) +
           QStringLiteral(R"(","envelope":")") + escaped + QStringLiteral(R"(","accepted_at_utc":")") +
           acceptedAt + QStringLiteral(R"(","last_observed_utc":")") + observedAt + QStringLiteral(R"("})");
}

class ReaderRuntimePolicyStoreTest : public testing::Test {
protected:
    ReaderRuntimePolicyStore makeStore() const
    {
        return ReaderRuntimePolicyStore(test::makeTestPolicyVerifier(registry),
                                        ReaderPolicySecureStorage(secrets));
    }

    // Policy `sequence` issued at the signer's default time, told apart from its siblings by reason.
    QString envelope(qint64 sequence, const char *reason = "routine-release") const
    {
        JsonObject payload = signer.payload(sequence);
        payload.insert(QStringLiteral("update_reason_code"), reason);
        return signer.envelopeText(payload);
    }

    std::optional<QString> record() const { return secrets->peek(storageKey); }

    JsonObject recordObject() const { return parseJson(record().value_or(QString()).toUtf8()).toObject(); }

    void plantRecord(const JsonObject &object)
    {
        secrets->plant(storageKey, QString::fromUtf8(writeJson(object)));
    }

    ReaderStoredRuntimePolicy load(UtcInstant now = issued)
    {
        std::optional<ReaderStoredRuntimePolicy> state = test::runTask(store.loadState(now));
        if (!state) {
            throw StateError(QStringLiteral("Nothing is stored."));
        }
        return *state;
    }

    ReaderPolicyEnvelopeSigner signer;
    std::shared_ptr<QString> registry = std::make_shared<QString>(signer.registryText());
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    ReaderRuntimePolicyStore store = makeStore();
};

TEST_F(ReaderRuntimePolicyStoreTest, FirstAcceptanceWritesTheRecordWithEqualTimes)
{
    EXPECT_EQ(test::runTask(store.loadState(issued)), std::nullopt);

    const QString first = envelope(1);
    const ReaderRuntimePolicy policy = test::runTask(store.accept(first + QStringLiteral("\r\n"), issued));
    EXPECT_EQ(policy.policySequence(), 1);
    // The stored envelope is the trimmed one, so the record's digest is the policy's.
    EXPECT_EQ(record(), expectedRecord(1, first, QStringLiteral("2025-03-01T12:00:00.000Z"),
                                       QStringLiteral("2025-03-01T12:00:00.000Z")));

    const ReaderStoredRuntimePolicy stored = load();
    EXPECT_EQ(stored.policy().envelopeSha256(), digestOf(first));
    EXPECT_EQ(stored.acceptedAtUtc(), issued);
    EXPECT_EQ(stored.lastObservedUtc(), issued);
}

TEST_F(ReaderRuntimePolicyStoreTest, WritesMicrosecondsOnlyWhenThereAreAny)
{
    test::runTask(store.accept(envelope(1), issued + 250us));
    EXPECT_EQ(recordObject().value(u"accepted_at_utc")->toString(),
              QStringLiteral("2025-03-01T12:00:00.000250Z"));
    test::runTask(store.observeTime(issued + 1s + 3ms, load()));
    EXPECT_EQ(recordObject().value(u"last_observed_utc")->toString(),
              QStringLiteral("2025-03-01T12:00:01.003Z"));
    EXPECT_EQ(load().lastObservedUtc(), issued + 1s + 3ms);
}

TEST_F(ReaderRuntimePolicyStoreTest, ReplayKeepsTheAcceptanceAndMovesTheObservationForward)
{
    const QString first = envelope(1);
    test::runTask(store.accept(first, issued));

    EXPECT_EQ(test::runTask(store.accept(first, issued + 1h)).policySequence(), 1);
    EXPECT_EQ(record(), expectedRecord(1, first, QStringLiteral("2025-03-01T12:00:00.000Z"),
                                       QStringLiteral("2025-03-01T13:00:00.000Z")));

    // Neither the same time nor an earlier one is written.
    const int writes = secrets->writeCount();
    test::runTask(store.accept(first, issued + 1h));
    test::runTask(store.accept(first, issued + 30min));
    EXPECT_EQ(secrets->writeCount(), writes);
    EXPECT_EQ(load().lastObservedUtc(), issued + 1h);
}

TEST_F(ReaderRuntimePolicyStoreTest, RefusesRollbackAndKeepsTheRecord)
{
    test::runTask(store.accept(envelope(2), issued));
    const std::optional<QString> before = record();
    const int writes = secrets->writeCount();

    EXPECT_EQ(test::failureOf<FormatError>(store.accept(envelope(1), issued + 1h)),
              QStringLiteral("Reader policy rollback rejected."));
    EXPECT_EQ(test::failureOf<FormatError>(store.accept(envelope(2, "other-envelope"), issued + 1h)),
              QStringLiteral("Reader policy rollback rejected."));
    EXPECT_EQ(record(), before);
    EXPECT_EQ(secrets->writeCount(), writes);
}

TEST_F(ReaderRuntimePolicyStoreTest, RefusesAnInvalidEnvelopeAndKeepsTheRecord)
{
    test::runTask(store.accept(envelope(1), issued));
    const std::optional<QString> before = record();
    EXPECT_EQ(test::failureOf<FormatError>(store.accept(envelope(2) + QStringLiteral(" x"), issued)),
              QStringLiteral("Invalid Reader policy envelope."));
    // A fetched policy must still be valid, though a stored one may have expired.
    EXPECT_EQ(test::failureOf<FormatError>(store.accept(envelope(2), issued + std::chrono::days(8))),
              QStringLiteral("Reader policy is outside its validity window."));
    EXPECT_EQ(record(), before);
}

TEST_F(ReaderRuntimePolicyStoreTest, NewerPolicyStartsItsObservationAtNow)
{
    test::runTask(store.accept(envelope(1), issued));
    test::runTask(store.observeTime(issued + 2h, load()));

    const QString second = envelope(2);
    EXPECT_EQ(test::runTask(store.accept(second, issued + 1h)).policySequence(), 2);
    EXPECT_EQ(record(), expectedRecord(2, second, QStringLiteral("2025-03-01T13:00:00.000Z"),
                                       QStringLiteral("2025-03-01T13:00:00.000Z")));
}

TEST_F(ReaderRuntimePolicyStoreTest, ExpiredStoredPolicyStillLoads)
{
    test::runTask(store.accept(envelope(1), issued));
    EXPECT_EQ(load(issued + std::chrono::days(30)).policy().policySequence(), 1);
}

TEST_F(ReaderRuntimePolicyStoreTest, ValidateVerifiesWithoutStoring)
{
    EXPECT_EQ(test::runTask(store.validate(envelope(3), issued)).policySequence(), 3);
    EXPECT_EQ(test::failureOf<FormatError>(store.validate(envelope(3), issued + std::chrono::days(8))),
              QStringLiteral("Reader policy is outside its validity window."));
    EXPECT_EQ(record(), std::nullopt);
    EXPECT_EQ(secrets->writeCount(), 0);
}

TEST_F(ReaderRuntimePolicyStoreTest, ObservationOnlyMovesForward)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy stored = load();
    const int writes = secrets->writeCount();

    EXPECT_EQ(test::runTask(store.observeTime(issued, stored)).lastObservedUtc(), issued);
    EXPECT_EQ(test::runTask(store.observeTime(issued - 1h, stored)).lastObservedUtc(), issued);
    EXPECT_EQ(secrets->writeCount(), writes);

    const ReaderStoredRuntimePolicy later = test::runTask(store.observeTime(issued + 5min, stored));
    EXPECT_EQ(later.lastObservedUtc(), issued + 5min);
    EXPECT_EQ(later.acceptedAtUtc(), issued);
    EXPECT_EQ(later.policy().envelopeSha256(), stored.policy().envelopeSha256());
    EXPECT_EQ(record(), expectedRecord(1, envelope(1), QStringLiteral("2025-03-01T12:00:00.000Z"),
                                       QStringLiteral("2025-03-01T12:05:00.000Z")));
}

TEST_F(ReaderRuntimePolicyStoreTest, ObservationNeedsAUsableRecord)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy stored = load();

    secrets->plant(storageKey, QStringLiteral("[]"));
    EXPECT_EQ(test::failureOf<FormatError>(store.observeTime(issued + 1h, stored)),
              QStringLiteral("Invalid stored Reader policy state."));
    test::runTask(secrets->remove(storageKey));
    EXPECT_EQ(test::failureOf<StateError>(store.observeTime(issued + 1h, stored)),
              QStringLiteral("No stored Reader policy."));
}

// The store holds what its queued work needs, so work started just before the store goes finishes.
TEST_F(ReaderRuntimePolicyStoreTest, QueuedWorkOutlivesTheStore)
{
    std::optional<ReaderRuntimePolicyStore> shortLived(makeStore());
    auto accepting = shortLived->accept(envelope(1), issued);
    shortLived.reset();
    EXPECT_EQ(test::runTask(std::move(accepting)).policySequence(), 1);
    EXPECT_EQ(load().policy().policySequence(), 1);
}

struct LoadFailureCase {
    const char *name;
    // Turns a valid record (policy 1, accepted and observed at the issue time) into the stored text.
    QString (*make)(JsonObject record);
    const char *expected;
};

std::string loadFailureCaseName(const testing::TestParamInfo<LoadFailureCase> &info)
{
    return info.param.name;
}

QString with(JsonObject record, const char *key, JsonValue value)
{
    record.insert(QString::fromLatin1(key), std::move(value));
    return QString::fromUtf8(writeJson(record));
}

QString without(JsonObject record, const char *key)
{
    record.remove(QLatin1StringView(key));
    return QString::fromUtf8(writeJson(record));
}

class ReaderRuntimePolicyStoreLoadTest : public ReaderRuntimePolicyStoreTest,
                                         public testing::WithParamInterface<LoadFailureCase> {};

TEST_P(ReaderRuntimePolicyStoreLoadTest, RefusesAnUnusableRecordWithItsMessage)
{
    test::runTask(store.accept(envelope(1), issued));
    secrets->plant(storageKey, GetParam().make(recordObject()));
    EXPECT_EQ(test::failureOf<FormatError>(store.loadState(issued + 1h)),
              QString::fromLatin1(GetParam().expected));
}

constexpr const char *invalidState = "Invalid stored Reader policy state.";
constexpr const char *invalidTimestamp = "Invalid stored Reader policy timestamp.";

INSTANTIATE_TEST_SUITE_P(
    Records, ReaderRuntimePolicyStoreLoadTest,
    testing::Values(
        LoadFailureCase{"AsWritten", [](JsonObject r) { return QString::fromUtf8(writeJson(r)); },
                        "(no failure)"},
        LoadFailureCase{"OffsetTimestamps",
                        [](JsonObject r) { return with(r, "accepted_at_utc", "2025-03-01T13:00:00+01:00"); },
                        "(no failure)"},
        LoadFailureCase{"NotJson", [](JsonObject) { return QStringLiteral("lkg"); }, invalidState},
        LoadFailureCase{"AnArray", [](JsonObject) { return QStringLiteral("[]"); }, invalidState},
        LoadFailureCase{"SeventhMember", [](JsonObject r) { return with(r, "note", "x"); }, invalidState},
        LoadFailureCase{"MissingMember", [](JsonObject r) { return without(r, "last_observed_utc"); },
                        invalidState},
        LoadFailureCase{"OlderFormat", [](JsonObject r) { return with(r, "schema_version", 1); },
                        invalidState},
        LoadFailureCase{"FormatAsText", [](JsonObject r) { return with(r, "schema_version", "2"); },
                        invalidState},
        LoadFailureCase{"EnvelopeNotText", [](JsonObject r) { return with(r, "envelope", 5); }, invalidState},
        LoadFailureCase{"SequenceText", [](JsonObject r) { return with(r, "policy_sequence", "1"); },
                        invalidState},
        LoadFailureCase{"SequenceFraction", [](JsonObject r) { return with(r, "policy_sequence", 1.5); },
                        invalidState},
        LoadFailureCase{"DigestNull", [](JsonObject r) { return with(r, "envelope_sha256", nullptr); },
                        invalidState},
        LoadFailureCase{"AcceptedAtNotADate",
                        [](JsonObject r) { return with(r, "accepted_at_utc", "yesterday"); },
                        invalidTimestamp},
        LoadFailureCase{"AcceptedAtLocalTime",
                        [](JsonObject r) { return with(r, "accepted_at_utc", "2025-03-01T12:00:00"); },
                        invalidTimestamp},
        LoadFailureCase{"LastObservedNumber", [](JsonObject r) { return with(r, "last_observed_utc", 5); },
                        invalidTimestamp},
        LoadFailureCase{
            "EnvelopeAltered",
            [](JsonObject r) {
                return with(r, "envelope",
                            QString(r.value(u"envelope")->toString()).replace(u',', QStringLiteral(", ")));
            },
            "Reader policy envelope is not canonical."},
        LoadFailureCase{"SequenceDiffers", [](JsonObject r) { return with(r, "policy_sequence", 2); },
                        "Stored Reader policy binding mismatch."},
        LoadFailureCase{"DigestDiffers",
                        [](JsonObject r) { return with(r, "envelope_sha256", QString(64, u'0')); },
                        "Stored Reader policy binding mismatch."},
        LoadFailureCase{
            "ObservedBeforeAccepted",
            [](JsonObject r) { return with(r, "last_observed_utc", "2025-03-01T11:59:59.999999Z"); },
            "Invalid stored Reader policy clock state."}),
    loadFailureCaseName);

// Regression: a time observation started from policy 1 while a refresh accepted policy 2 used to write
// policy 1's sequence and digest beside policy 2's envelope, a record that never loaded again.
TEST_F(ReaderRuntimePolicyStoreTest, ObservationStartedFirstDoesNotSpoilANewerAcceptance)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy first = load();

    auto observing = store.observeTime(issued + 2h, first);
    auto accepting = store.accept(envelope(2), issued + 1h);
    const ReaderStoredRuntimePolicy observed = test::runTask(std::move(observing));
    EXPECT_EQ(test::runTask(std::move(accepting)).policySequence(), 2);

    EXPECT_EQ(observed.policy().policySequence(), 1);
    EXPECT_EQ(observed.lastObservedUtc(), issued + 2h);
    const ReaderStoredRuntimePolicy now = load(issued + 2h);
    EXPECT_EQ(now.policy().policySequence(), 2);
    EXPECT_EQ(now.lastObservedUtc(), issued + 1h);
}

TEST_F(ReaderRuntimePolicyStoreTest, ObservationStartedSecondReportsTheNewerPolicy)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy first = load();

    auto accepting = store.accept(envelope(2), issued + 1h);
    auto observing = store.observeTime(issued + 2h, first);
    EXPECT_EQ(test::runTask(std::move(accepting)).policySequence(), 2);
    const ReaderStoredRuntimePolicy observed = test::runTask(std::move(observing));

    // Not for policy 1 any more: nothing is written, and the result says whose state it is.
    EXPECT_EQ(observed.policy().policySequence(), 2);
    EXPECT_EQ(observed.lastObservedUtc(), issued + 1h);
    EXPECT_EQ(record(), expectedRecord(2, envelope(2), QStringLiteral("2025-03-01T13:00:00.000Z"),
                                       QStringLiteral("2025-03-01T13:00:00.000Z")));
}

TEST_F(ReaderRuntimePolicyStoreTest, LateObservationOfAReplacedPolicyWritesNothing)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy first = load();
    test::runTask(store.accept(envelope(2), issued + 1h));
    const int writes = secrets->writeCount();

    const ReaderStoredRuntimePolicy observed = test::runTask(store.observeTime(issued + 3h, first));
    EXPECT_EQ(observed.policy().policySequence(), 2);
    EXPECT_EQ(secrets->writeCount(), writes);
    EXPECT_EQ(load(issued + 3h).lastObservedUtc(), issued + 1h);
}

TEST_F(ReaderRuntimePolicyStoreTest, ConcurrentObservationsKeepTheLatestTime)
{
    test::runTask(store.accept(envelope(1), issued));
    const ReaderStoredRuntimePolicy stored = load();

    auto later = store.observeTime(issued + 2h, stored);
    auto earlier = store.observeTime(issued + 1h, stored);
    EXPECT_EQ(test::runTask(std::move(later)).lastObservedUtc(), issued + 2h);
    EXPECT_EQ(test::runTask(std::move(earlier)).lastObservedUtc(), issued + 2h);
    EXPECT_EQ(load(issued + 2h).lastObservedUtc(), issued + 2h);
}

// A registry that retires the stored policy's key makes the record unloadable; acceptance must not be
// refused for ever because of it, but the sequence it still shows keeps refusing rollbacks.
TEST_F(ReaderRuntimePolicyStoreTest, RecordOfARetiredKeyGivesWayOnlyToANewerPolicy)
{
    test::runTask(store.accept(envelope(5), issued));
    const ReaderPolicyEnvelopeSigner successor(QStringLiteral("reader-policy-2025-b"));
    *registry = successor.registryText();
    ASSERT_EQ(test::failureOf<FormatError>(store.loadState(issued)),
              QStringLiteral("Unknown Reader policy signing key."));
    const std::optional<QString> before = record();

    EXPECT_EQ(
        test::failureOf<FormatError>(store.accept(successor.envelopeText(successor.payload(4)), issued)),
        QStringLiteral("Reader policy rollback rejected."));
    EXPECT_EQ(
        test::failureOf<FormatError>(store.accept(successor.envelopeText(successor.payload(5)), issued)),
        QStringLiteral("Reader policy rollback rejected."));
    EXPECT_EQ(record(), before);

    const QString newer = successor.envelopeText(successor.payload(6));
    EXPECT_EQ(test::runTask(store.accept(newer, issued + 1h)).policySequence(), 6);
    EXPECT_EQ(record(), expectedRecord(6, newer, QStringLiteral("2025-03-01T13:00:00.000Z"),
                                       QStringLiteral("2025-03-01T13:00:00.000Z")));
    EXPECT_EQ(load(issued + 1h).policy().keyId(), QStringLiteral("reader-policy-2025-b"));
}

TEST_F(ReaderRuntimePolicyStoreTest, UnusableRecordTakesItsOwnEnvelopeAgain)
{
    const QString first = envelope(1);
    test::runTask(store.accept(first, issued));
    secrets->plant(storageKey, with(recordObject(), "last_observed_utc", "2025-03-01T11:00:00.000Z"));
    ASSERT_EQ(test::failureOf<FormatError>(store.loadState(issued)),
              QStringLiteral("Invalid stored Reader policy clock state."));

    EXPECT_EQ(test::failureOf<FormatError>(store.accept(envelope(1, "other-envelope"), issued + 1h)),
              QStringLiteral("Reader policy rollback rejected."));
    EXPECT_EQ(test::runTask(store.accept(first, issued + 1h)).policySequence(), 1);
    EXPECT_EQ(record(), expectedRecord(1, first, QStringLiteral("2025-03-01T13:00:00.000Z"),
                                       QStringLiteral("2025-03-01T13:00:00.000Z")));
}

struct UnreadableRecordCase {
    const char *name;
    const char *record;
};

std::string unreadableRecordCaseName(const testing::TestParamInfo<UnreadableRecordCase> &info)
{
    return info.param.name;
}

class ReaderRuntimePolicyStoreUnreadableTest : public ReaderRuntimePolicyStoreTest,
                                               public testing::WithParamInterface<UnreadableRecordCase> {};

TEST_P(ReaderRuntimePolicyStoreUnreadableTest, RecordWithoutASequenceIsReplaced)
{
    secrets->plant(storageKey, QString::fromUtf8(GetParam().record));
    const QString first = envelope(1);
    EXPECT_EQ(test::runTask(store.accept(first, issued)).policySequence(), 1);
    EXPECT_EQ(record(), expectedRecord(1, first, QStringLiteral("2025-03-01T12:00:00.000Z"),
                                       QStringLiteral("2025-03-01T12:00:00.000Z")));
}

INSTANTIATE_TEST_SUITE_P(
    Records, ReaderRuntimePolicyStoreUnreadableTest,
    testing::Values(UnreadableRecordCase{"NotJson", "lkg"}, UnreadableRecordCase{"AnArray", "[9]"},
                    UnreadableRecordCase{"SequenceText", R"({"policy_sequence":"9"})"},
                    UnreadableRecordCase{"SequenceFraction", R"({"policy_sequence":9.5})"}),
    unreadableRecordCaseName);

TEST_F(ReaderRuntimePolicyStoreTest, SecretStoreFailureReplacesNothing)
{
    test::runTask(store.accept(envelope(1), issued));
    const std::optional<QString> before = record();

    secrets->failNextRead();
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.accept(envelope(2), issued)),
              QStringLiteral("The secret store is unavailable."));
    secrets->failNextRead();
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.loadState(issued)),
              QStringLiteral("The secret store is unavailable."));
    EXPECT_EQ(record(), before);

    secrets->failNextWrite();
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.accept(envelope(2), issued)),
              QStringLiteral("The secret store is unavailable."));
    EXPECT_EQ(record(), before);
}

} // namespace
} // namespace lunveris
