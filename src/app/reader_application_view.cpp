/*
 * Builds the application's single view: a runtime policy shell, fed by the services' policy
 * controller and update client, that asks a home-page factory for its first page and fills the
 * view edge to edge.
 */
#include "app/reader_application_view.h"

#include "app/reader_app_services.h"
#include "screens/reader_runtime_policy_shell.h"

#include <QVBoxLayout>

namespace lunveris {

ReaderApplicationView::ReaderApplicationView(ReaderAppServices &services, ReaderLocalizations &localizations,
                                             ReaderHomePageFactory homePage, QWidget *parent)
    : QWidget(parent)
    , _policyShell(new ReaderRuntimePolicyShell(
          services.runtimePolicyController(), services.updateClient(),
          [&services, &localizations, homePage = std::move(homePage)] {
              // The lambda holds references to services and localizations, so both must outlive
              // the shell that may call it.
              return homePage(services, localizations);
          },
          this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_policyShell);
}

PageNavigator *ReaderApplicationView::navigator() const
{
    return _policyShell->navigator();
}

} // namespace lunveris
