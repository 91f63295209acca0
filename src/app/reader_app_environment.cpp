/*
 * Builds the production environment from platform implementations and makes the home page factory;
 * isComplete reports whether a member is missing, which production() itself does not check.
 */
#include "app/reader_app_environment.h"

#include "app/reader_app_services.h"
#include "i18n/qt_system_locale_source.h"
#include "platform/clock.h"
#include "platform/keychain_secret_store.h"
#include "platform/qt_timer_factory.h"
#include "platform/resource_asset_reader.h"
#include "screens/publication_library_loader.h"

namespace lunveris {

ReaderAppEnvironment ReaderAppEnvironment::production()
{
    ReaderAppEnvironment environment;
    // The shared pointers set here are copied by the services, which keep their own references.
    environment.assets = std::make_shared<ResourceAssetReader>();
    environment.directoryResolver = resolveReaderApplicationDirectory;
    environment.systemLocales = std::make_unique<QtSystemLocaleSource>();
    // The platform's keychain or nothing: without one the policy record cannot be kept, and the reader
    // stays on its verification screen rather than keep secrets anywhere else.
    environment.secretStore = std::make_shared<KeychainSecretStore>();
    environment.httpClientFactory = defaultHttpClientFactory();
    environment.clock = std::make_shared<SystemClock>();
    environment.timerFactory = std::make_shared<QtTimerFactory>();
    environment.vendorEndpoint = readerVendorEndpoint();
    environment.homePage = libraryHomePage();
    return environment;
}

ReaderHomePageFactory ReaderAppEnvironment::libraryHomePage(PublicationLibraryHomeFactory home)
{
    // The home factory is moved into the lambda, and each call makes a new library loader whose
    // services come from libraryLoaderServices, which first creates any service not yet made.
    return [home = std::move(home)](ReaderAppServices &services,
                                    ReaderLocalizations &localizations) -> std::unique_ptr<QWidget> {
        return std::make_unique<PublicationLibraryLoader>(services.libraryLoaderServices(), localizations,
                                                          home);
    };
}

bool ReaderAppEnvironment::isComplete() const
{
    // The vendor endpoint counts as set only when its host is not empty; every other member is
    // tested as a pointer or callable.
    return assets && directoryResolver && systemLocales && secretStore && httpClientFactory && clock &&
           timerFactory && !vendorEndpoint.host.isEmpty() && homePage;
}

} // namespace lunveris
