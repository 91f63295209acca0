#pragma once

#include "publications/lunveris_library_language_state.h"

#include <QString>

#include <functional>
#include <optional>

namespace lunveris {

/// One language row of a library work card: its texts, already translated, and what tapping it does.
/// A value; the card calls the callbacks and keeps no state of its own.
struct LunverisLibraryLanguageAction {
    QString languageCode;
    /// The language's name.
    QString label;
    /// The availability, or the stage of a running download; may be empty.
    QString stateText;
    LunverisLibraryLanguageState state = LunverisLibraryLanguageState::installed;
    bool selected = false;
    /// Shown on the selected row only.
    std::optional<QString> versionText;
    /// The download's progress, 0 to 1, when it is known.
    std::optional<double> progress;
    /// Makes this edition the work's selected one; without it the row cannot be tapped.
    std::function<void()> onSelect;
    std::optional<QString> actionLabel;
    /// Downloads, updates or cancels; shown only on the selected row and with a label.
    std::function<void()> onAction;

    /// Whether both rows show the same (the callbacks are not compared).
    bool showsSameAs(const LunverisLibraryLanguageAction &other) const
    {
        return languageCode == other.languageCode && label == other.label && stateText == other.stateText &&
               state == other.state && selected == other.selected && versionText == other.versionText &&
               progress == other.progress && bool(onSelect) == bool(other.onSelect) &&
               actionLabel == other.actionLabel && bool(onAction) == bool(other.onAction);
    }
};

} // namespace lunveris
