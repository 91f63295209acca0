#include "app/reader_app_environment.h"

#include "account/views/reader_account_control.h"
#include "app/reader_app_services.h"
#include "i18n/qt_system_locale_source.h"
#include "platform/clock.h"
#include "platform/keychain_secret_store.h"
#include "platform/qt_timer_factory.h"
#include "platform/resource_asset_reader.h"
#include "screens/lunveris_app_shell.h"

namespace lunveris {

ReaderAppEnvironment ReaderAppEnvironment::production()
{
    ReaderAppEnvironment environment;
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
    environment.homePage = [](ReaderAppServices &, ReaderLocalizations &) {
        return std::make_unique<QWidget>();
    };
    return environment;
}

ReaderHomePageFactory ReaderAppEnvironment::appShellHomePage()
{
    // The library, the shell's body, comes with the library loader.
    return [](ReaderAppServices &services, ReaderLocalizations &localizations) {
        return std::make_unique<LunverisAppShell>(
            localizations,
            std::make_unique<ReaderAccountControl>(services.accountController(), localizations),
            std::make_unique<QWidget>());
    };
}

bool ReaderAppEnvironment::isComplete() const
{
    return assets && directoryResolver && systemLocales && secretStore && httpClientFactory && clock &&
           timerFactory && !vendorEndpoint.host.isEmpty() && homePage;
}

} // namespace lunveris
