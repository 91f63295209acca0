/*
 * Checks how PublicationTrustRegistry::fromJson reads a trusted-keys document and which documents
 * it refuses. Valid documents start from one base registry of two keys, and each reject case
 * changes one member, at the top level or in one key, before writing the JSON text. Parameterised
 * cases pair that text with the exact FormatError message expected, so they also fix which message
 * each kind of fault produces. Two further tests load the shipped registry file and the registry
 * compiled into the resources.
 */
#include "publications/publication_trust_registry.h"

#include "package-tools/package_builder.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_writer.h"
#include "platform/resource_asset_reader.h"
#include "support/failure_of.h"

#include <gtest/gtest.h>

#include <functional>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Two distinct 32-byte public keys, each made of one repeated byte, so lookups and fingerprints
// can tell them apart.
const QByteArray firstKey = QByteArray(32, '\x11');
const QByteArray secondKey = QByteArray(32, '\x22');

JsonObject validRegistry()
{
    // The base valid document: publisher-a with firstKey, and a second key passed with the extra
    // true flag, which the first test shows is read as inactive.
    return test::trustRegistryDocument(
        {test::trustRegistryKeyObject({u"publisher-a"_s, firstKey}),
         test::trustRegistryKeyObject({u"publisher-b.2026"_s, secondKey, true})});
}

// The registry with change applied to its key at index.
JsonObject withKey(int index, const std::function<void(JsonObject &)> &change)
{
    // Reads the trusted_keys array and the key at index out, lets change edit the key, then writes
    // the key back into the array and the array back into the registry; index must be 0 or 1 for
    // this base document.
    JsonObject registry = validRegistry();
    JsonArray keys = registry.value(u"trusted_keys")->toArray();
    JsonObject key = keys[index].toObject();
    change(key);
    keys[index] = key;
    registry.insert(u"trusted_keys"_s, keys);
    return registry;
}

std::function<void(JsonObject &)> setMember(const QString &key, JsonValue value)
{
    // Captures key and value by value, because the returned function runs later, inside withKey,
    // after this call has returned.
    return [key, value](JsonObject &object) { object.insert(key, value); };
}

TEST(PublicationTrustRegistryTest, ReadsActiveAndRevokedKeys)
{
    // The revoked key is kept in the registry too; its revocation shows as isActive false.
    const PublicationTrustRegistry registry = PublicationTrustRegistry::fromJson(writeJson(validRegistry()));
    ASSERT_EQ(registry.keys().size(), 2);
    ASSERT_NE(registry.key(u"publisher-a"_s), nullptr);
    EXPECT_EQ(registry.key(u"publisher-a"_s)->publicKey, firstKey);
    EXPECT_TRUE(registry.key(u"publisher-a"_s)->isActive);
    EXPECT_EQ(registry.key(u"publisher-b.2026"_s)->publicKey, secondKey);
    EXPECT_FALSE(registry.key(u"publisher-b.2026"_s)->isActive);
    // An id absent from the registry yields nullptr rather than a throw.
    EXPECT_EQ(registry.key(u"publisher-c"_s), nullptr);
}

// The shipped registry holds only keys whose private halves nobody has; whatever registry a build compiles
// in must be valid, or every package would fail.
TEST(PublicationTrustRegistryTest, ShippedAndCompiledRegistriesAreValid)
{
    // The file path comes from the LUNVERIS_SHIPPED_PUBLICATION_TRUST_REGISTRY build definition,
    // read with 1 << 20 (1048576) as the size argument.
    const PublicationTrustRegistry shipped = PublicationTrustRegistry::fromJson(
        readFileBytes(QStringLiteral(LUNVERIS_SHIPPED_PUBLICATION_TRUST_REGISTRY), 1 << 20));
    // Exactly one key id is expected, compared as the list of keys of the registry's key map.
    EXPECT_EQ(shipped.keys().keys(), QList<QString>{u"lunveris-publications-2026"_s});
    const PublicationTrustRegistry compiled = PublicationTrustRegistry::fromJson(
        ResourceAssetReader().readBytes(u"assets/publication-trust.v1.json"_s));
    // The compiled-in asset may differ per build, so only its being non-empty is required.
    EXPECT_FALSE(compiled.keys().isEmpty());
}

