/*
 * Sets up what reader benchmarks run in: a window holding a page navigator and English
 * localizations, with the ribbon store and the chapter reader stores resolving the same folder. It
 * also holds the bare QTextDocument peer, timed from building the document through its first
 * painted frame.
 */
#include "support/reader_bench_window.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/application_directory.h"
#include "platform/json_reader.h"
#include "platform/resource_asset_reader.h"
#include "reading/publication_chapter_reader_stores.h"
#include "support/peer_process.h"
#include "ui/page_navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace lunveris::bench {

using namespace Qt::StringLiterals;

ReaderBenchWindow::ReaderBenchWindow(const QString &folder, QSize size)
    : ribbons(fixedDirectoryResolver(folder))
{
    options.setStores(PublicationChapterReaderStores::over(fixedDirectoryResolver(folder)));
    // Static, so the translation artifact is read and parsed once per process and shared by every
    // window built after.
    static const std::shared_ptr<const CentralTranslationProvider> translations =
        CentralTranslationProvider::fromArtifact(
            parseJson(ResourceAssetReader().readBytes(CentralTranslationProvider::assetPath.toString()))
                .toObject());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new PageNavigator(&window);
    layout->addWidget(navigator);
    // Parented to the window, so it is destroyed with it; the callback finishes at once and does
    // nothing.
    new ReaderLocalizations(
        translations, u"en"_s, u"en"_s, [](QString) -> QCoro::Task<void> { co_return; }, &window);
    window.resize(size);
}

double layOutBareDocument(const QString &text, const QFont &font, int width, QSize frameSize)
{
    const auto start = std::chrono::steady_clock::now();
    QTextDocument document;
    document.setDefaultFont(font);
    document.setPlainText(text);
    // Setting the width makes the text wrap, and asking for documentSize then lays out the whole
    // text, not only the part that is painted.
    document.setTextWidth(width);
    const QSizeF size = document.documentLayout()->documentSize();
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    // Painting is clipped to the frame's height, so only the first screen is drawn.
    document.drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(width, frameSize.height())));
    painter.end();
    const double elapsed = millisecondsSince(start);
    // The check comes after elapsed is taken, so printing the message is not timed.
    if (size.height() <= 0) {
        std::fprintf(stderr, "the document laid out nothing\n");
    }
    return elapsed;
}

} // namespace lunveris::bench
