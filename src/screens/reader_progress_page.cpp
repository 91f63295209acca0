/*
 * Centres one circular progress indicator, a child of the page, in a vertical layout.
 */
#include "screens/reader_progress_page.h"

#include "ui/circular_progress_indicator.h"

#include <QVBoxLayout>

namespace lunveris {

ReaderProgressPage::ReaderProgressPage(QWidget *parent)
    : QWidget(parent), _indicator(new CircularProgressIndicator(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_indicator, 0, Qt::AlignCenter);
}

} // namespace lunveris
