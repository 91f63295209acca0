/*
 * Builds, parses and writes the installation receipt. forInstallation takes the identity from the
 * validated package and prefers the catalog's normalised version and hash. fromJsonText reads a
 * strict format and answers nothing, instead of throwing, for a parse error or any breach.
 * toJsonText writes the same eight members with schema version 1.
 */
#include "publications/publication_installation_receipt.h"

#include "platform/errors.h"
#include "platform/json_members.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/text.h"
#include "platform/whole_pattern.h"
#include "publications/publication_model.h"
#include "publications/publication_package_fields.h"
#include "publications/validated_publication_package.h"

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;
using json::findString;

// Null unless the member is a string that isNonEmptyText accepts. fromJsonText treats null as a
// broken receipt.
const QString *nonEmptyText(const JsonObject &object, QLatin1StringView key)
{
    const QString *text = findString(object, key);
    return text != nullptr && isNonEmptyText(*text) ? text : nullptr;
}

const QString *sha256Text(const JsonObject &object, QLatin1StringView key)
{
    // The pattern accepts either letter case. fromJsonText lower-cases the digests afterwards.
    static const WholePattern pattern(u"[a-fA-F0-9]{64}"_s);
    const QString *text = findString(object, key);
    return text != nullptr && pattern.matches(*text) ? text : nullptr;
}

} // namespace

PublicationInstallationReceipt
PublicationInstallationReceipt::forInstallation(const ValidatedPublicationPackage &package,
                                                const std::optional<PublicationModel> &catalogPublication)
{
    PublicationInstallationReceipt receipt;
    receipt.publicationId = package.publicationId;
    receipt.workId = package.workId;
    receipt.languageCode = package.languageCode;
    // A catalog entry gives its normalised version; without a catalog entry, the package's own
    // signed version is recorded.
    receipt.catalogVersion =
        catalogPublication ? catalogPublication->normalizedVersion() : package.publicationVersion;
    const std::optional<QString> catalogHash =
        catalogPublication ? catalogPublication->normalizedFileHash() : std::nullopt;
    // The catalog's hash is used only when the entry has one. The fallback package digest is
    // lower-cased, so both digests stay lower-case, as the receipt's rules require.
    receipt.catalogFileHash = catalogHash ? *catalogHash : package.packageSha256.toLower();
    receipt.packageIdentity = package.packageIdentity.toLower();
    receipt.signingKeyId = package.signingKeyId;
    return receipt;
}

std::optional<PublicationInstallationReceipt>
PublicationInstallationReceipt::fromJsonText(QByteArrayView bytes)
{
    JsonValue document;
    try {
        // A parse failure means an unreadable receipt, so it gives nothing. Other exceptions still
        // propagate.
        document = parseJson(bytes);
    } catch (const FormatError &) {
        return std::nullopt;
    }
    if (!document.isObject()) {
        return std::nullopt;
    }
    const JsonObject &object = document.toObject();
    // A member missing or added breaks the format, as does a schema_version that fails
    // json::isInteger against 1.
    if (!json::hasExactMembers(object, {"schema_version"_L1, "publication_id"_L1, "work_id"_L1,
                                        "language_code"_L1, "catalog_version"_L1, "catalog_file_hash"_L1,
                                        "package_identity"_L1, "signing_key_id"_L1}) ||
        !json::isInteger(object, "schema_version"_L1, 1)) {
        return std::nullopt;
    }
    const QString *publicationId = nonEmptyText(object, "publication_id"_L1);
    const QString *workId = nonEmptyText(object, "work_id"_L1);
    const QString *languageCode = nonEmptyText(object, "language_code"_L1);
    const QString *catalogVersion = nonEmptyText(object, "catalog_version"_L1);
    const QString *catalogFileHash = sha256Text(object, "catalog_file_hash"_L1);
    const QString *packageIdentity = sha256Text(object, "package_identity"_L1);
    const QString *signingKeyId = nonEmptyText(object, "signing_key_id"_L1);
    // Any member failing its check, such as an empty work_id or a 63-digit hash, rejects the whole
    // receipt.
    if (publicationId == nullptr || workId == nullptr || languageCode == nullptr ||
        catalogVersion == nullptr || catalogFileHash == nullptr || packageIdentity == nullptr ||
        signingKeyId == nullptr) {
        return std::nullopt;
    }
    // The digests are lowered here, so the defaulted operator== compares them without regard to
    // the case they were written in.
    return PublicationInstallationReceipt{*publicationId,
                                          *workId,
                                          *languageCode,
                                          *catalogVersion,
                                          catalogFileHash->toLower(),
                                          packageIdentity->toLower(),
                                          *signingKeyId};
}

QByteArray PublicationInstallationReceipt::toJsonText() const
{
    const JsonObject object{
        {u"schema_version"_s, 1},
        {u"publication_id"_s, publicationId},
        {u"work_id"_s, workId},
        {u"language_code"_s, languageCode},
        {u"catalog_version"_s, catalogVersion},
        {u"catalog_file_hash"_s, catalogFileHash},
        {u"package_identity"_s, packageIdentity},
        {u"signing_key_id"_s, signingKeyId},
    };
    // The compact JSON is followed by one line feed, giving the fixed file bytes.
    return writeJson(object) + '\n';
}

} // namespace lunveris
