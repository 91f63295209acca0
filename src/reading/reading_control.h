#pragma once

#include <QList>
#include <QString>

namespace lunveris {

/// The seven actions of the chapter reader's more sheet, in the order it shows them.
enum class ReadingControl {
    tableOfContents,
    search,
    goTo,
    studyMarkers,
    addStudyMarker,
    readingSettings,
    interfaceLanguage,
};

/// One button of the more sheet: what it runs, its text resource and its element key.
struct ReadingControlEntry {
    ReadingControl control;
    QString textId;
    QString key;
};

/// The more sheet's buttons in order.
const QList<ReadingControlEntry> &readingControlEntries();

} // namespace lunveris
