/*
 * Builds the surroundings each reader start runs in during tests. The constructor resets the
 * shared AccountTestVendor and fills an in-memory asset reader with the shipped translations and
 * seed catalog. It also adds trust registries taken from the vendor server's data and its
 * publisher. serveRelease publishes a signed release whose options default to the fake clock's
 * time, a day's validity and a rising sequence. make hands every start the same clock, timers,
 * secrets and assets, so a later start sees what an earlier one stored.
 */
#include "app/app_test_environment.h"

#include "account/account_test_vendor.h"
#include "platform/resource_asset_reader.h"
#include "support/run_task.h"
#include "updates/ed25519_reader_runtime_policy_verifier.h"

#include "demo_vendor_server.h"

namespace lunveris::test {

AppTestEnvironment::AppTestEnvironment()
    : _clock(std::make_shared<FakeClock>())
    , _timers(std::make_shared<FakeTimerFactory>(_clock.get()))
    , _secrets(std::make_shared<MemorySecretStore>())
    , _assets(std::make_shared<MemoryAssetReader>())
{
    // The vendor comes from a static instance(), so it is reset on both construction and
    // destruction. This keeps one test's accounts, overrides and requests out of the next.
    vendor().reset();
    const ResourceAssetReader shipped;
    _assets->setBytes(QStringLiteral("assets/translations.v1.json"),
                      shipped.readBytes(QStringLiteral("assets/translations.v1.json")));
    // The policy trust registry comes from the same server data whose policySigner signs the
    // releases served below.
    _assets->setBytes(QString(readerPolicyTrustRegistryAsset),
                      vendor().server().data().policyTrustRegistry());
    _assets->setBytes(QStringLiteral("assets/publication-trust.v1.json"),
                      vendor().publisher().trustRegistry());
    _assets->setBytes(QStringLiteral("assets/publication-catalog.v1.json"),
                      shipped.readBytes(QStringLiteral("assets/publication-catalog.v1.json")));
}

AppTestEnvironment::~AppTestEnvironment()
{
    vendor().reset();
}

AccountTestVendor &AppTestEnvironment::vendor() const
{
    return AccountTestVendor::instance();
}

void AppTestEnvironment::serveRelease(const std::function<void(demo::DemoReleaseOptions &)> &change)
{
    demo::DemoReleaseOptions options;
    options.issuedAt = _clock->now();
    options.validity = std::chrono::hours(24);
    // Pre-increment: the first call uses sequence 1 and the next uses 2.
    options.policySequence = ++_sequence;
    if (change) {
        change(options);
    }
    demo::DemoVendorServer &server = vendor().server();
    // Clearing overrides ends an earlier stopAnsweringReleases, whose override has the count -1.
    server.clearOverrides();
    demo::serveRelease(server, demo::DemoRelease::build(server.data().policySigner(), options));
}

void AppTestEnvironment::stopAnsweringReleases()
{
    vendor().server().overrideNext(QByteArray(demo::demoReleaseManifestPath),
                                   demo::DemoResponse::withBody(503, QByteArrayLiteral("unavailable")), -1);
}

int AppTestEnvironment::releaseRequests() const
{
    return vendor().server().requestCount(QByteArray(demo::demoReleaseManifestPath));
}

ReaderAppEnvironment AppTestEnvironment::make(const QString &directory, QStringList systemLocales,
                                              ReaderHomePageFactory homePage) const
{
    ReaderAppEnvironment environment;
    environment.assets = _assets;
    environment.directoryResolver = fixedDirectoryResolver(directory);
    environment.systemLocales = std::make_unique<FakeSystemLocaleSource>(std::move(systemLocales));
    environment.secretStore = _secrets;
    environment.httpClientFactory = defaultHttpClientFactory();
    environment.clock = _clock;
    environment.timerFactory = _timers;
    environment.vendorEndpoint = ReaderVendorEndpoint{QStringLiteral("localhost"), vendor().server().port()};
    // With no factory given, the home page is an empty QWidget.
    environment.homePage = homePage ? std::move(homePage)
                                    : ReaderHomePageFactory([](ReaderAppServices &, ReaderLocalizations &) {
                                          return std::make_unique<QWidget>();
                                      });
    return environment;
}

} // namespace lunveris::test
