#include "app/reader_app_window.h"

#include "app/reader_application_view.h"
#include "app/reader_progress_page.h"
#include "i18n/central_translation_provider.h"
#include "i18n/qt_system_locale_source.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_interface_locale_store.h"
#include "i18n/reader_localizations.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "platform/resource_asset_reader.h"
#include "ui/overlay_host.h"
#include "ui/page_navigator.h"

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

ReaderAppEnvironment ReaderAppEnvironment::production()
{
    ReaderAppEnvironment environment;
    environment.assets = std::make_shared<ResourceAssetReader>();
    environment.directoryResolver = resolveReaderApplicationDirectory;
    environment.systemLocales = std::make_unique<QtSystemLocaleSource>();
    environment.homePage = [] { return std::make_unique<QWidget>(); };
    return environment;
}

ReaderAppWindow::ReaderAppWindow(ReaderAppEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , _assets(std::move(environment.assets))
    , _systemLocales(std::move(environment.systemLocales))
    , _homePage(std::move(environment.homePage))
{
    if (!_assets || !environment.directoryResolver || !_systemLocales || !_homePage) {
        throw StateError(QStringLiteral("The reader's window needs its whole environment."));
    }
    _interfaceLocaleStore =
        std::make_unique<ReaderInterfaceLocaleStore>(std::move(environment.directoryResolver));

    setWindowTitle(QString());
    _pages = new QStackedLayout(this);
    _pages->setContentsMargins(0, 0, 0, 0);
    _progressPage = new ReaderProgressPage;
    _pages->addWidget(_progressPage);
    _overlayHost = new OverlayHost(this);

    connect(_systemLocales.get(), &SystemLocaleSource::changed, this, &ReaderAppWindow::systemLocalesChanged);
    // Only the translations and the stored language hold the window on its progress page; work that
    // must start with the window but needs neither starts beside this task.
    detach(startUp(), QStringLiteral("Reader start-up"));
}

ReaderAppWindow::~ReaderAppWindow() = default;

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

QCoro::Task<void> ReaderAppWindow::startUp()
{
    QPointer<ReaderAppWindow> self(this);
    // A failure (the translations cannot be loaded) leaves the progress page for the rest of the run.
    LoadedStart start = co_await loadStart(_assets, _interfaceLocaleStore->load());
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

    SelectLocaleCallback onSelectLocale = [this](QString chosen) { return selectLocale(std::move(chosen)); };
    if (_localizations == nullptr) {
        _localizations =
            new ReaderLocalizations(_provider, languageCode, preference, std::move(onSelectLocale), this);
        _application = new ReaderApplicationView(_homePage());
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
    co_await _interfaceLocaleStore->save(normalized);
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
