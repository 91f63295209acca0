#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace lunveris {

class Banner;
class PageNavigator;
class ReaderPolicyBlockingScreen;
class ReaderRuntimePolicyController;
class ReaderRuntimePolicyScope;
class ReaderUpdateClient;

/// Makes the navigator's first page.
using ReaderHomeRoute = std::function<std::unique_ptr<QWidget>()>;

/// Stands once around the reader's pages and makes the runtime policy's decision visible.
///
/// In current, optionalUpdate and offlineGrace it shows the page navigator, under a band for an
/// optional update (until the user dismisses it for that policy sequence) or for the offline grace
/// period. In every other state, the first checking included, it shows the blocking screen alone:
/// entering such a state closes every dialog, sheet and popup of the window and discards the navigator
/// with all its pages, which ends what they own; leaving it starts a new navigator at the home route.
/// Between the usable states, and for notifications within one state, the pages stay as they are.
/// It publishes the controller and the update client to everything below it as a
/// ReaderRuntimePolicyScope.
class ReaderRuntimePolicyShell final : public QWidget {
    Q_OBJECT

public:
    /// The controller must outlive the shell.
    ReaderRuntimePolicyShell(ReaderRuntimePolicyController &controller,
                             std::shared_ptr<ReaderUpdateClient> updateClient, ReaderHomeRoute homeRoute,
                             QWidget *parent = nullptr);
    ~ReaderRuntimePolicyShell() override;

    ReaderRuntimePolicyScope *scope() const { return _scope; }
    /// The navigator while the pages are shown, else nullptr.
    PageNavigator *navigator() const;
    /// The blocking screen while access is refused, else nullptr.
    ReaderPolicyBlockingScreen *blockingScreen() const;
    /// The bands, whether shown or not.
    Banner *optionalUpdateNotice() const { return _optionalUpdateNotice; }
    Banner *offlineGraceNotice() const { return _offlineGraceNotice; }

signals:
    /// A new navigator stands at the home route.
    void navigatorStarted(PageNavigator *navigator);

private:
    void rebuild();
    void showPages();
    void showBlockingScreen();
    void retranslate();

    ReaderRuntimePolicyController &_controller;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
    ReaderHomeRoute _homeRoute;
    ReaderRuntimePolicyScope *_scope = nullptr;
    QVBoxLayout *_layout = nullptr;
    Banner *_optionalUpdateNotice = nullptr;
    Banner *_offlineGraceNotice = nullptr;
    QPointer<PageNavigator> _navigator;
    QPointer<ReaderPolicyBlockingScreen> _blockingScreen;
};

} // namespace lunveris
