#pragma once

#include "demo_account_api.h"
#include "demo_accounts.h"
#include "demo_catalog_route.h"
#include "demo_publisher.h"
#include "demo_vendor_server.h"
#include "support/eventually.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace lunveris::test {

/// The local vendor server with the account API and the demo packages, started once per test process
/// and shared by the account tests; each test clears its overrides, holds and recorded requests.
class AccountTestVendor {
public:
    static AccountTestVendor &instance();

    demo::DemoVendorServer &server() { return *_server; }
    demo::DemoAccountApi &api() { return *_api; }
    const demo::DemoPublisher &publisher() const { return *_publisher; }
    /// The catalog document, listing every demo package's download address, hash and size.
    demo::DemoCatalogRoute &catalog() { return *_catalog; }

    /// "https://localhost:<port>/api/commerce/".
    QUrl baseUri() const;
    /// Entitled to every demo work, with a first name.
    const demo::DemoAccount &reader() const;
    /// Entitled to the first work only, without a first name, unverified.
    const demo::DemoAccount &sampler() const;
    /// Closed.
    const demo::DemoAccount &closed() const;

    /// Forgets overrides, holds and recorded requests, and serves the current catalog again.
    void reset();

private:
    AccountTestVendor();

    std::unique_ptr<demo::DemoPublisher> _publisher;
    std::unique_ptr<demo::DemoVendorServer> _server;
    std::unique_ptr<demo::DemoAccountApi> _api;
    std::unique_ptr<demo::DemoCatalogRoute> _catalog;
};

} // namespace lunveris::test
