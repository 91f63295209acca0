#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lunveris::demo {

class DemoVendorData;

/// One account of the demo vendor's account API.
struct DemoAccount {
    /// Lower case, as the reader sends it.
    QString email;
    QString password;
    std::optional<QString> firstName;
    QString role;
    bool emailVerified = false;
    /// The works of its work library, in library order.
    QStringList entitledWorkIds;
    /// A closed account: its sign-in is answered 423 "account_closed".
    bool closed = false;
};

/// The demo accounts in data's folder ("demo-accounts.json"), generated on first use with random
/// passwords: one entitled to every demo work, one to the first work only, without a first name and
/// with an unverified address, and one that is closed. Their credentials never reach the reader's
/// build; the server prints them when it starts.
QList<DemoAccount> prepareDemoAccounts(const DemoVendorData &data);

} // namespace lunveris::demo