TEST(PublicationTrustRegistryTest, TimestampsAreNotParsed)
{
    // Arbitrary text in created_at_utc is accepted, while the CreatedAtNull case below shows a
    // non-text value is still refused.
    const JsonObject registry = withKey(0, setMember(u"created_at_utc"_s, u"whenever"_s));
    EXPECT_EQ(PublicationTrustRegistry::fromJson(writeJson(registry)).keys().size(), 2);
}

// One rejection row: name becomes the test name suffix, text is the raw bytes handed to fromJson,
// and message is the exact FormatError text expected.
struct RegistryCase {
    const char *name;
    QByteArray text;
    const char *message;
};

class PublicationTrustRegistryRejectTest : public testing::TestWithParam<RegistryCase> {};

TEST_P(PublicationTrustRegistryRejectTest, FailsWithItsMessage)
{
    // failureOf runs the lambda and yields the message of the FormatError it throws; the row is
    // fetched through GetParam inside the lambda, so the lambda captures nothing.
    EXPECT_EQ(test::failureOf<FormatError>([] { PublicationTrustRegistry::fromJson(GetParam().text); }),
              QString::fromUtf8(GetParam().message));
}

QByteArray text(const JsonObject &registry)
{
    return writeJson(registry);
}

RegistryCase keyCase(const char *name, int index, std::function<void(JsonObject &)> change,
                     const char *message = "Invalid publication trust key.")
{
    // Serialises the base registry with one key changed; message defaults to the key error that
    // most rows of the Keys suite expect.
    return RegistryCase{name, text(withKey(index, change)), message};
}

JsonObject registryWith(const QString &key, JsonValue value)
{
    // Adds or replaces one top-level member of the base registry, whose valid trusted_keys stay
    // unless key is trusted_keys itself.
    JsonObject registry = validRegistry();
    registry.insert(key, value);
    return registry;
}

// Top-level faults: unparsable text, a non-object, bad UTF-8 (the trailing \xC3 opens a two-byte
// sequence with no continuation byte), a wrong schema_version or trusted_keys of the wrong type
// give the registry message; an extra or missing member gives the signed package field message; no
// keys, or no active key, gives the empty trust message. SchemaDecimal shows 1.0 is not accepted
// as version 1, and a non-object entry in the list already gives the key message.
INSTANTIATE_TEST_SUITE_P(
    Document, PublicationTrustRegistryRejectTest,
    testing::Values(
        RegistryCase{"NotJson", "{\"schema_version\":", "Invalid publication trust registry."},
        RegistryCase{"NotAnObject", "[]", "Invalid publication trust registry."},
        RegistryCase{"InvalidUtf8", "{\"schema_version\":1,\"trusted_keys\":[],\"x\":\"\xC3\"}",
                     "Invalid publication trust registry."},
        RegistryCase{"ExtraMember", text(registryWith(u"comment"_s, u"x"_s)),
                     "Unexpected signed package field."},
        RegistryCase{"MissingMember", "{\"schema_version\":1}", "Unexpected signed package field."},
        RegistryCase{"SchemaTwo", text(registryWith(u"schema_version"_s, 2)),
                     "Invalid publication trust registry."},
        RegistryCase{"SchemaDecimal", text(registryWith(u"schema_version"_s, 1.0)),
                     "Invalid publication trust registry."},
        RegistryCase{"KeysNotAList", text(registryWith(u"trusted_keys"_s, JsonObject{})),
                     "Invalid publication trust registry."},
        RegistryCase{"KeyNotAnObject", text(registryWith(u"trusted_keys"_s, JsonArray{u"publisher-a"_s})),
                     "Invalid publication trust key."},
        RegistryCase{"NoKeys", text(registryWith(u"trusted_keys"_s, JsonArray{})),
                     "Production publication trust is empty."},
        keyCase(
            "EveryKeyRevoked", 0,
            [](JsonObject &key) {
                // Key 0 is revoked here and key 1 already was, so no active key remains;
                // revoked_at_utc is set too, since a revoked key without it fails as
                // RevokedWithoutTime does.
                key.insert(u"status"_s, u"revoked"_s);
                key.insert(u"revoked_at_utc"_s, u"2026-02-01T00:00:00Z"_s);
            },
            "Production publication trust is empty.")),
    [](const testing::TestParamInfo<RegistryCase> &info) { return info.param.name; });

