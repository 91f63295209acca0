/*
 * Tests the platform session store, which keeps the access token as plain text under one fixed key
 * in an in-memory secret store that the fixture shares with it. The round trip of write, read and
 * delete is checked through peek. Each failure of the secret store reaches the caller as
 * SecretStoreError. One test checks that a write task started before its store object is destroyed
 * still completes.
 */
#include "account/platform_secure_session_store.h"

#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

#include "support/failure_of.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

class PlatformSecureSessionStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<MemorySecretStore> _secrets = std::make_shared<MemorySecretStore>();
    PlatformSecureSessionStore _store{_secrets};
};

TEST_F(PlatformSecureSessionStoreTest, TheTokenIsStoredAsGivenUnderItsKey)
{
    // With nothing stored, the token reads as std::nullopt.
    EXPECT_EQ(test::runTask(_store.readAccessToken()), std::nullopt);

    test::runTask(_store.writeAccessToken(u"a.b.c"_s));

    EXPECT_EQ(_secrets->peek(u"lunveris.reader.access-token"_s), u"a.b.c"_s);
    EXPECT_EQ(test::runTask(_store.readAccessToken()), u"a.b.c"_s);
    test::runTask(_store.deleteAccessToken());
    EXPECT_EQ(_secrets->peek(u"lunveris.reader.access-token"_s), std::nullopt);
    // A second delete with no entry left completes without throwing.
    test::runTask(_store.deleteAccessToken());
}

TEST_F(PlatformSecureSessionStoreTest, SecretStoreFailuresReachTheCaller)
{
    _secrets->failNextRead();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.readAccessToken()), SecretStoreError().message());
    _secrets->failNextWrite();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.writeAccessToken(u"t"_s)),
              SecretStoreError().message());
    _secrets->failNextRemove();
    EXPECT_EQ(test::failureOf<SecretStoreError>(_store.deleteAccessToken()), SecretStoreError().message());
}

TEST_F(PlatformSecureSessionStoreTest, ATaskOutlivesItsStore)
{
    auto store = std::make_unique<PlatformSecureSessionStore>(_secrets);
    // The task is only created here and has not run yet; the store object is destroyed before the
    // task is driven.
    QCoro::Task<void> writing = store->writeAccessToken(u"t"_s);
    store.reset();
    test::runTask(std::move(writing));
    // The write still lands, so a running task does not depend on the store object staying alive.
    EXPECT_EQ(_secrets->peek(u"lunveris.reader.access-token"_s), u"t"_s);
}

} // namespace
} // namespace lunveris
