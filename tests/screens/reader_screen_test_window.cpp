/*
 * Builds a test window that stacks a page navigator over shipped translations, with a blank
 * library-home page at the bottom and an overlay host that is parented to the window but not
 * placed in its layout. Tests push a page through open, which shows the window and settles pending
 * events, then look up widgets by object name and compare texts against the same localizations.
 * longPublication assembles a publication as JSON, keeping each block's content_offset in step
 * with the chapter text it appends to. It then hands that JSON straight to Publication::fromJson.
 */
#include "screens/reader_screen_test_window.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_localizations.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
#include "platform/resource_asset_reader.h"
#include "publications/publication_loader.h"
#include "support/shipped_translations.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

namespace lunveris::test {

using namespace Qt::StringLiterals;

namespace {

// Starts with the chapter and paragraph label and appends the fixed sentence until the text
// reaches 400 code units, so a paragraph is 400 code units or slightly more and its opening words
// make it unique.
QString paragraph(int chapter, int index)
{
    QString text = u"Chapter %1, paragraph %2. "_s.arg(chapter).arg(index);
    while (text.size() < 400) {
        text += u"The lamp burned low while the pages turned, one after another, in the quiet room. "_s;
    }
    return text;
}

} // namespace

ReaderScreenTestWindow::ReaderScreenTestWindow(const QString &languageCode)
{
    auto *layout = new QVBoxLayout(&_window);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new PageNavigator(&_window);
    layout->addWidget(_navigator);
    // The language code is passed for both language arguments, and the callback it receives
    // finishes at once without doing anything; the window owns the object as its Qt parent.
    _localizations = new ReaderLocalizations(
        shippedTranslations(), languageCode, languageCode, [](QString) -> QCoro::Task<void> { co_return; },
        &_window);
    // Only "ar" and "ur" switch the whole window to right-to-left; every other code, including an
    // empty one, gives left-to-right.
    const bool rightToLeft = languageCode == u"ar" || languageCode == u"ur";
    _window.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // The home page is pushed first so that every page opened later sits above it; _home keeps a
    // raw pointer after ownership moves into the navigator.
    auto home = std::make_unique<QWidget>();
    home->setObjectName(u"library-home"_s);
    _home = home.get();
    _navigator->push(std::move(home));
    _overlayHost = new OverlayHost(&_window);
}

ReaderScreenTestWindow::~ReaderScreenTestWindow() = default;

void ReaderScreenTestWindow::open(std::unique_ptr<QWidget> page, QSize size)
{
    (void)_navigator->push(std::move(page));
    showActiveWindow(_window, size);
    settle();
}

QString ReaderScreenTestWindow::text(QStringView identifier,
                                     const QList<std::pair<QString, QString>> &values) const
{
    return _localizations->text(identifier, values);
}

// Two waits with event flushes before, between and after give timers and queued follow-up events a
// second chance to run; with the default of 30 ms the call waits about 60 ms in total.
void settle(int milliseconds)
{
    flushEvents();
    QTest::qWait(milliseconds);
    flushEvents();
    QTest::qWait(milliseconds);
    flushEvents();
}

QString longFigureFile()
{
    // Gives "figures/" plus 64 'e' characters plus ".png", 76 code units in all.
    return u"figures/"_s + QString(64, u'e') + u".png"_s;
}

Publication longPublication(int chapters, int paragraphs, const QString &bookId, const QString &packageFolder)
{
    JsonArray chapterArray;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        const QString title = u"Chapter %1"_s.arg(chapter);
        QString content = title;
        // The chapter text starts with the title alone, so the heading block sits at offset 0.
        JsonArray blocks{JsonObject{{u"content_offset"_s, 0}, {u"text"_s, title}, {u"heading_level"_s, 1}}};
        qint64 secondParagraph = 0;
        for (int index = 1; index <= paragraphs; ++index) {
            // The blank-line separator is appended before the offset is read, so each block's
            // offset points at its first character. In chapter 1, "Chapter 1" plus "\n\n" puts
            // paragraph 1 at offset 11.
            content += u"\n\n"_s;
            if (index == 2) {
                // Recorded at the same point as paragraph 2's block offset, so the figure shares
                // that offset.
                secondParagraph = content.size();
            }
            const QString text = paragraph(chapter, index);
            blocks.append(JsonObject{{u"content_offset"_s, content.size()}, {u"text"_s, text}});
            content += text;
        }
        JsonArray figures;
        // Only chapter 1 gets a figure, and only when it has a second paragraph; otherwise
        // secondParagraph stays 0 and goes unused.
        if (chapter == 1 && paragraphs >= 2) {
            figures.append(JsonObject{{u"asset_path"_s, longFigureFile()},
                                      {u"sha256"_s, QString(64, u'e')},
                                      {u"content_offset"_s, secondParagraph},
                                      {u"width_points"_s, 240},
                                      {u"height_points"_s, 120},
                                      {u"figure_id"_s, u"lamp"_s},
                                      {u"stable_id"_s, u"lamp-1"_s}});
        }
        // Each chapter carries a single "en" language entry holding its full text, blocks and
        // figure list.
        chapterArray.append(JsonObject{{u"chapter_id"_s, u"ch-%1"_s.arg(chapter)},
                                       {u"order"_s, chapter},
                                       {u"languages"_s, JsonArray{JsonObject{{u"language_code"_s, u"en"_s},
                                                                             {u"title"_s, title},
                                                                             {u"content"_s, content},
                                                                             {u"blocks"_s, blocks},
                                                                             {u"figures"_s, figures}}}}});
    }
    // An empty packageFolder falls back to the system temporary folder.
    const JsonObject publication{
        {u"book_id"_s, bookId},
        {u"default_title"_s, u"The Long Book"_s},
        {u"localized_titles"_s, JsonObject{{u"en"_s, u"The Long Book"_s}}},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, u"en"_s}, {u"title"_s, u"English"_s}}}},
        {u"chapters"_s, chapterArray},
    };
    // Read without the loader's file checks: the figure's file is usually meant to be missing.
    return Publication::fromJson(publication, packageFolder.isEmpty() ? QDir::tempPath() : packageFolder);
}

} // namespace lunveris::test
