#include "app/reader_application_view.h"

#include "ui/page_navigator.h"

#include <QVBoxLayout>

namespace lunveris {

ReaderApplicationView::ReaderApplicationView(std::unique_ptr<QWidget> homePage, QWidget *parent)
    : QWidget(parent), _navigator(new PageNavigator(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_navigator);
    // Nobody awaits the home page: it leaves only with the navigator.
    _navigator->push(std::move(homePage));
}

} // namespace lunveris
