/*
 * Reads and writes the record of how a marker's last move was decided: the relation, the
 * authority, the confirmation time, the source and target language codes, and the source and
 * target anchor identities. fromJson reads all seven members and refuses the record if any one
 * fails, while toJson writes the same keys, with both identities as nested objects.
 */
#include "reading/study_marker_resolution.h"

#include "platform/json_value.h"
#include "reading/study_marker_json.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace marker_json = study_marker_json;

namespace {

// An identity must be a nested JSON object that parses as a canonical anchor; any other kind or a
// malformed anchor yields nothing.
std::optional<CanonicalReadingAnchor> identity(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    return CanonicalReadingAnchor::fromJson(value->toObject());
}

} // namespace

// Matching is exact and case-sensitive, so "Merge" or "semantic_rewrite" is refused.
bool StudyMarkerResolution::isRelation(QStringView relation)
{
    return relation == u"merge" || relation == u"split" || relation == u"semanticRewrite" ||
           relation == u"languageTransition";
}

std::optional<StudyMarkerResolution> StudyMarkerResolution::fromJson(const JsonValue &value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = value.toObject();
    std::optional<QString> relation = marker_json::string(object, u"relation");
    std::optional<QString> authority = marker_json::string(object, u"authority");
    const std::optional<UtcInstant> confirmedAt =
        marker_json::time(object, u"confirmed_at", marker_json::historyTimeGrammar());
    std::optional<QString> source = marker_json::nonEmptyString(object, u"source_language_code");
    std::optional<QString> target = marker_json::nonEmptyString(object, u"target_language_code");
    std::optional<CanonicalReadingAnchor> sourceIdentity = identity(object, u"source_identity");
    std::optional<CanonicalReadingAnchor> targetIdentity = identity(object, u"target_identity");
    // Only the participantConfirmed authority is accepted; a missing authority also compares
    // unequal and rejects the record.
    if (!relation || !isRelation(*relation) || authority != participantConfirmed || !confirmedAt || !source ||
        !target || !sourceIdentity || !targetIdentity) {
        return std::nullopt;
    }
    return StudyMarkerResolution{std::move(*relation),      std::move(*authority), *confirmedAt,
                                 std::move(*source),        std::move(*target),    std::move(*sourceIdentity),
                                 std::move(*targetIdentity)};
}

JsonObject StudyMarkerResolution::toJson() const
{
    // The keys match those read by fromJson, so a written resolution reads back with the same
    // values.
    return JsonObject{{u"relation"_s, relation},
                      {u"authority"_s, authority},
                      {u"confirmed_at"_s, confirmedAt.toIso8601()},
                      {u"source_language_code"_s, sourceLanguageCode},
                      {u"target_language_code"_s, targetLanguageCode},
                      {u"source_identity"_s, sourceIdentity.toJson()},
                      {u"target_identity"_s, targetIdentity.toJson()}};
}

} // namespace lunveris
