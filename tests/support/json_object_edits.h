#pragma once

#include "platform/json_value.h"

#include <QString>

#include <utility>

namespace lunveris::test {

/// A copy of the object with the member set (appended when new), for tables of malformed documents.
inline JsonObject with(JsonObject object, const QString &key, JsonValue value)
{
    object.insert(key, std::move(value));
    return object;
}

/// A copy of the object without the member.
inline JsonObject without(JsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

/// The publication document with every chapter content listing no figures: as a package without figures
/// carries it, or without the figures whose files a test does not write.
inline JsonObject withNoFigures(const JsonObject &document)
{
    JsonArray publications;
    for (const JsonValue &publication : document.value(QStringLiteral("publications"))->toArray()) {
        JsonArray chapters;
        for (const JsonValue &chapter : publication.toObject().value(QStringLiteral("chapters"))->toArray()) {
            JsonArray languages;
            for (const JsonValue &language :
                 chapter.toObject().value(QStringLiteral("languages"))->toArray()) {
                languages.append(with(language.toObject(), QStringLiteral("figures"), JsonArray{}));
            }
            chapters.append(with(chapter.toObject(), QStringLiteral("languages"), languages));
        }
        publications.append(with(publication.toObject(), QStringLiteral("chapters"), chapters));
    }
    return with(document, QStringLiteral("publications"), publications);
}

} // namespace lunveris::test
