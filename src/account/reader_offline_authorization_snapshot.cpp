/*
 * Turns a signed-in session into the stored offline snapshot and back. of() copies the profile and
 * hashes the token, toJson() writes the members in a fixed order under schema 1, and fromJson()
 * returns nothing at the first member that breaks a rule. All three paths reduce the ids to a
 * sorted set without repeats, so equality and the stored text never depend on the order the server
 * sent them in.
 */
#include "account/reader_offline_authorization_snapshot.h"

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"

#include <algorithm>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// toJson writes this value and fromJson requires exactly it; any other value, or one that is not
// an integer, is rejected rather than migrated.
constexpr qint64 schemaVersion = 1;

/// Each id once, in UTF-16 code-unit order (QString's own order).
QStringList asSortedSet(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    // std::unique removes only adjacent repeats, so it needs the sort first: b, a, b sorts to a,
    // b, b and leaves a, b.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool isNonBlankString(const JsonValue *value)
{
    return value != nullptr && value->isString() && isNonEmptyText(value->toString());
}

} // namespace

ReaderOfflineAuthorizationSnapshot ReaderOfflineAuthorizationSnapshot::of(const QString &accessToken,
                                                                          const ReaderAccountProfile &profile,
                                                                          const QStringList &entitledWorkIds)
{
    ReaderOfflineAuthorizationSnapshot snapshot;
    // Only the digest is kept, so a token can later be matched against the snapshot without the
    // token being stored.
    snapshot.accessTokenSha256 = digestOf(accessToken);
    snapshot.email = profile.email;
    snapshot.firstName = profile.firstName;
    snapshot.role = profile.role;
    snapshot.emailVerified = profile.emailVerified;
    snapshot.entitledWorkIds = asSortedSet(entitledWorkIds);
    return snapshot;
}

QString ReaderOfflineAuthorizationSnapshot::digestOf(const QString &accessToken)
{
    return encodeLowerHex(sha256(accessToken.toUtf8()));
}

QByteArray ReaderOfflineAuthorizationSnapshot::toJson() const
{
    JsonArray ids;
    // Sorted again so that a snapshot built by hand with unsorted or repeated ids writes the same
    // text as its normalised form.
    for (const QString &id : asSortedSet(entitledWorkIds)) {
        ids.append(id);
    }
    return writeJson(JsonObject{
        {u"schema"_s, schemaVersion},
        {u"access_token_sha256"_s, accessTokenSha256},
        {u"email"_s, email},
        {u"first_name"_s, firstName ? JsonValue(*firstName) : JsonValue(nullptr)},
        {u"role"_s, role},
        {u"email_verified"_s, emailVerified},
        {u"entitled_work_ids"_s, ids},
    });
}

std::optional<ReaderOfflineAuthorizationSnapshot>
ReaderOfflineAuthorizationSnapshot::fromJson(QByteArrayView text)
{
    // Accepts the 64 lowercase hex digits that digestOf produces; uppercase digits fail.
    static const WholePattern digestPattern(u"[a-f0-9]{64}"_s);
    JsonValue document;
    try {
        document = parseJson(text);
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!document.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = document.toObject();
    const JsonValue *schema = object.value(u"schema");
    const JsonValue *digest = object.value(u"access_token_sha256");
    const JsonValue *email = object.value(u"email");
    const JsonValue *firstName = object.value(u"first_name");
    const JsonValue *role = object.value(u"role");
    const JsonValue *emailVerified = object.value(u"email_verified");
    const JsonValue *ids = object.value(u"entitled_work_ids");
    // Members not named here are ignored; first_name may be absent, null or a string, and every
    // other member is required with its type.
    if (schema == nullptr || !schema->isInteger() || schema->toInteger() != schemaVersion ||
        digest == nullptr || !digest->isString() || !digestPattern.matches(digest->toString()) ||
        !isNonBlankString(email) || !isNonBlankString(role) || emailVerified == nullptr ||
        !emailVerified->isBool() || ids == nullptr || !ids->isArray() ||
        (firstName != nullptr && !firstName->isNull() && !firstName->isString())) {
        return std::nullopt;
    }
    ReaderOfflineAuthorizationSnapshot snapshot;
    for (const JsonValue &id : ids->toArray()) {
        // A single invalid id rejects the whole snapshot rather than being dropped.
        if (!isNonBlankString(&id)) {
            return std::nullopt;
        }
        snapshot.entitledWorkIds.append(id.toString());
    }
    snapshot.entitledWorkIds = asSortedSet(std::move(snapshot.entitledWorkIds));
    snapshot.accessTokenSha256 = digest->toString();
    snapshot.email = email->toString();
    // A blank first name reads as none, as it does in the profile the snapshot was made from.
    if (firstName != nullptr && firstName->isString() && isNonEmptyText(firstName->toString())) {
        snapshot.firstName = firstName->toString();
    }
    snapshot.role = role->toString();
    snapshot.emailVerified = emailVerified->toBool();
    return snapshot;
}

ReaderAccountProfile ReaderOfflineAuthorizationSnapshot::profile() const
{
    // Rebuilds the profile in ReaderAccountProfile's member order: email, first name, role,
    // verified flag.
    return ReaderAccountProfile{email, firstName, role, emailVerified};
}

} // namespace lunveris
