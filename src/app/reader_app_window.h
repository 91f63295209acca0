#pragma once

#include "app/reader_app_environment.h"
#include "app/reader_application_state.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace lunveris {

class AssetReader;
class OverlayHost;
class PageNavigator;
class ReaderAppLifecycle;
class ReaderAppServices;
class ReaderApplicationView;
class ReaderInterfaceLocaleStore;
class ReaderLocalizations;
class ReaderProgressPage;
class ReaderRuntimePolicyShell;
class ThemeTransition;

/// The reader's window and the state of its run: it owns the run's services, loads the translations
/// and the stored interface language, then shows the application in that language, and applies every
/// later choice of language and every change of the system's locales while the preference follows them.
///
/// When it is made it starts observing its lifecycle and creates the services (the runtime policy
/// controller first, whose decisions the account restore follows); its start-up begins the policy's
/// initialisation without waiting for it, beside the loading of the texts. A resumed window fetches a
/// fresh policy. Closing it disposes the account controller and then the policy controller.
///
/// Until both are loaded it shows a progress page with an empty title; if the translations cannot be
/// loaded that page stays. Afterwards the window holds the translation context (ReaderLocalizations)
/// and an overlay host above the application, and carries the interface language's title, locale and
/// text direction, right to left for Arabic and Urdu, as the application's layout direction. A change
/// of language updates all of that in place, so the page stack survives it. Return and Enter press the
/// focused button throughout the application (ButtonKeyActivation).
class ReaderAppWindow : public QWidget {
    Q_OBJECT

public:
    explicit ReaderAppWindow(ReaderAppEnvironment environment, QWidget *parent = nullptr);
    ~ReaderAppWindow() override;

    /// Whether the start-up has finished and the application is shown.
    bool isLoaded() const { return _application != nullptr; }

    /// The application's state as last composed, or nothing before the start-up has finished.
    std::optional<ReaderApplicationState> applicationState() const;

    /// The translation context, or nullptr before the start-up has finished.
    ReaderLocalizations *localizations() const { return _localizations; }
    /// The application's navigator, or nullptr before the start-up has finished and while the runtime
    /// policy shows its blocking screen instead.
    PageNavigator *navigator() const;
    /// The runtime policy shell around the navigator, or nullptr before the start-up has finished.
    ReaderRuntimePolicyShell *policyShell() const;
    ReaderAppServices &services() const { return *_services; }
    ReaderAppLifecycle *lifecycle() const { return _lifecycle; }
    ThemeTransition *themeTransition() const { return _themeTransition; }
    OverlayHost *overlayHost() const { return _overlayHost; }
    ReaderProgressPage *progressPage() const { return _progressPage; }

    /// Applies a preference at once (anything but "system" or a code counts as "system") and then
    /// stores it; the task fails when storing fails, while the choice stays applied for the run.
    QCoro::Task<void> selectLocale(QString preference);

signals:
    /// The start-up has finished and the application replaced the progress page.
    void loaded();

private:
    QCoro::Task<void> startUp();
    void systemLocalesChanged();
    /// Resolves the language again and brings title, locale, direction and context up to date.
    void compose();

    std::shared_ptr<const AssetReader> _assets;
    std::unique_ptr<SystemLocaleSource> _systemLocales;
    ReaderHomePageFactory _homePage;
    ReaderAppLifecycle *_lifecycle = nullptr;
    std::unique_ptr<ReaderAppServices> _services;
    std::unique_ptr<ReaderInterfaceLocaleStore> _interfaceLocaleStore;
    std::shared_ptr<const CentralTranslationProvider> _provider;
    std::optional<QString> _selectedInterfacePreference;
    std::optional<QString> _storedInterfacePreference;

    QStackedLayout *_pages = nullptr;
    ReaderProgressPage *_progressPage = nullptr;
    ReaderApplicationView *_application = nullptr;
    ReaderLocalizations *_localizations = nullptr;
    OverlayHost *_overlayHost = nullptr;
    ThemeTransition *_themeTransition = nullptr;
};

} // namespace lunveris
