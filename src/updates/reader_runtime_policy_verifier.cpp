#include "updates/reader_runtime_policy_verifier.h"

#include "platform/text.h"

namespace lunveris {

QString trimReaderPolicyEnvelope(const QString &envelopeText)
{
    // Every white-space character is in the Basic Multilingual Plane, so code units suffice.
    qsizetype end = envelopeText.size();
    while (end > 0) {
        const char16_t unit = envelopeText.at(end - 1).unicode();
        if (!isUnicodeWhiteSpace(unit) && unit != 0xFEFF) {
            break;
        }
        --end;
    }
    return envelopeText.left(end);
}

} // namespace lunveris
