#pragma once

#include "publications/publication.h"
#include "publications/publication_search_result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lunveris {

class SingleShotTimer;
class TimerFactory;
struct ReadingRibbon;

/// The search page's state: searches one language of a publication 300 ms after the query last changed
/// and keeps the results of the latest query only.
///
/// Every change of the query stops the pending search and invalidates every search started before it;
/// a query that is blank once trimmed clears the results at once and is never searched. A failed search
/// ends the busy state with no results. Destroying the controller (with its page) drops a search still
/// running. Event-loop thread only.
class PublicationSearchController final : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 300;

    /// Searches a publication's language for a query (searchPublicationAsync unless replaced).
    using Search = std::function<QCoro::Task<QList<PublicationSearchResult>>(Publication, QString, QString)>;

    /// Without timers, Qt's.
    PublicationSearchController(Publication publication, QString languageCode,
                                std::shared_ptr<TimerFactory> timers = nullptr, QObject *parent = nullptr);
    ~PublicationSearchController() override;

    const Publication &publication() const { return _publication; }
    const QString &languageCode() const { return _languageCode; }
    const QString &query() const { return _query; }
    /// The latest query's results, in result order.
    const QList<PublicationSearchResult> &results() const { return _results; }
    /// A search of the latest query is waiting or running.
    bool isSearching() const { return _searching; }
    /// Grows by one with every change of the query.
    qint64 generation() const { return _generation; }

    /// Takes the query text as typed.
    void setQuery(const QString &query);

    /// Replaces the search that the queries run.
    void setSearch(Search search) { _search = std::move(search); }

    /// The position that opens result: stateBookId's ribbon in languageCode at the match, its scroll
    /// fraction the offset's share of the chapter text (0 for an empty text), its excerpt the result's
    /// content anchor.
    static ReadingRibbon ribbonFor(const PublicationSearchResult &result, const QString &stateBookId,
                                   const QString &languageCode);

signals:
    /// The results or the busy state changed.
    void changed();

private:
    void search(qint64 generation);

    Publication _publication;
    QString _languageCode;
    std::shared_ptr<TimerFactory> _timers;
    std::unique_ptr<SingleShotTimer> _debounce;
    Search _search;
    QString _query;
    QList<PublicationSearchResult> _results;
    qint64 _generation = 0;
    bool _searching = false;
};

} // namespace lunveris
