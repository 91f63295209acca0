#pragma once

#include <QColor>
#include <QIcon>

namespace lunveris {

/// The glyphs of the reader's controls, drawn as outlines on a 24-unit grid.
enum class LunverisIconGlyph {
    personCircle,   ///< an account
    error,          ///< something went wrong (a circle with an exclamation mark)
    sync,           ///< synchronise (two arrows chasing each other)
    signOut,        ///< leave (an arrow out of a door)
    blocked,        ///< not allowed (a struck-through circle)
    cloudOff,       ///< the service cannot be reached (a struck-through cloud)
    refresh,        ///< try again (one circling arrow)
    language,       ///< the interface language (a globe)
    settings,       ///< settings (a gear)
    library,        ///< the library (a stack of books)
    expandMore,     ///< opens downwards (a chevron)
    arrowBack,      ///< back to where one came from (an arrow pointing left)
    book,           ///< a table of contents (an open book)
    search,         ///< search (a magnifying glass)
    moreHorizontal, ///< more actions (three dots in a row)
    chevronLeft,    ///< towards the left (a chevron)
    chevronRight,   ///< towards the right (a chevron)
    brokenImage,    ///< a picture that cannot be shown (a torn frame)
    checkCircle,    ///< done (a check mark in a circle)
    offlinePin,     ///< kept on this device (a pin in a circle)
    cloudDownload,  ///< can be fetched from the vendor (a cloud with an arrow down)
    download,       ///< download (an arrow down onto a line)
    closedBook,     ///< a book without a cover image (a closed book with a bookmark)
    radioChecked,   ///< the chosen one of several (a ring around a dot)
    locationTarget, ///< go to a place (cross hairs in a ring)
    bookmarks,      ///< a list of markers (two bookmarks, one behind the other)
    bookmarkAdd,    ///< add a marker (a bookmark with a plus)
    tune,           ///< adjust settings (three sliders)
    check,          ///< chosen (a check mark)
};

/// The glyph in colour at any size, sharp on every device pixel ratio; disabled, it is drawn at 38 %
/// opacity. Glyphs are not mirrored in right-to-left layouts.
QIcon lunverisIcon(LunverisIconGlyph glyph, const QColor &colour);

} // namespace lunveris
