/*
 * Loads the demo vendor's accounts from a JSON file in the data folder, writing a file of three
 * generated accounts first when none exists. prepareDemoAccounts is the only entry point.
 * generatedAccounts builds the records with random passwords, accountObject turns each into JSON,
 * and publishDemoFile writes the file. readAccounts then parses it back, using textOf and flagOf
 * to check each field. Any unexpected shape raises the same FormatError, so a hand-edited file is
 * either fully valid or rejected.
 */
#include "demo_accounts.h"

#include "demo_publisher.h"
#include "demo_vendor_data.h"
#include "demo_works.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <QRandomGenerator>

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

// Upper bound handed to readFileBytes: 1 MiB, far more than a few account records need.
constexpr qint64 maximumFileBytes = 1024 * 1024;
const QString accountsFileName = u"demo-accounts.json"_s;

QString randomPassword()
{
    // No look-alike characters, so that a password read off the console is typed right.
    static constexpr QStringView alphabet = u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Draws 16 characters independently from the 55-letter alphabet with the operating system's
    // generator, giving 55^16 possible passwords.
    QString password;
    for (int index = 0; index < 16; ++index) {
        password += alphabet.at(QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size())));
    }
    return password;
}

// Mirrors readAccounts field by field: an absent first name is written as JSON null, which the
// reader treats as no first name.
JsonObject accountObject(const DemoAccount &account)
{
    JsonArray works;
    for (const QString &workId : account.entitledWorkIds) {
        works.append(workId);
    }
    return JsonObject{
        {u"email"_s, account.email},
        {u"password"_s, account.password},
        {u"first_name"_s, account.firstName ? JsonValue(*account.firstName) : JsonValue(nullptr)},
        {u"role"_s, account.role},
        {u"email_verified"_s, account.emailVerified},
        {u"entitled_work_ids"_s, works},
        {u"closed"_s, account.closed},
    };
}

// Every work from demoWorks is listed in catalogue order. The second account gets only the first
// work; if demoWorks were empty, both lists would be empty.
QList<DemoAccount> generatedAccounts()
{
    QStringList everyWork;
    for (const DemoWork &work : demoWorks()) {
        everyWork.append(work.workId);
    }
    return {
        DemoAccount{u"reader@lunveris.example"_s, randomPassword(), u"Mara"_s, u"reader"_s, true, everyWork,
                    false},
        DemoAccount{u"sampler@lunveris.example"_s, randomPassword(), std::nullopt, u"reader"_s, false,
                    everyWork.mid(0, 1), false},
        DemoAccount{u"closed@lunveris.example"_s, randomPassword(), u"Idris"_s, u"reader"_s, true, everyWork,
                    true},
    };
}

// Requires key to be present and a string; otherwise, as in flagOf, it throws the file-wide
// FormatError without naming the field.
QString textOf(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isString()) {
        throw FormatError(u"Invalid demo accounts file."_s);
    }
    return value->toString();
}

bool flagOf(const JsonObject &object, QStringView key)
{
    const JsonValue *value = object.value(key);
    if (value == nullptr || !value->isBool()) {
        throw FormatError(u"Invalid demo accounts file."_s);
    }
    return value->toBool();
}

QList<DemoAccount> readAccounts(const QString &path)
{
    const JsonValue document = parseJson(readFileBytes(path, maximumFileBytes));
    // A document that is not an object, or lacks an "accounts" array, is rejected the same way as
    // a bad entry.
    const JsonValue *accounts = document.isObject() ? document.toObject().value(u"accounts") : nullptr;
    if (accounts == nullptr || !accounts->isArray()) {
        throw FormatError(u"Invalid demo accounts file."_s);
    }
    QList<DemoAccount> result;
    for (const JsonValue &entry : accounts->toArray()) {
        if (!entry.isObject()) {
            throw FormatError(u"Invalid demo accounts file."_s);
        }
        const JsonObject &object = entry.toObject();
        DemoAccount account;
        account.email = textOf(object, u"email");
        account.password = textOf(object, u"password");
        // first_name is the only optional field: missing, null or any non-string leaves firstName
        // unset instead of failing.
        if (const JsonValue *firstName = object.value(u"first_name");
            firstName != nullptr && firstName->isString()) {
            account.firstName = firstName->toString();
        }
        account.role = textOf(object, u"role");
        account.emailVerified = flagOf(object, u"email_verified");
        // The array may be empty, but every element must be a string; order is kept because it is
        // the library order.
        const JsonValue *works = object.value(u"entitled_work_ids");
        if (works == nullptr || !works->isArray()) {
            throw FormatError(u"Invalid demo accounts file."_s);
        }
        for (const JsonValue &work : works->toArray()) {
            if (!work.isString()) {
                throw FormatError(u"Invalid demo accounts file."_s);
            }
            account.entitledWorkIds.append(work.toString());
        }
        account.closed = flagOf(object, u"closed");
        result.append(std::move(account));
    }
    return result;
}

} // namespace

// The file is written only when missing, so passwords survive restarts. Whether just generated or
// left from a previous run, the accounts are always read back through readAccounts, so both paths
// pass the same validation.
QList<DemoAccount> prepareDemoAccounts(const DemoVendorData &data)
{
    const QString path = joinPath(data.folder(), accountsFileName);
    if (entryType(path) == FileEntryType::missing) {
        JsonArray accounts;
        for (const DemoAccount &account : generatedAccounts()) {
            accounts.append(accountObject(account));
        }
        publishDemoFile(data.folder(), accountsFileName,
                        writeJson(JsonObject{{u"accounts"_s, accounts}}) + '\n');
    }
    return readAccounts(path);
}

} // namespace lunveris::demo
