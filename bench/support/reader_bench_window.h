#pragma once

#include "reading/reading_ribbon_store.h"
#include "screens/publication_chapter_reader_screen.h"

#include <QFont>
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

/// The reader benchmarks' peer: the milliseconds a bare QTextDocument takes to lay text out in font at
/// width and paint the first screen of a window of frameSize.
double layOutBareDocument(const QString &text, const QFont &font, int width, QSize frameSize);

} // namespace lunveris::bench
