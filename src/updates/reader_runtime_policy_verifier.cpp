/*
 * Computes the canonical envelope text by cutting the input before its trailing white space.
 */
#include "updates/reader_runtime_policy_verifier.h"

#include "platform/text.h"

namespace lunveris {

QString trimReaderPolicyEnvelope(const QString &envelopeText)
{
    return envelopeText.left(trimTextEnd(envelopeText).size());
}

} // namespace lunveris
