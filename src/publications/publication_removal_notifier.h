#pragma once

#include <QObject>
#include <QStringList>

namespace lunveris {

/// Tells the pages of a run which installed publications have left the library (quarantined by a
/// load), at the moment the library hands their security events over for clean-up, so that a page
/// still showing one stops writing reading state for it before that state is removed.
class PublicationRemovalNotifier final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    /// The book ids of the publications that are no longer installed.
    void removed(const QStringList &publicationIds);
};

} // namespace lunveris