// Key-level faults in one key of an otherwise valid registry: ids must be lower-case text, may not
// start with a dot, are refused in forms such as publisher-test and fixture.1, and must be unique
// (KeyIdTwice gives key 1 the id of key 0); algorithm, environment, status and purpose must match
// exactly; public_key must be standard base64 of 32 bytes; the fingerprint must be the key's own;
// timestamps must be text, and a revoked key needs revoked_at_utc while an active key may not
// carry one.
INSTANTIATE_TEST_SUITE_P(
    Keys, PublicationTrustRegistryRejectTest,
    testing::Values(
        keyCase("ExtraMember", 0, setMember(u"note"_s, u"x"_s), "Unexpected signed package field."),
        keyCase(
            "MissingMember", 0, [](JsonObject &key) { key.remove(u"purpose"); },
            "Unexpected signed package field."),
        keyCase("KeyIdWithTest", 0, setMember(u"key_id"_s, u"publisher-test"_s)),
        keyCase("KeyIdWithFixture", 0, setMember(u"key_id"_s, u"fixture.1"_s)),
        keyCase("KeyIdUpperCase", 0, setMember(u"key_id"_s, u"Publisher"_s)),
        keyCase("KeyIdStartsWithDot", 0, setMember(u"key_id"_s, u".publisher"_s)),
        keyCase("KeyIdNotText", 0, setMember(u"key_id"_s, 7)),
        keyCase("KeyIdTwice", 1, setMember(u"key_id"_s, u"publisher-a"_s)),
        keyCase("AlgorithmLowerCase", 0, setMember(u"algorithm"_s, u"ed25519"_s)),
        keyCase("PublicKeyNotBase64", 0, setMember(u"public_key"_s, u"not base64"_s)),
        keyCase("PublicKeyUrlSafe", 0,
                setMember(u"public_key"_s, u"__________________________________________8="_s)),
        keyCase("PublicKeyOf31Bytes", 0,
                setMember(u"public_key"_s, u"EREREREREREREREREREREREREREREREREREREREREQ=="_s)),
        keyCase("EnvironmentStaging", 0, setMember(u"environment"_s, u"staging"_s)),
        keyCase("StatusUnknown", 0, setMember(u"status"_s, u"disabled"_s)),
        keyCase("PurposeOther", 0, setMember(u"purpose"_s, u"policy-signing"_s)),
        keyCase("FingerprintOfAnotherKey", 0,
                setMember(u"fingerprint_sha256"_s, test::trustRegistryKeyObject({u"x"_s, secondKey})
                                                       .value(u"fingerprint_sha256")
                                                       ->toString())),
        keyCase("FingerprintUpperCase", 0,
                [](JsonObject &key) {
                    // Only the case of the letters differs from the key's own fingerprint, yet the
                    // key is refused.
                    key.insert(u"fingerprint_sha256"_s,
                               key.value(u"fingerprint_sha256")->toString().toUpper());
                }),
        keyCase("CreatedAtNull", 0, setMember(u"created_at_utc"_s, nullptr)),
        keyCase("ActivatedAtNumber", 0, setMember(u"activated_at_utc"_s, 2026)),
        keyCase("RevokedWithoutTime", 1, setMember(u"revoked_at_utc"_s, nullptr)),
        keyCase("ActiveWithRevocationTime", 0, setMember(u"revoked_at_utc"_s, u"2026-02-01T00:00:00Z"_s))),
    [](const testing::TestParamInfo<RegistryCase> &info) { return info.param.name; });

} // namespace
} // namespace lunveris
