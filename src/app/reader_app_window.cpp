#include "app/reader_app_window.h"

#include "app/reader_app_lifecycle.h"
#include "app/reader_app_services.h"
#include "app/reader_application_view.h"
#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_interface_locale_store.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "screens/reader_progress_page.h"
#include "screens/reader_runtime_policy_shell.h"
#include "ui/button_key_activation.h"
#include "ui/overlay_host.h"
#include "ui/theme_transition.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QStackedLayout>

namespace lunveris {

namespace {

struct LoadedStart {
    std::shared_ptr<const CentralTranslationProvider> provider;
    QString storedPreference;
};

// Both loads are started before either is awaited. Everything it needs comes by value: the window
// may be gone when it resumes.
QCoro::Task<LoadedStart> loadStart(std::shared_ptr<const AssetReader> assets,
                                   QCoro::Task<QString> storedPreference)
{
    auto translations = CentralTranslationProvider::load(*assets);
    QString preference = co_await std::move(storedPreference);
    auto provider = co_await std::move(translations);
    co_return LoadedStart{std::move(provider), std::move(preference)};
}

} // namespace

ReaderAppWindow::ReaderAppWindow(ReaderAppEnvironment environment, QWidget *parent)
    : QWidget(parent), _assets(environment.assets)
{
    if (!environment.isComplete()) {
        throw StateError(QStringLiteral("The reader's window needs its whole environment."));
    }
    _systemLocales = std::move(environment.systemLocales);
    _homePage = std::move(environment.homePage);
    _interfaceLocaleStore = std::make_unique<ReaderInterfaceLocaleStore>(environment.directoryResolver);
    // The lifecycle is observed before any service exists, and the policy controller is the first of
    // them, listened to from its first decision on.
    _lifecycle = new ReaderAppLifecycle(this);
    _services = std::make_unique<ReaderAppServices>(environment);
    connect(_lifecycle, &ReaderAppLifecycle::resumed, _services.get(), &ReaderAppServices::resumed);
    _themeTransition = new ThemeTransition(this);
    // Return presses the focused button everywhere in the application, as on the reader's platform.
    ButtonKeyActivation::installForApplication();

    setWindowTitle(QString());
    _pages = new QStackedLayout(this);
    _pages->setContentsMargins(0, 0, 0, 0);
    _progressPage = new ReaderProgressPage;
    _pages->addWidget(_progressPage);
    _overlayHost = new OverlayHost(this);

    connect(_systemLocales.get(), &SystemLocaleSource::changed, this, &ReaderAppWindow::systemLocalesChanged);
    // Only the translations and the stored language hold the window on its progress page; the policy's
    // initialisation starts beside them and is not waited for.
    detach(startUp(), QStringLiteral("Reader start-up"));
}

ReaderAppWindow::~ReaderAppWindow()
{
    // Nothing may notify a page once the controllers are gone: the pages and the overlays go first, then
    // the controllers are disposed, the account's before the policy's.
    disconnect(_lifecycle, nullptr, _services.get(), nullptr);
    delete _overlayHost;
    _overlayHost = nullptr;
    delete _application;
    _application = nullptr;
    _services->dispose();
}

std::optional<ReaderApplicationState> ReaderAppWindow::applicationState() const
{
    if (_localizations == nullptr) {
        return std::nullopt;
    }
    return ReaderApplicationState{_localizations->provider(), _localizations->languageCode(),
                                  _localizations->preference()};
}

PageNavigator *ReaderAppWindow::navigator() const
{
    return _application != nullptr ? _application->navigator() : nullptr;
}

ReaderRuntimePolicyShell *ReaderAppWindow::policyShell() const
{
    return _application != nullptr ? _application->policyShell() : nullptr;
}

QCoro::Task<void> ReaderAppWindow::startUp()
{
    QPointer<ReaderAppWindow> self(this);
    _services->startRuntimePolicy();
    // A failure (the translations cannot be loaded) leaves the progress page for the rest of the run.
    QCoro::Task<QString> loadingPreference = _interfaceLocaleStore->load();
    QCoro::Task<LoadedStart> loading = loadStart(_assets, std::move(loadingPreference));
    LoadedStart start = co_await std::move(loading);
    if (self.isNull()) {
        co_return;
    }
    _storedInterfacePreference = start.storedPreference;
    _provider = std::move(start.provider);
    compose();
    emit loaded();
}

void ReaderAppWindow::compose()
{
    const QString preference = _selectedInterfacePreference.value_or(
        _storedInterfacePreference.value_or(ReaderInterfaceLanguages::systemPreference.toString()));
    const QString languageCode =
        ReaderInterfaceLanguages::resolvePreference(preference, _systemLocales->preferredLocales());
    const ReaderLocale locale = ReaderInterfaceLanguages::localeFor(languageCode);

    // Title, locale and direction come first, so that the first page is already laid out in them.
    setWindowTitle(_provider->resolve(locale, u"reader.app_title").value_or(QString()));
    // The window's locale only formats numbers and dates in Qt's widgets; the interface language
    // itself stays the plain code above.
    setLocale(QLocale(locale.toTag()));
    QApplication::setLayoutDirection(_provider->textDirectionFor(locale));

    // Every composition reads the account controller, so it exists from the first one on at the latest.
    _services->accountController();
    SelectLocaleCallback onSelectLocale = [this](QString chosen) { return selectLocale(std::move(chosen)); };
    if (_localizations == nullptr) {
        _localizations =
            new ReaderLocalizations(_provider, languageCode, preference, std::move(onSelectLocale), this);
        _application = new ReaderApplicationView(*_services, *_localizations, _homePage, this);
        _pages->addWidget(_application);
        _pages->setCurrentWidget(_application);
        _pages->removeWidget(_progressPage);
        _progressPage->deleteLater();
        _progressPage = nullptr;
        return;
    }
    _localizations->update(_provider, languageCode, preference, std::move(onSelectLocale));
}

QCoro::Task<void> ReaderAppWindow::selectLocale(QString preference)
{
    const QString normalized = ReaderInterfaceLanguages::normalizePreference(preference);
    _selectedInterfacePreference = normalized;
    if (_provider) {
        compose();
    }
    // The store's write needs nothing of this window, which may close while it runs.
    QCoro::Task<void> saving = _interfaceLocaleStore->save(normalized);
    co_await std::move(saving);
}

void ReaderAppWindow::systemLocalesChanged()
{
    if (!_provider) {
        return;
    }
    const QString active = _selectedInterfacePreference.value_or(
        _storedInterfacePreference.value_or(ReaderInterfaceLanguages::systemPreference.toString()));
    if (active == ReaderInterfaceLanguages::systemPreference) {
        compose();
    }
}

} // namespace lunveris
