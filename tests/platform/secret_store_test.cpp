/*
 * Checks that MemorySecretStore refuses keys and values that would not come back unchanged from a
 * platform store, and that text which survives UTF-8 round-trips through write and read. plant and
 * peek put and inspect entries directly, so a test can prove a refused call left earlier contents
 * alone, and writeCount must stay zero after a refusal. failureOf takes the store's task and
 * yields the StateError's message; runTask drives a task to completion and returns its value.
 */
#include "platform/memory_secret_store.h"

#include "support/failure_of.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace lunveris {
namespace {

struct RefusedCase {
    const char *name;
    QString key;
    QString value;
    QString message;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusedCase &row, std::ostream *stream)
{
    *stream << row.name;
}

// A platform store would truncate at a NUL and turn lone surrogates into U+FFFD, so these must be
// refused before anything is stored rather than come back altered.
class SecretStoreRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SecretStoreRefusalTest, WriteIsRefusedAndStoresNothing)
{
    MemorySecretStore store;
    // An entry planted beforehand shows that a refused write disturbs nothing already stored.
    store.plant(QStringLiteral("kept"), QStringLiteral("previous"));
    const RefusedCase &refused = GetParam();
    // The refusal arrives as a StateError from the returned task.
    EXPECT_EQ(test::failureOf<StateError>(store.write(refused.key, refused.value)), refused.message);
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_EQ(store.peek(QStringLiteral("kept")), QStringLiteral("previous"));
}

// Every key fault shares one message, and every value fault shares the other.
const QString invalidKey = QStringLiteral("Invalid secret key.");
const QString invalidValue = QStringLiteral("Invalid secret value.");

// The reversed pair puts a low surrogate before a high one, so neither is paired; only a leading
// U+FEFF is refused, since AcceptsTextThatSurvivesUtf8 stores one later in the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretStoreRefusalTest,
    ::testing::Values(RefusedCase{"EmptyKey", QString(), QStringLiteral("v"), invalidKey},
                      RefusedCase{"KeyWithNul", QStringLiteral("ke") + QChar(u'\0') + QStringLiteral("pt"),
                                  QStringLiteral("v"), invalidKey},
                      RefusedCase{"KeyWithLoneSurrogate", QStringLiteral("key") + QChar(0xD800),
                                  QStringLiteral("v"), invalidKey},
                      RefusedCase{"ValueWithNul", QStringLiteral("kept"),
                                  QStringLiteral("to") + QChar(u'\0') + QStringLiteral("ken"), invalidValue},
                      RefusedCase{"ValueWithLoneHighSurrogate", QStringLiteral("kept"),
                                  QStringLiteral("a") + QChar(0xD83D), invalidValue},
                      RefusedCase{"ValueWithLoneLowSurrogate", QStringLiteral("kept"),
                                  QChar(0xDCA9) + QStringLiteral("a"), invalidValue},
                      RefusedCase{"ValueWithReversedPair", QStringLiteral("kept"),
                                  QString(QChar(0xDCA9)) + QChar(0xD83D), invalidValue},
                      RefusedCase{"ValueWithLeadingByteOrderMark", QStringLiteral("kept"),
                                  QChar(0xFEFF) + QStringLiteral("{}"), invalidValue}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST(SecretStoreTest, ReadAndRemoveRefuseAnInvalidKey)
{
    MemorySecretStore store;
    // plant bypasses validation, so an entry can exist under the empty key.
    store.plant(QString(), QStringLiteral("planted"));
    EXPECT_EQ(test::failureOf<StateError>(store.read(QString())), invalidKey);
    // Read and remove check the key too, even when an entry under it exists.
    EXPECT_EQ(test::failureOf<StateError>(store.remove(QString())), invalidKey);
    // The refused remove left the planted entry in place.
    EXPECT_EQ(store.peek(QString()), QStringLiteral("planted"));
}

TEST(SecretStoreTest, AcceptsTextThatSurvivesUtf8)
{
    MemorySecretStore store;
    // Holds the six characters of a JSON escape rather than a NUL, a character outside the BMP
    // that QString stores as a surrogate pair, a non-leading U+FEFF, and a newline.
    const QString value =
        QStringLiteral("{\"a\":\"\\u0000\"} \U0001F4D6 ") + QChar(0xFEFF) + QStringLiteral("\n");
    // A key with a non-ASCII letter is accepted.
    test::runTask(store.write(QStringLiteral("schlüssel"), value));
    EXPECT_EQ(test::runTask(store.read(QStringLiteral("schlüssel"))), value);
    // An empty value is valid, unlike an empty key.
    test::runTask(store.write(QStringLiteral("empty"), QString()));
    EXPECT_EQ(test::runTask(store.read(QStringLiteral("empty"))), QString());
}

} // namespace
} // namespace lunveris
