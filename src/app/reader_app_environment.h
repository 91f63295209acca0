#pragma once

#include "i18n/system_locale_source.h"
#include "platform/application_directory.h"
#include "platform/http_client.h"
#include "screens/publication_library_home.h"
#include "updates/reader_vendor_endpoint.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace lunveris {

class AssetReader;
class Clock;
class ReaderAppServices;
class ReaderLocalizations;
class SecretStore;
class TimerFactory;

/// Makes the navigator's first page, each time the navigator starts afresh, from the run's services and
/// the window's translation context.
using ReaderHomePageFactory =
    std::function<std::unique_ptr<QWidget>(ReaderAppServices &services, ReaderLocalizations &localizations)>;

/// What the reader takes from its surroundings; tests replace any of it, so that the whole start runs
/// on an in-memory secret store, a frozen clock, fired timers and the local vendor server.
struct ReaderAppEnvironment {
    /// The application's assets: the translations and the policy trust registry among them.
    std::shared_ptr<const AssetReader> assets;
    /// The application directory: the stored interface locale, the installed library, the catalog cache,
    /// the migration journal and the reading state live there.
    DirectoryResolver directoryResolver;
    /// The system's preferred locales and their changes.
    std::unique_ptr<SystemLocaleSource> systemLocales;
    /// The per-user secret store of the policy record, the access token and the offline snapshot.
    std::shared_ptr<SecretStore> secretStore;
    /// Makes the HTTP clients of the update checks and of the account API.
    HttpClientFactory httpClientFactory;
    /// The time the runtime policy and the account decide by.
    std::shared_ptr<const Clock> clock;
    /// The runtime policy's timers.
    std::shared_ptr<TimerFactory> timerFactory;
    /// Where the release manifest and the account API are reached.
    ReaderVendorEndpoint vendorEndpoint;
    /// The home route.
    ReaderHomePageFactory homePage;

    /// The compiled-in assets, the application directory, the system's locales through Qt, the
    /// platform's keychain, plain HTTP clients, the system clock, Qt timers, the build's vendor and the
    /// library loader as the home page. Needs the application object.
    static ReaderAppEnvironment production();

    /// The home page of the reader: the library loader over the run's services, showing home once loaded.
    static ReaderHomePageFactory
    libraryHomePage(PublicationLibraryHomeFactory home = defaultPublicationLibraryHome());

    /// Whether every member is set.
    bool isComplete() const;
};

} // namespace lunveris
