#pragma once

#include "demo_accounts.h"
#include "demo_packages.h"
#include "demo_response.h"

#include "platform/utc_instant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lunveris::demo {

class DemoCatalogRoute;
class DemoVendorServer;

/// The vendor's account API under "/api/commerce/" on a demo vendor server: sign-in with the demo
/// accounts, the signed-in account, sign-out, the work library and the package of each offered demo
/// edition with its identity headers; beside it the catalog-address downloads of the same packages.
///
/// Tokens look like JSON Web Tokens (their payload names the account and an "exp") and are known to
/// the server until sign-out. Tests make it misbehave through the server's overrides, starting from
/// the right answers this class builds, and hold requests to decide exactly when they are answered.
/// Copies share one API; everything may be called from the test's thread while the server answers.
class DemoAccountApi {
public:
    static constexpr const char *loginPath = "/api/commerce/auth/login";
    static constexpr const char *currentAccountPath = "/api/commerce/auth/me";
    static constexpr const char *logoutPath = "/api/commerce/auth/logout";
    static constexpr const char *workLibraryPath = "/api/commerce/work-library";
    /// How long a token from a sign-in is valid.
    static constexpr std::chrono::hours tokenLifetime{12};

    /// Registers the routes on server. updatePackages are newer versions of some of packages, which the
    /// newer catalog lists: a package request naming such a version gets that package.
    DemoAccountApi(DemoVendorServer &server, QList<DemoAccount> accounts, QList<DemoPackage> packages,
                   QList<DemoPackage> updatePackages = {});

    const QList<DemoAccount> &accounts() const;
    /// The account of email; a StateError when there is none.
    const DemoAccount &account(const QString &email) const;
    const QList<DemoPackage> &packages() const;
    const QList<DemoPackage> &updatePackages() const;
    /// The package of publicationId; a StateError when there is none.
    const DemoPackage &package(const QString &publicationId) const;

    /// "/api/commerce/reader/works/<work>/publications/<publication>/package" for plain ids.
    static QByteArray packagePath(const QString &workId, const QString &publicationId);
    /// "/downloads/publications/<publication>.lunverisbook", the catalog's download address.
    static QByteArray downloadPath(const QString &publicationId);
    /// "/downloads/publications/<publication>-<version>.lunverisbook", a newer package's download address.
    static QByteArray downloadPath(const QString &publicationId, const QString &version);
    /// The answer to a correct package request: the archive with every identity header.
    DemoResponse packageResponse(const QString &publicationId) const;
    /// Gives every package's download address, hash and size to the catalog's documents, and each newer
    /// package's to the newer document.
    void listPackagesIn(DemoCatalogRoute &catalog) const;

    /// A new token for email valid until expiry (no "exp" claim without one), as a sign-in would issue.
    QString issueToken(const QString &email, std::optional<UtcInstant> expiry);
    /// Makes any text a token of email, for tokens the reader must cope with that no sign-in issues.
    void acceptToken(const QString &token, const QString &email);
    /// Keeps the sessions in file, so that a reader's stored session is still accepted after the vendor
    /// restarts: loads what a previous run kept and rewrites the file at every sign-in and sign-out.
    void keepSessionsIn(const QString &file);
    /// Whether the server still accepts token (sign-out ends it).
    bool isTokenActive(const QString &token) const;

    /// Holds the next count requests for path (exact, as routed) until releaseHeld, so that a test
    /// decides when they are answered; overrides are not held.
    void holdNext(QByteArray path, int count = 1);
    /// How many requests are being held right now.
    int heldCount() const;
    /// Lets every held request be answered and forgets the holds not used yet.
    void releaseHeld();

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace lunveris::demo
