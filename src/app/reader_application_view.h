#pragma once

#include "app/reader_app_environment.h"

#include <QWidget>

namespace lunveris {

class PageNavigator;
class ReaderAppServices;
class ReaderLocalizations;
class ReaderRuntimePolicyShell;

/// The application once its texts are there: the runtime policy shell around the page navigator,
/// whose first page is the home page.
///
/// It lies inside the window's translation context and text direction, so every page and dialog
/// finds both; it is made once per run and changes of language retranslate its pages in place. The
/// shell decides when the navigator stands and when it starts afresh.
class ReaderApplicationView : public QWidget {
    Q_OBJECT

public:
    /// services and localizations must outlive the view.
    ReaderApplicationView(ReaderAppServices &services, ReaderLocalizations &localizations,
                          ReaderHomePageFactory homePage, QWidget *parent = nullptr);

    ReaderRuntimePolicyShell *policyShell() const { return _policyShell; }
    /// The navigator while the policy lets the pages show, else nullptr.
    PageNavigator *navigator() const;

private:
    ReaderRuntimePolicyShell *_policyShell;
};

} // namespace lunveris
