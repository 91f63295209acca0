// Every envelope text ends in a verified policy or a FormatError, never in a crash, another exception
// or a wait: the registry and the clock are fixed. Each input is verified as it is, and then once more
// re-signed with the registry's own key (made at start, never stored), so that inputs whose payload
// is valid reach the signature check and the policy itself, not only the checks before it.

#include "package-tools/reader_policy_envelope_signer.h"
#include "platform/base64.h"
#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/sha256_hasher.h"
#include "updates/canonical_json.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

namespace {

using namespace lunveris;
using test::ReaderPolicyEnvelopeSigner;

[[noreturn]] void failInvariant(const char *what)
{
    std::fprintf(stderr, "Policy verification broke an invariant: %s\n", what);
    std::abort();
}

struct Fixture {
    ReaderPolicyEnvelopeSigner signer{QStringLiteral("reader-policy-fuzz")};
    std::shared_ptr<Ed25519ReaderRuntimePolicyVerifier> verifier =
        test::makeTestPolicyVerifier(std::make_shared<const QString>(signer.registryText()));
};

const Fixture &fixture()
{
    static const Fixture instance;
    return instance;
}

struct Outcome {
    bool done = false;
    std::optional<ReaderRuntimePolicy> policy;
};

QCoro::Task<void> record(QCoro::Task<ReaderRuntimePolicy> task, Outcome *outcome)
{
    try {
        outcome->policy.emplace(co_await std::move(task));
    } catch (const FormatError &) {
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        failInvariant("a failure other than a FormatError");
    }
    outcome->done = true;
}

void verify(const QString &envelopeText, ReaderPolicyExpiry expiry)
{
    Outcome outcome;
    record(fixture().verifier->verify(envelopeText, ReaderPolicyEnvelopeSigner::defaultIssuedAt, expiry),
           &outcome);
    // The registry arrives at once, so nothing may be left waiting.
    if (!outcome.done) {
        failInvariant("verification did not complete");
    }
    if (outcome.policy && outcome.policy->envelopeSha256() !=
                              encodeLowerHex(sha256(trimReaderPolicyEnvelope(envelopeText).toUtf8()))) {
        failInvariant("the envelope digest is not that of the trimmed text");
    }
}

// The payload bytes of an input that looks like an envelope, to be signed again.
std::optional<QByteArray> payloadOf(QByteArrayView input)
{
    try {
        const JsonValue envelope = parseJson(input);
        const JsonValue *payload =
            envelope.isObject() ? envelope.toObject().value(u"payload_base64") : nullptr;
        if (payload != nullptr && payload->isString()) {
            return decodeBase64(QStringView(payload->toString()), Base64Variant::standard);
        }
    } catch (const FormatError &) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    verify(text, ReaderPolicyExpiry::refused);
    verify(text, ReaderPolicyExpiry::allowed);
    if (const std::optional<QByteArray> payload = payloadOf(input)) {
        const QByteArray resigned = encodeCanonicalJson(fixture().signer.envelope(*payload));
        verify(QString::fromUtf8(resigned), ReaderPolicyExpiry::refused);
    }
    return 0;
}
