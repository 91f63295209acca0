#include "platform/keychain_secret_store.h"

#include "support/failure_of.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace lunveris {
namespace {

// These tests write to a real Secret Service. tools/with-secret-service provides a private one and
// marks it with LUNVERIS_KEYRING_HOME; without that mark they skip rather than touch the user's own
// keyring.
class KeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("LUNVERIS_KEYRING_HOME")) {
            GTEST_SKIP() << "needs the private Secret Service of tools/with-secret-service";
        }
    }

    /// A key of its own per test, so that tests never see each other's entries.
    static QString key(const char *suffix = "")
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("lunveris.test.%1.%2%3")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()),
                 QString::fromUtf8(suffix));
    }

    KeychainSecretStore _store{QStringLiteral("LunverisReaderTests")};
};

TEST_F(KeychainSecretStoreTest, WritesReadsOverwritesAndRemoves)
{
    test::runTask(_store.write(key(), QStringLiteral("first")));
    EXPECT_EQ(test::runTask(_store.read(key())), QStringLiteral("first"));

    test::runTask(_store.write(key(), QStringLiteral("second")));
    EXPECT_EQ(test::runTask(_store.read(key())), QStringLiteral("second"));

    test::runTask(_store.remove(key()));
    EXPECT_EQ(test::runTask(_store.read(key())), std::nullopt);
}

TEST_F(KeychainSecretStoreTest, AMissingKeyReadsAsNothing)
{
    EXPECT_EQ(test::runTask(_store.read(key())), std::nullopt);
}

TEST_F(KeychainSecretStoreTest, RemovingAMissingKeySucceeds)
{
    test::runTask(_store.remove(key()));
    test::runTask(_store.write(key(), QStringLiteral("v")));
    test::runTask(_store.remove(key()));
    test::runTask(_store.remove(key()));
    EXPECT_EQ(test::runTask(_store.read(key())), std::nullopt);
}

// Sign-out overwrites a token it could not delete with an empty text, which must read back as empty
// rather than as a missing entry or a failure.
TEST_F(KeychainSecretStoreTest, AnEmptyValueReadsAsEmpty)
{
    test::runTask(_store.write(key(), QStringLiteral("token")));
    test::runTask(_store.write(key(), QString()));
    EXPECT_EQ(test::runTask(_store.read(key())), QString());
}

struct ValueCase {
    const char *name;
    QString value;
};

void PrintTo(const ValueCase &row, std::ostream *stream)
{
    *stream << row.name;
}

class KeychainSecretStoreValueTest : public KeychainSecretStoreTest,
                                     public ::testing::WithParamInterface<ValueCase> {};

TEST_P(KeychainSecretStoreValueTest, RoundTripsUnchanged)
{
    test::runTask(_store.write(key(), GetParam().value));
    const std::optional<QString> read = test::runTask(_store.read(key()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), GetParam().value.size());
    EXPECT_TRUE(*read == GetParam().value);
}

QString longValue()
{
    QString value;
    for (int i = 0; value.size() < 200'000; ++i) {
        value += QStringLiteral("%1:Grüße-東京-\U0001F4D6;").arg(i);
    }
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, KeychainSecretStoreValueTest,
    ::testing::Values(
        ValueCase{"Ascii", QStringLiteral("eyJhbGciOiJFZERTQSJ9.eyJleHAiOjE3NDA4MzA0MDB9.c2ln")},
        ValueCase{"NonAscii",
                  QStringLiteral("Grüße aus Zürich, Καλημέρα, 東京, مرحبا, \U0001F4D6\U0001F319")},
        ValueCase{"JsonWithSpacesAndNewlines",
                  QStringLiteral("{\"schema_version\":2,\n\t\"envelope\":\"  \\\"x\\\"  \"}\r\n  ")},
        ValueCase{"ByteOrderMarkInside", QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b")},
        ValueCase{"Long", longValue()}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.name); });

