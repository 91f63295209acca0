#pragma once

#include "app/reader_app_environment.h"
#include "platform/memory_secret_store.h"
#include "support/fake_clock.h"
#include "support/fake_timer_factory.h"
#include "support/memory_asset_reader.h"

#include "demo_release.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace lunveris::test {

class AccountTestVendor;

/// The reader's surroundings in a test: the local vendor server (its account API, its catalog and a
/// release signed now by its policy key, which the assets trust with its publication key), the shipped
/// seed catalog, an in-memory secret store, a frozen clock and timers that run out only when fired. A second
/// environment over the same secrets is the reader's next start.
class AppTestEnvironment {
public:
    AppTestEnvironment();
    ~AppTestEnvironment();

    AccountTestVendor &vendor() const;
    const std::shared_ptr<FakeClock> &clock() const { return _clock; }
    const std::shared_ptr<FakeTimerFactory> &timers() const { return _timers; }
    const std::shared_ptr<MemorySecretStore> &secrets() const { return _secrets; }
    const std::shared_ptr<MemoryAssetReader> &assets() const { return _assets; }

    /// Serves a release whose policy is issued at the clock's time, valid for a day, naming the
    /// installed version as the latest, unless change says otherwise; its sequence grows with each
    /// call, so every release is newer than the last.
    void serveRelease(const std::function<void(demo::DemoReleaseOptions &)> &change = {});
    /// The release manifest answers 503 until the next serveRelease.
    void stopAnsweringReleases();
    /// How many release manifests were requested.
    int releaseRequests() const;

    /// The environment of one start: these secrets, clock, timers, assets and the vendor; the system
    /// locales as given, the interface locale in directory and a home page made by homePage (an empty
    /// page by default).
    ReaderAppEnvironment make(const QString &directory, QStringList systemLocales = {QStringLiteral("en-US")},
                              ReaderHomePageFactory homePage = {}) const;

private:
    std::shared_ptr<FakeClock> _clock;
    std::shared_ptr<FakeTimerFactory> _timers;
    std::shared_ptr<MemorySecretStore> _secrets;
    std::shared_ptr<MemoryAssetReader> _assets;
    qint64 _sequence = 0;
};

/// System locales that a test sets and changes.
class FakeSystemLocaleSource final : public SystemLocaleSource {
public:
    explicit FakeSystemLocaleSource(QStringList locales) : _locales(std::move(locales)) {}

    QStringList preferredLocales() const override { return _locales; }

    void change(QStringList locales)
    {
        _locales = std::move(locales);
        emit changed();
    }

private:
    QStringList _locales;
};

} // namespace lunveris::test
