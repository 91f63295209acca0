/*
 * Reads and writes the seven anchor members of a JSON object: fromJson is a strict reader, and
 * appendMembersTo, which toJson uses, is the writer.
 */
#include "reading/canonical_reading_anchor.h"

#include "platform/json_value.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

// A missing key, a value of another type and an empty string all count as absent.
std::optional<QString> nonEmptyString(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString() || value->toString().isEmpty()) {
        return std::nullopt;
    }
    return value->toString();
}

} // namespace

std::optional<CanonicalReadingAnchor> CanonicalReadingAnchor::fromJson(const JsonObject &object)
{
    auto workId = nonEmptyString(object, u"work_id");
    auto passageId = nonEmptyString(object, u"passage_id");
    auto realizationId = nonEmptyString(object, u"realization_id");
    auto version = nonEmptyString(object, u"publication_version");
    auto hash = nonEmptyString(object, u"publication_content_hash");
    if (!workId || !passageId || !realizationId || !version || !hash) {
        return std::nullopt;
    }
    // An absent or null sentence_id means no sentence, but one that is present and not a non-empty
    // string rejects the whole anchor instead of just dropping the sentence.
    std::optional<QString> sentenceId;
    if (const JsonValue *sentence = object.value(u"sentence_id");
        sentence != nullptr && !sentence->isNull()) {
        if (!sentence->isString() || sentence->toString().isEmpty()) {
            return std::nullopt;
        }
        sentenceId = sentence->toString();
    }
    // An integer beyond int64 cannot lie inside any realisation, so it is no anchor either.
    const JsonValue *offset = object.value(u"relative_offset_within_realization");
    // The offset must pass isInteger and be at least 0; otherwise no anchor is read.
    if (offset == nullptr || !offset->isInteger() || offset->toInteger() < 0) {
        return std::nullopt;
    }
    return CanonicalReadingAnchor{std::move(*workId),        std::move(*passageId), std::move(sentenceId),
                                  std::move(*realizationId), offset->toInteger(),   std::move(*version),
                                  std::move(*hash)};
}

void CanonicalReadingAnchor::appendMembersTo(JsonObject &object) const
{
    object.insert(u"work_id"_s, workId);
    object.insert(u"passage_id"_s, passageId);
    // A missing sentence is written as an explicit null, which fromJson reads back as no sentence,
    // so the pair round-trips.
    object.insert(u"sentence_id"_s, sentenceId ? JsonValue(*sentenceId) : JsonValue());
    object.insert(u"realization_id"_s, realizationId);
    object.insert(u"relative_offset_within_realization"_s, relativeOffsetWithinRealization);
    object.insert(u"publication_version"_s, publicationVersion);
    object.insert(u"publication_content_hash"_s, publicationContentHash);
}

JsonObject CanonicalReadingAnchor::toJson() const
{
    // Starts from an empty object, so the result holds only the seven members.
    JsonObject object;
    appendMembersTo(object);
    return object;
}

} // namespace lunveris