TEST_F(KeychainSecretStoreTest, KeysAndServicesKeepEntriesApart)
{
    KeychainSecretStore other(QStringLiteral("LunverisReaderTestsOther"));
    test::runTask(_store.write(key(".a"), QStringLiteral("mine")));
    test::runTask(_store.write(key(".b"), QStringLiteral("sibling")));

    EXPECT_EQ(test::runTask(other.read(key(".a"))), std::nullopt);
    test::runTask(other.write(key(".a"), QStringLiteral("theirs")));
    test::runTask(other.remove(key(".a")));
    EXPECT_EQ(test::runTask(_store.read(key(".a"))), QStringLiteral("mine"));
    EXPECT_EQ(test::runTask(_store.read(key(".b"))), QStringLiteral("sibling"));
}

// Each operation awaits its own job's finished signal; started together, none may take another's
// result.
TEST_F(KeychainSecretStoreTest, ConcurrentOperationsEachGetTheirOwnResult)
{
    auto first = _store.write(key(".1"), QStringLiteral("one"));
    auto second = _store.write(key(".2"), QStringLiteral("two"));
    auto readFirst = _store.read(key(".1"));
    auto readMissing = _store.read(key(".missing"));
    auto readSecond = _store.read(key(".2"));

    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(test::runTask(std::move(readSecond)), QStringLiteral("two"));
    EXPECT_EQ(test::runTask(std::move(readMissing)), std::nullopt);
    EXPECT_EQ(test::runTask(std::move(readFirst)), QStringLiteral("one"));
}

// The Secret Service stores a NUL-terminated string: a value with a NUL would come back cut short.
TEST_F(KeychainSecretStoreTest, AValueThatCannotSurviveIsRefusedAndThePreviousOneKept)
{
    test::runTask(_store.write(key(), QStringLiteral("previous")));
    const QString cut = QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def");
    EXPECT_EQ(test::failureOf<StateError>(_store.write(key(), cut)), QStringLiteral("Invalid secret value."));
    EXPECT_EQ(test::runTask(_store.read(key())), QStringLiteral("previous"));
}

// Plants raw bytes the way another QtKeychain program could, bypassing the store's own checks.
QCoro::Task<void> plantBytes(QString service, QString key, QByteArray bytes)
{
    QKeychain::WritePasswordJob job(service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setBinaryData(bytes);
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    if (job.error() != QKeychain::NoError) {
        throw std::runtime_error("planting the entry failed");
    }
}

// Decoding leniently would hand callers U+FFFD in place of the stored bytes.
TEST_F(KeychainSecretStoreTest, AnEntryThatIsNotStrictUtf8IsAFormatError)
{
    for (const QByteArray &bytes : {QByteArray("tok\xFF"
                                               "en"),
                                    QByteArray("\xEF\xBB\xBFtoken"), QByteArray("\xC0\xAF")}) {
        test::runTask(plantBytes(QStringLiteral("LunverisReaderTests"), key(), bytes));
        EXPECT_EQ(test::failureOf<FormatError>(_store.read(key())), QStringLiteral("Invalid stored secret."));
    }
    test::runTask(plantBytes(QStringLiteral("LunverisReaderTests"), key(), QStringLiteral("Grüße").toUtf8()));
    EXPECT_EQ(test::runTask(_store.read(key())), QStringLiteral("Grüße"));
}

const char childVariable[] = "LUNVERIS_KEYCHAIN_CHILD";

// Locks the Secret Service's default collection, as a screen locker does; the Service interface locks
// without a prompt.
void lockDefaultCollection()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    QDBusMessage alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    ASSERT_EQ(alias.type(), QDBusMessage::ReplyMessage) << alias.errorMessage().toStdString();
    const QDBusObjectPath collection = qvariant_cast<QDBusObjectPath>(alias.arguments().value(0));
    const QDBusMessage locked =
        service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection}));
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
}
const QString childSecret = QStringLiteral("child-secret-9f1c2e7a");

