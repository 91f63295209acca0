#pragma once

#include <QWidget>

#include <memory>

namespace lunveris {

class PageNavigator;

/// The application once its texts are there: the page navigator, whose first page is the home page.
///
/// It lies inside the window's translation context and text direction, so every page and dialog
/// finds both; it is made once per run and changes of language retranslate its pages in place.
class ReaderApplicationView : public QWidget {
    Q_OBJECT

public:
    explicit ReaderApplicationView(std::unique_ptr<QWidget> homePage, QWidget *parent = nullptr);

    PageNavigator *navigator() const { return _navigator; }

private:
    PageNavigator *_navigator;
};

} // namespace lunveris
