#pragma once

#include "account/reader_account_profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lunveris {

/// What lets a user who signed in before keep reading in the runtime policy's offline grace period: the
/// profile and entitled works of the last work library, bound to the access token by its digest. The
/// token itself is never part of it.
struct ReaderOfflineAuthorizationSnapshot {
    /// Lowercase hexadecimal SHA-256 of the token's UTF-8 bytes.
    QString accessTokenSha256;
    QString email;
    std::optional<QString> firstName;
    QString role;
    bool emailVerified = false;
    /// A set: each id once, ascending by UTF-16 code units.
    QStringList entitledWorkIds;

    /// The snapshot of the token's session; the ids are taken as a set.
    static ReaderOfflineAuthorizationSnapshot
    of(const QString &accessToken, const ReaderAccountProfile &profile, const QStringList &entitledWorkIds);
    /// Lowercase hexadecimal SHA-256 of accessToken's UTF-8 bytes.
    static QString digestOf(const QString &accessToken);

    /// The stored text, with the schema, the members in their fixed order and the ids sorted.
    QByteArray toJson() const;
    /// The snapshot a stored text holds, or nothing when the text is not JSON or breaks any rule.
    static std::optional<ReaderOfflineAuthorizationSnapshot> fromJson(QByteArrayView text);

    ReaderAccountProfile profile() const;

    friend bool operator==(const ReaderOfflineAuthorizationSnapshot &,
                           const ReaderOfflineAuthorizationSnapshot &) = default;
};

} // namespace lunveris
