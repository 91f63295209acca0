/*
 * Builds the shared local vendor once, in a fixed order. First come the demo data, a publisher,
 * the current and update packages and the accounts, all prepared from that data. Then come the
 * server that takes over the data, the account API over the server, and the catalog route listing
 * the API's packages; starting the server comes last. instance holds a function-local static, so
 * the first call constructs it and every later test in the process reuses the same server. reset
 * returns its changeable state to a baseline between tests.
 */
#include "account/account_test_vendor.h"

#include "demo_packages.h"
#include "demo_vendor_data.h"

namespace lunveris::test {

AccountTestVendor::AccountTestVendor()
{
    demo::DemoVendorData data = demo::DemoVendorData::prepare(demo::DemoVendorData::defaultFolder());
    _publisher = std::make_unique<demo::DemoPublisher>(demo::DemoPublisher::prepare(data));
    QList<demo::DemoPackage> packages = demo::prepareDemoPackages(data, *_publisher);
    QList<demo::DemoPackage> updatePackages = demo::prepareDemoUpdatePackages(data, *_publisher);
    QList<demo::DemoAccount> accounts = demo::prepareDemoAccounts(data);
    // The data is moved into the server here, so every preparation that reads it has to come
    // before this line.
    _server = std::make_unique<demo::DemoVendorServer>(std::move(data));
    _api = std::make_unique<demo::DemoAccountApi>(*_server, std::move(accounts), std::move(packages),
                                                  std::move(updatePackages));
    _catalog = std::make_unique<demo::DemoCatalogRoute>(*_server);
    // Packages are listed in the catalog before the server starts, so the first catalog request
    // already sees them.
    _api->listPackagesIn(*_catalog);
    _server->start();
}

AccountTestVendor &AccountTestVendor::instance()
{
    // C++ initializes this static once, on the first call, even if several threads call at the
    // same time.
    static AccountTestVendor vendor;
    return vendor;
}

QUrl AccountTestVendor::baseUri() const
{
    return _server->url(QStringLiteral("/api/commerce/"));
}

const demo::DemoAccount &AccountTestVendor::reader() const
{
    return _api->account(QStringLiteral("reader@lunveris.example"));
}

const demo::DemoAccount &AccountTestVendor::sampler() const
{
    return _api->account(QStringLiteral("sampler@lunveris.example"));
}

const demo::DemoAccount &AccountTestVendor::closed() const
{
    return _api->account(QStringLiteral("closed@lunveris.example"));
}

void AccountTestVendor::reset()
{
    _api->releaseHeld();
    _server->clearOverrides();
    _server->clearRequests();
    _catalog->setBehaviour(demo::DemoCatalogRoute::Behaviour::current);
}

} // namespace lunveris::test
