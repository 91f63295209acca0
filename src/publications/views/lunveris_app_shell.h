#pragma once

#include "design/lunveris_metrics.h"
#include "i18n/views/interface_language_selector.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace lunveris {

class IconTextButton;
class ReaderLocalizations;
enum class LunverisIconGlyph;

/// What a control of the shell runs when pressed, given the control itself, so that a popup can be
/// anchored at it.
using LunverisAppShellAction = std::function<QCoro::Task<void>(QWidget *control)>;

/// The frame of the library home: the brand, the one navigation destination, the page title, the
/// interface-language control, the settings control, the account control and the page body.
///
/// From a width of 960 a navigation rail of 216 stands at the start side beside a column of the
/// application header above the body; narrower (and before the shell has a width) a compact header
/// stands above the body, whose language and settings controls show their labels only from a width of
/// 720 and are icon buttons with the label as tooltip below it. The layout mirrors in right-to-left
/// interfaces. The texts come from the translations ("reader.app_title", "reader.account_library",
/// the active interface preference's name, "reader.settings") and follow every change of language.
///
/// Element keys: "lunveris-app-shell" (the shell), "lunveris-navigation-rail",
/// "lunveris-application-header", "lunveris-compact-header", "lunveris-brand-mark", "lunveris-navigation"
/// (the active destination in the rail, the page title in the compact header),
/// "lunveris-interface-language-control" and "lunveris-reader-settings-control".
class LunverisAppShell : public QWidget {
    Q_OBJECT

public:
    /// The width from which the navigation rail is shown.
    static constexpr int railLayoutWidth = LunverisMetrics::expandedBreakpoint;
    /// The width from which the compact header's controls show their labels.
    static constexpr int compactLabelWidth = LunverisMetrics::labelsBreakpoint;
    static constexpr int railWidth = 216;

    enum class Layout { rail, compact };

    /// The shell takes over accountControl (the account control) and body. The controls run their
    /// actions as detached tasks; without a settings action the settings control is shown disabled.
    LunverisAppShell(ReaderLocalizations &localizations, std::unique_ptr<QWidget> accountControl,
                     std::unique_ptr<QWidget> body,
                     LunverisAppShellAction onOpenLanguage = openInterfaceLanguageSelector,
                     LunverisAppShellAction onOpenSettings = {}, QWidget *parent = nullptr);
    ~LunverisAppShell() override;

    Layout currentLayout() const { return _layout; }
    /// Whether the language and settings controls show their labels.
    bool showsControlLabels() const { return _showLabels; }

    QWidget *accountControl() const { return _accountControl; }
    QWidget *body() const { return _body; }
    IconTextButton *languageControl() const { return _languageControl; }
    IconTextButton *settingsControl() const { return _settingsControl; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Texts {
        QString brandTitle;
        QString destinationLabel;
        QString pageTitle;
        QString languageLabel;
        QString settingsLabel;
    };

    Texts currentTexts() const;
    /// Builds the frame for width (nothing: not known yet) unless it is already the right one.
    void arrange(bool force);
    void rebuild();
    QWidget *buildRail(const Texts &texts);
    QWidget *buildCompact(const Texts &texts);
    /// The language, settings and account controls at the end of a header row.
    void addHeaderControls(QBoxLayout *row, QWidget *header, const Texts &texts);
    IconTextButton *makeControl(QWidget *parent, const QString &key, LunverisIconGlyph glyph,
                                const QString &label, int maximumLabelWidth,
                                const LunverisAppShellAction &action);

    QPointer<ReaderLocalizations> _localizations;
    LunverisAppShellAction _onOpenLanguage;
    LunverisAppShellAction _onOpenSettings;
    QPointer<QWidget> _accountControl;
    QPointer<QWidget> _body;
    QVBoxLayout *_shellLayout = nullptr;
    QWidget *_frame = nullptr;
    IconTextButton *_languageControl = nullptr;
    IconTextButton *_settingsControl = nullptr;
    std::optional<int> _width;
    Layout _layout = Layout::compact;
    bool _showLabels = false;
};

} // namespace lunveris
