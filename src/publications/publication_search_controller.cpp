/*
 * Holds a search page's query, results and busy flag, and runs debounced searches over one
 * publication language. `setQuery` bumps the generation and restarts a single-shot timer. When the
 * timer fires, `search` starts a detached coroutine that calls the replaceable Search. The
 * coroutine applies its results only if the controller still exists and no newer query came in.
 * `ribbonFor` turns a result into the reading position that opens it.
 */
#include "publications/publication_search_controller.h"

#include "platform/detach.h"
#include "platform/qt_timer_factory.h"
#include "platform/text.h"
#include "platform/timer_factory.h"
#include "publications/publication_search.h"
#include "reading/reading_ribbon.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace lunveris {

PublicationSearchController::PublicationSearchController(Publication publication, QString languageCode,
                                                         std::shared_ptr<TimerFactory> timers,
                                                         QObject *parent)
    : QObject(parent)
    , _publication(std::move(publication))
    , _languageCode(std::move(languageCode))
    , _timers(timers ? std::move(timers) : std::make_shared<QtTimerFactory>())
    , _search(searchPublicationAsync)
{
}

PublicationSearchController::~PublicationSearchController() = default;

void PublicationSearchController::setQuery(const QString &query)
{
    _query = query;
    if (_debounce) {
        _debounce->stop();
    }
    // Bumped before the blank-query branch, so a search already running for an older query cannot
    // overwrite the cleared results when it finishes.
    ++_generation;
    // The search's own rule for a blank query, so that nothing it would not search is waited for.
    if (!isNonEmptyText(query)) {
        _results.clear();
        _searching = false;
        emit changed();
        return;
    }
    _searching = true;
    if (!_debounce) {
        // The timer is created once and restarted by every query. The callback reads _generation
        // when it fires, which is the generation of the query that last started it, since each
        // change stops the timer first.
        _debounce = _timers->createTimer([this] { search(_generation); });
    }
    _debounce->start(std::chrono::milliseconds(debounceMilliseconds));
    emit changed();
}

void PublicationSearchController::search(qint64 generation)
{
    // The coroutine gets everything by value and the controller through a QPointer, because it can
    // outlive the controller. Its own copy of Search means a later setSearch does not affect it.
    const auto run = [](QPointer<PublicationSearchController> self, Search search, Publication publication,
                        QString languageCode, QString query, qint64 generation) -> QCoro::Task<void> {
        QList<PublicationSearchResult> results;
        try {
            QCoro::Task<QList<PublicationSearchResult>> searching =
                search(std::move(publication), std::move(languageCode), std::move(query));
            results = co_await std::move(searching);
        } catch (const std::bad_alloc &) {
            // An index too large to be built finds nothing; the page shows no results.
            results.clear();
        } catch (...) {
            // Nothing else is expected of a search in memory: it is reported, and the page shows no
            // results rather than searching for ever.
            reportUnhandledException(u"PublicationSearchController::search");
            results.clear();
        }
        // A destroyed controller or a newer query drops the results. For example, a search started
        // at generation 4 is ignored once the query changed to 5; the busy flag then stays set for
        // the newer search.
        if (!self || self->_generation != generation) {
            co_return;
        }
        self->_results = std::move(results);
        self->_searching = false;
        emit self->changed();
    };
    // Not awaited: the search's outcome reaches the page only through changed().
    detach(run(this, _search, _publication, _languageCode, _query, generation),
           QStringLiteral("publication search"));
}

ReadingRibbon PublicationSearchController::ribbonFor(const PublicationSearchResult &result,
                                                     const QString &stateBookId, const QString &languageCode)
{
    const qint64 length = result.chapterContent().content().size();
    // An offset past the text's end is held to it. For example, offset 120 in a 100-unit text
    // gives offset 100 and a scroll fraction of 1.0.
    const qint64 offset = std::clamp<qint64>(result.contentOffset(), 0, length);
    ReadingRibbon ribbon;
    ribbon.key = stateBookId;
    ribbon.selectedLanguage = languageCode;
    ribbon.chapterId = result.chapter().chapterId();
    ribbon.characterOffset = offset;
    ribbon.scrollFraction = length > 0 ? static_cast<double>(offset) / static_cast<double>(length) : 0.0;
    const QString anchor = result.contentAnchor();
    // An empty anchor leaves the ribbon's contentAnchor at its default.
    if (!anchor.isEmpty()) {
        ribbon.contentAnchor = anchor;
    }
    return ribbon;
}

} // namespace lunveris
