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

/// The chapter reader's delayed search: each change of the search text cancels the pending search and,
/// unless the text is blank once trimmed (then the results clear at once), starts a new one 300 ms
/// later over the publication in the reading language, with the text as typed. Results are taken only
/// while the text is still exactly the one searched; a newer text drops them.
class PublicationChapterReaderSearch : public QObject {
    Q_OBJECT

public:
    /// Runs one search; by default searchPublicationAsync.
    using Searcher =
        std::function<QCoro::Task<QList<PublicationSearchResult>>(Publication, QString, QString)>;

    PublicationChapterReaderSearch(Publication publication, QString languageCode,
                                   std::shared_ptr<TimerFactory> timers, Searcher searcher = {},
                                   QObject *parent = nullptr);
    ~PublicationChapterReaderSearch() override;

    /// The search text changed.
    void setText(const QString &text);
    const QString &text() const { return _text; }
    /// Whether a search waits for its delay to pass.
    bool isPending() const;
    /// Cancels the pending search (the page goes).
    void cancel();

signals:
    /// The text was emptied: the results are gone.
    void cleared();
    /// A search for the current text completed (possibly without results).
    void resultsReady(const QList<PublicationSearchResult> &results);

private:
    QCoro::Task<void> run(QString text);

    Publication _publication;
    QString _languageCode;
    std::shared_ptr<TimerFactory> _timers;
    Searcher _searcher;
    std::unique_ptr<SingleShotTimer> _debounce;
    QString _text;
    QString _pendingText;
};

} // namespace lunveris
