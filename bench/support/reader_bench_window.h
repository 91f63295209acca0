#pragma once

#include "reading/reading_ribbon_store.h"
#include "screens/publication_chapter_reader_screen.h"

#include <QSize>
#include <QString>
#include <QWidget>

namespace lunveris {
class PageNavigator;
}

namespace lunveris::bench {

/// A window with a page navigator and English localizations, and the reader's stores over one folder:
/// what the reader benchmarks open the chapter reader in.
struct ReaderBenchWindow {
    ReaderBenchWindow(const QString &folder, QSize size);

    QWidget window;
    PageNavigator *navigator = nullptr;
    ReadingRibbonStore ribbons;
    PublicationChapterReaderScreen::Options options;
};

} // namespace lunveris::bench
