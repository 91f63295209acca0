/*
 * Tests the platform offline-authorization store against an in-memory secret store that the
 * fixture shares with it, so a test can plant raw text under the store's key and peek at what was
 * written. A written snapshot is kept as its own JSON text and reads back equal. Removing the
 * snapshot deletes the entry. Text that is not JSON, or JSON with an unexpected schema, reads as
 * no snapshot and is left in place. Failures of the secret store come back to the caller as
 * SecretStoreError.
 */
#include "account/platform_reader_offline_authorization_store.h"

#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

#include "support/failure_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// The key the store is expected to use; peek and plant go through it, so the tests fail if the
// store writes anywhere else.
const QString key = u"lunveris.reader.offline-authorization.v1"_s;

class PlatformReaderOfflineAuthorizationStoreTest : public ::testing::Test {
protected:
    static ReaderOfflineAuthorizationSnapshot snapshot()
    {
        return ReaderOfflineAuthorizationSnapshot::of(
            u"a.b.c"_s, ReaderAccountProfile{u"reader@lunveris.example"_s, u"Mara"_s, u"reader"_s, true},
            {u"salt-road"_s, u"lantern-keeper"_s});
    }

    std::shared_ptr<MemorySecretStore> _secrets = std::make_shared<MemorySecretStore>();
    PlatformReaderOfflineAuthorizationStore _store{_secrets};
};

TEST_F(PlatformReaderOfflineAuthorizationStoreTest, TheSnapshotIsStoredAsItsJsonText)
{
    // An empty secret store reads as std::nullopt rather than failing.
    EXPECT_EQ(test::runTask(_store.read()), std::nullopt);

    test::runTask(_store.write(snapshot()));

    EXPECT_EQ(_secrets->peek(key), QString::fromUtf8(snapshot().toJson()));
    EXPECT_EQ(test::runTask(_store.read()), snapshot());
    test::runTask(_store.remove());
    EXPECT_EQ(_secrets->peek(key), std::nullopt);
}

TEST_F(PlatformReaderOfflineAuthorizationStoreTest, AnInvalidStoredSnapshotReadsAsNoneAndStays)
{
    // Valid JSON with schema 2 is still refused, so a read checks the content, not only that the
    // text parses.
    _secrets->plant(key, u"{\"schema\":2}"_s);
    EXPECT_EQ(test::runTask(_store.read()), std::nullopt);
    _secrets->plant(key, u"not json"_s);
    EXPECT_EQ(test::runTask(_store.read()), std::nullopt);
    // The refused text is not erased by the read, so a bad entry stays until a remove or a write
    // replaces it.
    EXPECT_EQ(_secrets->peek(key), u"not json"_s);
}

TEST_F(PlatformReaderOfflineAuthorizationStoreTest, SecretStoreFailuresReachTheCaller)
{
    _secrets->failNextRead();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.read()), SecretStoreError().message());
    _secrets->failNextWrite();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.write(snapshot())), SecretStoreError().message());
    _secrets->failNextRemove();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.remove()), SecretStoreError().message());
}

} // namespace
} // namespace lunveris