// Runs in a child process started by KeychainSecretStoreUnavailableTest, without a usable session
// bus; disabled so that it never runs on its own.
TEST(KeychainSecretStoreChild, DISABLED_EveryOperationFailsClearly)
{
    if (qEnvironmentVariableIsEmpty(childVariable)) {
        GTEST_SKIP() << "runs only as the child of KeychainSecretStoreUnavailableTest";
    }
    KeychainSecretStore store;
    const QString key = QStringLiteral("lunveris.test.unavailable");
    const QString unavailable = QStringLiteral("The secret store is unavailable.");
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.write(key, childSecret)), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.read(key)), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.remove(key)), unavailable);
}

// Runs in a child process with a keyring of its own (tools/with-secret-service), which it locks; disabled
// so that it never runs on its own.
TEST(KeychainSecretStoreChild, DISABLED_ALockedCollectionFailsEveryOperation)
{
    if (qEnvironmentVariableIsEmpty(childVariable) || qEnvironmentVariableIsEmpty("LUNVERIS_KEYRING_HOME")) {
        GTEST_SKIP() << "runs only as the child of KeychainSecretStoreLockedTest";
    }
    KeychainSecretStore store(QStringLiteral("LunverisReaderLockedTests"));
    const QString key = QStringLiteral("lunveris.test.locked");
    test::runTask(store.write(key, childSecret));
    lockDefaultCollection();

    const QString unavailable = QStringLiteral("The secret store is unavailable.");
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.read(key)), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.read(QStringLiteral("lunveris.test.never"))),
              unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.remove(key)), unavailable);
    EXPECT_EQ(test::failureOf<SecretStoreError>(store.write(key, QStringLiteral("other"))), unavailable);
}

// The environment of a child that runs one named test of this binary: a shard of the parent's run
// must not filter that test away.
QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return environment;
}

// Regression: with the keyring locked, a read gave "nothing" and a removal "done" while the entry stayed.
// Locking the shared keyring would disturb the other tests, so the child gets a keyring of its own.
TEST(KeychainSecretStoreLockedTest, ALockedCollectionIsASecretStoreError)
{
    if (qEnvironmentVariableIsEmpty("LUNVERIS_KEYRING_HOME")) {
        GTEST_SKIP() << "needs the gnome-keyring of tools/with-secret-service";
    }
    QProcessEnvironment environment = childEnvironment();
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/with-secret-service"),
        {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral(
             "--gtest_filter=KeychainSecretStoreChild.DISABLED_ALockedCollectionFailsEveryOperation")});
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the child did not finish";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

struct BusCase {
    const char *name;
    bool deadAddress; // false: no address at all
    bool
        kdeDesktop; // QtKeychain then picks KWallet, the backend whose failures it can answer from plain text
};

void PrintTo(const BusCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// Without a secret service the store must fail, never fall back to QtKeychain's plain-text file.
// The backend is chosen once per process, so each environment gets a child process of its own.
class KeychainSecretStoreUnavailableTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(KeychainSecretStoreUnavailableTest, FailsClearlyWithoutFallingBackToPlainText)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = childEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "LUNVERIS_KEYRING_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        environment.remove(QString::fromLatin1(name));
    }
    if (GetParam().kdeDesktop) {
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("4"));
    }
    if (GetParam().deadAddress) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=KeychainSecretStoreChild.DISABLED_EveryOperationFailsClearly")});
    ASSERT_TRUE(child.waitForFinished(120'000)) << "the child did not finish";
    const QByteArray output = child.readAll();

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_FALSE(output.contains(childSecret.toUtf8())) << output.constData();
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(childSecret.toUtf8())) << file.fileName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Buses, KeychainSecretStoreUnavailableTest,
                         ::testing::Values(BusCase{"DeadSessionBus", true, false},
                                           BusCase{"NoSessionBus", false, false},
                                           BusCase{"KWalletWithoutSessionBus", true, true}),
                         [](const ::testing::TestParamInfo<BusCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lunveris
