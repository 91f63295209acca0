/*
 * Debounces the reader's search text for one publication and language: each setText restarts a
 * timer, whose expiry runs the searcher on the latest text in a detached coroutine, and results
 * are emitted only if that text is still current. Blank text emits cleared instead.
 */
#include "reading/publication_chapter_reader_search.h"

#include "platform/detach.h"
#include "platform/text.h"
#include "platform/timer_factory.h"
#include "publications/publication_search.h"
#include "reading/publication_chapter_reader_commands.h"

#include <QPointer>

namespace lunveris {

using namespace Qt::StringLiterals;

PublicationChapterReaderSearch::PublicationChapterReaderSearch(Publication publication, QString languageCode,
                                                               std::shared_ptr<TimerFactory> timers,
                                                               Searcher searcher, QObject *parent)
    : QObject(parent)
    , _publication(std::move(publication))
    , _languageCode(std::move(languageCode))
    , _timers(std::move(timers))
    , _searcher(searcher ? std::move(searcher) : Searcher(&searchPublicationAsync))
{
    // The callback reads _pendingText when the timer fires, so only the last text typed within the
    // delay is searched.
    _debounce =
        _timers->createTimer([this] { detach(run(_pendingText), u"PublicationChapterReaderSearch::run"_s); });
}

PublicationChapterReaderSearch::~PublicationChapterReaderSearch() = default;

void PublicationChapterReaderSearch::setText(const QString &text)
{
    _text = text;
    // Stopping before the blank check means clearing the text also drops a search still waiting.
    _debounce->stop();
    if (trimText(text).isEmpty()) {
        emit cleared();
        return;
    }
    _pendingText = text;
    _debounce->start(std::chrono::milliseconds(PublicationChapterReaderCommands::searchDelayMs));
}

bool PublicationChapterReaderSearch::isPending() const
{
    // A search already running is not counted as pending.
    return _debounce->isActive();
}

void PublicationChapterReaderSearch::cancel()
{
    _debounce->stop();
}

QCoro::Task<void> PublicationChapterReaderSearch::run(QString text)
{
    // Guards against the object being destroyed while the search is awaited.
    QPointer<PublicationChapterReaderSearch> self(this);
    QCoro::Task<QList<PublicationSearchResult>> searching = _searcher(_publication, _languageCode, text);
    const QList<PublicationSearchResult> results = co_await std::move(searching);
    // A newer text follows, or the page is gone.
    if (!self || self->_text != text) {
        co_return;
    }
    emit self->resultsReady(results);
}

} // namespace lunveris
