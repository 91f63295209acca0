/*
 * Holds the fixed table of the reader's more-sheet buttons, pairing each ReadingControl value with
 * its text resource id and its element key.
 */
#include "reading/reading_control.h"

namespace lunveris {

using namespace Qt::StringLiterals;

const QList<ReadingControlEntry> &readingControlEntries()
{
    // A function-local static is built once, on the first call, and every later call returns a
    // reference to that same list; its order is the sheet's order.
    static const QList<ReadingControlEntry> entries{
        {ReadingControl::tableOfContents, u"reader.table_of_contents"_s,
         u"reading-control-table-of-contents"_s},
        {ReadingControl::search, u"reader.search"_s, u"reading-control-search"_s},
        {ReadingControl::goTo, u"reader.go_to"_s, u"reading-control-go-to"_s},
        {ReadingControl::studyMarkers, u"reader.study_markers"_s, u"reading-control-study-markers"_s},
        {ReadingControl::addStudyMarker, u"reader.add_study_marker"_s, u"reading-control-add-study-marker"_s},
        {ReadingControl::readingSettings, u"reader.reading_settings"_s,
         u"reading-control-reading-settings"_s},
        {ReadingControl::interfaceLanguage, u"reader.interface_language"_s,
         u"reading-control-interface-language"_s},
    };
    return entries;
}

} // namespace lunveris
