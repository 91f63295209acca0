/*
 * Keeps the last accepted runtime policy as a JSON record in secure storage and verifies it again
 * whenever it is read. Loading, observing and the compare-and-write step of acceptance run as jobs
 * on the store's serial queue, and each job reads the record afresh, so two read-modify-write
 * sequences never interleave. Acceptance verifies the fetched envelope before it joins the queue.
 * Inside the queue it classifies the candidate against the stored record: a rollback is refused, a
 * replay only moves the observed time, and anything else writes a new record. Records are parsed
 * strictly, and an unusable record is read leniently only during acceptance.
 */
#include "updates/reader_runtime_policy_store.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "updates/reader_policy_acceptance.h"
#include "updates/reader_runtime_policy_verifier.h"

namespace lunveris {

namespace {

// The record's six members, as stored.
struct StoredRecord {
    qint64 policySequence = 0;
    QString envelopeSha256;
    QString envelope;
    UtcInstant acceptedAtUtc;
    UtcInstant lastObservedUtc;
};

// Returns nothing both for text that is not JSON and for JSON whose top level is not an object, so
// callers treat both as unreadable. Only a FormatError is swallowed here; any other exception
// passes on.
std::optional<JsonObject> parseObject(const QString &text)
{
    try {
        JsonValue value = parseJson(text.toUtf8());
        if (value.isObject()) {
            return value.toObject();
        }
    } catch (const FormatError &) {
    }
    return std::nullopt;
}

// Any date-time that reads as UTC, an offset included; the store itself writes "Z".
std::optional<UtcInstant> readRecordTime(const JsonObject &record, QLatin1StringView key)
{
    const QString *text = json::findString(record, key);
    if (text == nullptr) {
        return std::nullopt;
    }
    // With this zone setting a time written with an offset such as +02:00 reads as the same UTC
    // instant. tryParseIso8601 returns nothing instead of failing, and parseRecord turns that into
    // the timestamp error.
    Iso8601Grammar grammar;
    grammar.zone = Iso8601Grammar::Zone::utcOrOffset;
    return UtcInstant::tryParseIso8601(*text, grammar);
}

StoredRecord parseRecord(const QString &text)
{
    const QString invalidState = QStringLiteral("Invalid stored Reader policy state.");
    const std::optional<JsonObject> record = parseObject(text);
    if (!record) {
        json::fail(invalidState);
    }
    // An extra member or a missing member makes the whole record invalid; unknown members are
    // never ignored.
    json::requireExactMembers(*record,
                              {QLatin1StringView("schema_version"), QLatin1StringView("policy_sequence"),
                               QLatin1StringView("envelope_sha256"), QLatin1StringView("envelope"),
                               QLatin1StringView("accepted_at_utc"), QLatin1StringView("last_observed_utc")},
                              invalidState);
    // Only schema_version 2 loads. Any other number, or a value that is not an integer, counts as
    // an invalid record.
    if (!json::isInteger(*record, QLatin1StringView("schema_version"), 2)) {
        json::fail(invalidState);
    }
    StoredRecord stored;
    stored.envelope = json::requiredString(*record, QLatin1StringView("envelope"), invalidState);
    stored.policySequence =
        json::requiredInteger(*record, QLatin1StringView("policy_sequence"), invalidState);
    stored.envelopeSha256 = json::requiredString(*record, QLatin1StringView("envelope_sha256"), invalidState);
    // Each time is checked on its own here. Their order (observed not before accepted) is checked
    // later in verifyRecord, after the envelope has verified.
    const std::optional<UtcInstant> acceptedAtUtc =
        readRecordTime(*record, QLatin1StringView("accepted_at_utc"));
    if (!acceptedAtUtc) {
        failFormat("Invalid stored Reader policy timestamp.");
    }
    const std::optional<UtcInstant> lastObservedUtc =
        readRecordTime(*record, QLatin1StringView("last_observed_utc"));
    if (!lastObservedUtc) {
        failFormat("Invalid stored Reader policy timestamp.");
    }
    stored.acceptedAtUtc = *acceptedAtUtc;
    stored.lastObservedUtc = *lastObservedUtc;
    return stored;
}

// Writes exactly the members that parseRecord requires, with schema_version 2, so a record written
// here passes requireExactMembers on the next load.
QString formatRecord(const StoredRecord &record)
{
    const JsonObject object{
        {QStringLiteral("schema_version"), 2},
        {QStringLiteral("policy_sequence"), record.policySequence},
        {QStringLiteral("envelope_sha256"), record.envelopeSha256},
        {QStringLiteral("envelope"), record.envelope},
        {QStringLiteral("accepted_at_utc"), record.acceptedAtUtc.toIso8601()},
        {QStringLiteral("last_observed_utc"), record.lastObservedUtc.toIso8601()},
    };
    return QString::fromUtf8(writeJson(object));
}

// The coroutine frame holds the verifier by shared_ptr, so the verifier stays alive until
// verification ends even if the store is destroyed first.
QCoro::Task<ReaderRuntimePolicy> verifyEnvelope(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier,
                                                QString envelopeText, UtcInstant now,
                                                ReaderPolicyExpiry expiry)
{
    QCoro::Task<ReaderRuntimePolicy> verifying = verifier->verify(std::move(envelopeText), now, expiry);
    co_return co_await std::move(verifying);
}

QCoro::Task<ReaderStoredRuntimePolicy>
verifyRecord(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier, StoredRecord record, UtcInstant now)
{
    // Expiry is allowed here, so an expired last-known-good record still loads and the caller
    // decides what its expiry means.
    QCoro::Task<ReaderRuntimePolicy> verifying =
        verifier->verify(record.envelope, now, ReaderPolicyExpiry::allowed);
    ReaderRuntimePolicy policy = co_await std::move(verifying);
    // The plain sequence and digest fields must equal what the verified envelope yields. A record
    // whose fields were edited, or that pairs one policy's sequence with another policy's
    // envelope, is refused.
    if (policy.policySequence() != record.policySequence ||
        policy.envelopeSha256() != record.envelopeSha256) {
        failFormat("Stored Reader policy binding mismatch.");
    }
    // A record may not claim it was last observed before it was accepted; for example, accepted at
    // 10:00 and observed at 09:59 fails.
    if (record.lastObservedUtc < record.acceptedAtUtc) {
        failFormat("Invalid stored Reader policy clock state.");
    }
    co_return ReaderStoredRuntimePolicy(std::move(policy), record.acceptedAtUtc, record.lastObservedUtc);
}

// The functions below run as jobs of the store's queue, one at a time.

QCoro::Task<std::optional<ReaderStoredRuntimePolicy>>
loadQueued(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier, ReaderPolicySecureStorage storage,
           UtcInstant now)
{
    QCoro::Task<std::optional<QString>> reading = storage.read();
    const std::optional<QString> text = co_await std::move(reading);
    // No stored text means no record yet, which loads as nothing instead of failing. A parse or
    // verification failure is passed to the caller instead.
    if (!text) {
        co_return std::nullopt;
    }
    QCoro::Task<ReaderStoredRuntimePolicy> verifying =
        verifyRecord(std::move(verifier), parseRecord(*text), now);
    co_return co_await std::move(verifying);
}

// The observation races acceptance: a refresh may have stored a newer policy since storedPolicy was
// loaded. Writing storedPolicy's sequence beside that newer envelope would leave a record that never
// loads again, so the record is re-read here and moved forward only while it holds the same policy.
QCoro::Task<ReaderStoredRuntimePolicy>
observeQueued(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier, ReaderPolicySecureStorage storage,
              UtcInstant now, ReaderStoredRuntimePolicy storedPolicy)
{
    // Nothing is read or written when now is not after the time already known. For example, with
    // lastObserved 12:00 and now 11:55, storedPolicy is returned as is, so a clock set back never
    // moves the record backwards.
    if (now <= storedPolicy.lastObservedUtc()) {
        co_return storedPolicy;
    }
    QCoro::Task<std::optional<QString>> reading = storage.read();
    const std::optional<QString> text = co_await std::move(reading);
    if (!text) {
        // A missing record cannot be observed, so this is an error here, unlike in loadQueued
        // where it is an empty result.
        throw StateError(QStringLiteral("No stored Reader policy."));
    }
    StoredRecord record;
    try {
        // A parse failure is raised again with the general state message, so parseRecord's
        // timestamp message does not reach callers of observeTime.
        record = parseRecord(*text);
    } catch (const FormatError &) {
        failFormat("Invalid stored Reader policy state.");
    }
    const ReaderRuntimePolicy &policy = storedPolicy.policy();
    // Besides comparing fields, the stored envelope is trimmed the same way as on acceptance and
    // hashed again. An envelope swapped under unchanged fields is therefore not taken for the same
    // policy.
    const bool samePolicy =
        record.policySequence == policy.policySequence() &&
        record.envelopeSha256 == policy.envelopeSha256() &&
        encodeLowerHex(sha256(trimReaderPolicyEnvelope(record.envelope).toUtf8())) == policy.envelopeSha256();
    // The record holds another policy: that record is verified and returned as stored, and nothing
    // is written.
    if (!samePolicy) {
        QCoro::Task<ReaderStoredRuntimePolicy> verifying =
            verifyRecord(std::move(verifier), std::move(record), now);
        co_return co_await std::move(verifying);
    }
    // The record's own observed time may already be later than storedPolicy's, because another
    // observation ran first. The later time is kept and never moved back.
    if (now <= record.lastObservedUtc) {
        co_return ReaderStoredRuntimePolicy(policy, record.acceptedAtUtc, record.lastObservedUtc);
    }
    // Only lastObservedUtc changes; the sequence, digest, envelope and acceptance time are written
    // back as they were read.
    record.lastObservedUtc = now;
    QCoro::Task<void> writing = storage.write(formatRecord(record));
    co_await std::move(writing);
    co_return ReaderStoredRuntimePolicy(policy, record.acceptedAtUtc, now);
}

// What can still be read from a record that does not load: its sequence when it is an integer, and
// its envelope digest when it is a text.
struct LenientRecord {
    std::optional<qint64> policySequence;
    QString envelopeSha256;
};

LenientRecord readLeniently(const QString &text)
{
    // Never fails: unreadable JSON, or members that are missing or of another type, leave the
    // fields empty.
    LenientRecord lenient;
    const std::optional<JsonObject> record = parseObject(text);
    if (!record) {
        return lenient;
    }
    if (const std::optional<qint64> sequence =
            json::findInteger(*record, QLatin1StringView("policy_sequence"))) {
        lenient.policySequence = *sequence;
    }
    if (const QString *digest = json::findString(*record, QLatin1StringView("envelope_sha256"))) {
        lenient.envelopeSha256 = *digest;
    }
    return lenient;
}

QCoro::Task<ReaderRuntimePolicy> acceptQueued(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier,
                                              ReaderPolicySecureStorage storage,
                                              ReaderRuntimePolicy candidate, QString envelope, UtcInstant now)
{
    // A failing secret store fails the acceptance: an entry that could not be read is never replaced.
    QCoro::Task<std::optional<QString>> reading = storage.read();
    const std::optional<QString> text = co_await std::move(reading);
    // With no stored text there is nothing to compare against, and the candidate is written
    // directly.
    if (text) {
        std::optional<ReaderStoredRuntimePolicy> stored;
        bool unusable = false;
        try {
            QCoro::Task<ReaderStoredRuntimePolicy> verifying =
                verifyRecord(verifier, parseRecord(*text), now);
            stored.emplace(co_await std::move(verifying));
        } catch (const FormatError &) {
            unusable = true;
        }
        if (unusable) {
            // Without this no policy could ever replace a record that stopped verifying (its key
            // retired from a newer build's registry, say). What is still readable keeps the rollback
            // rule; a record without a readable sequence is simply replaced.
            const LenientRecord lenient = readLeniently(*text);
            // For example, an unverifiable record whose policy_sequence reads as 7 still refuses a
            // candidate that classifyReaderPolicySequence calls a rollback against 7 and the
            // stored digest. A record with no readable sequence is simply replaced.
            if (lenient.policySequence &&
                classifyReaderPolicySequence(lenient.envelopeSha256, *lenient.policySequence, candidate) ==
                    ReaderPolicyAcceptance::rollback) {
                failFormat("Reader policy rollback rejected.");
            }
        } else {
            switch (classifyReaderPolicySequence(stored->policy().envelopeSha256(),
                                                 stored->policy().policySequence(), candidate)) {
            case ReaderPolicyAcceptance::rollback:
                failFormat("Reader policy rollback rejected.");
            // A replay writes no new record and keeps the stored policy in force. observeQueued is
            // called directly because this job already runs on the queue.
            case ReaderPolicyAcceptance::replay: {
                QCoro::Task<ReaderStoredRuntimePolicy> observing =
                    observeQueued(verifier, storage, now, *stored);
                co_await std::move(observing);
                co_return stored->policy();
            }
            case ReaderPolicyAcceptance::accepted:
                break;
            }
        }
    }
    // A newly accepted policy starts its observed time at now, even after a later observation.
    QCoro::Task<void> writing = storage.write(formatRecord(
        StoredRecord{candidate.policySequence(), candidate.envelopeSha256(), std::move(envelope), now, now}));
    // The write completes before the candidate is returned, so a caller sees the policy as
    // accepted only once it is stored.
    co_await std::move(writing);
    co_return candidate;
}

// The job is made outside the coroutine, where its closure is an ordinary temporary.
QCoro::Task<ReaderRuntimePolicy>
enqueueAcceptance(SerialQueue queue, std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier,
                  ReaderPolicySecureStorage storage, ReaderRuntimePolicy candidate, QString envelope,
                  UtcInstant now)
{
    return queue.enqueue([verifier = std::move(verifier), storage = std::move(storage),
                          candidate = std::move(candidate), envelope = std::move(envelope),
                          now] { return acceptQueued(verifier, storage, candidate, envelope, now); });
}

QCoro::Task<ReaderRuntimePolicy> acceptEnvelope(std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier,
                                                ReaderPolicySecureStorage storage, SerialQueue queue,
                                                QString envelopeText, UtcInstant now)
{
    // Verification reads nothing of the record, so only what follows it waits for the queue.
    QCoro::Task<ReaderRuntimePolicy> verifying =
        verifier->verify(envelopeText, now, ReaderPolicyExpiry::refused);
    // A candidate that fails verification or has expired fails here, before anything is queued, so
    // a bad fetch never waits behind other jobs or holds the queue.
    ReaderRuntimePolicy candidate = co_await std::move(verifying);
    QCoro::Task<ReaderRuntimePolicy> queued =
        enqueueAcceptance(queue, verifier, storage, candidate, trimReaderPolicyEnvelope(envelopeText), now);
    co_return co_await std::move(queued);
}

} // namespace

ReaderRuntimePolicyStore::ReaderRuntimePolicyStore(
    std::shared_ptr<const ReaderRuntimePolicyVerifier> verifier, ReaderPolicySecureStorage storage)
    : _verifier(std::move(verifier)), _storage(std::move(storage))
{
    // Every task of the store uses the verifier, so a null one is refused at construction instead
    // of at first use.
    if (!_verifier) {
        throw StateError(QStringLiteral("The policy store needs a verifier."));
    }
}

QCoro::Task<std::optional<ReaderStoredRuntimePolicy>> ReaderRuntimePolicyStore::loadState(UtcInstant now)
{
    // Queued too, so that a load sees every write started before it.
    return _queue.enqueue(
        [verifier = _verifier, storage = _storage, now] { return loadQueued(verifier, storage, now); });
}

QCoro::Task<ReaderRuntimePolicy> ReaderRuntimePolicyStore::validate(QString envelopeText,
                                                                    UtcInstant now) const
{
    // Not queued, because it neither reads nor writes the record; expiry is refused here as it is
    // for any fetched envelope.
    return verifyEnvelope(_verifier, std::move(envelopeText), now, ReaderPolicyExpiry::refused);
}

QCoro::Task<ReaderRuntimePolicy> ReaderRuntimePolicyStore::accept(QString envelopeText, UtcInstant now)
{
    return acceptEnvelope(_verifier, _storage, _queue, std::move(envelopeText), now);
}

QCoro::Task<ReaderStoredRuntimePolicy>
ReaderRuntimePolicyStore::observeTime(UtcInstant now, ReaderStoredRuntimePolicy storedPolicy)
{
    // storedPolicy is moved into the job, so the caller's copy may go away before the queue
    // reaches this job.
    return _queue.enqueue(
        [verifier = _verifier, storage = _storage, now, storedPolicy = std::move(storedPolicy)] {
            return observeQueued(verifier, storage, now, storedPolicy);
        });
}

} // namespace lunveris
