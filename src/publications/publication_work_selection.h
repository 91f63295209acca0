#pragma once

#include "publications/publication_model.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace lunveris {

struct WorkModel;

/// Which language edition the user picked for each work, shared by the library home screen and the
/// pages it opens so that a choice made on one is seen by all. Lives as long as its screen and is
/// never stored: every new screen starts without choices.
class PublicationWorkSelection : public QObject {
    Q_OBJECT

public:
    explicit PublicationWorkSelection(QObject *parent = nullptr);

    /// Work id -> the selected publication id.
    const QHash<QString, QString> &selections() const { return _selections; }

    /// Selects the edition publicationId of work and notifies (changed) when the choice differs. An id
    /// that is none of the work's available publications changes nothing.
    void select(const WorkModel &work, const QString &publicationId);

    /// The edition to show for work: the selected one while it is available, else the first available
    /// one in preferredLanguageCode exactly, else the first available one. A StateError for a work
    /// without available publications, which callers never ask about.
    PublicationModel selectedFor(const WorkModel &work,
                                 const std::optional<QString> &preferredLanguageCode = std::nullopt) const;

signals:
    /// A work's selection changed; emitted synchronously inside select.
    void changed();

private:
    QHash<QString, QString> _selections;
};

} // namespace lunveris
