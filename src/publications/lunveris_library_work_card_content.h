#pragma once

#include "publications/lunveris_library_language_action.h"
#include "publications/lunveris_library_language_state.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace lunveris {

/// What a library work card shows besides its cover, in the card's order: texts already translated and
/// the callbacks of its buttons. A value.
struct LunverisLibraryWorkCardContent {
    QString title;
    /// The work's state as a whole, and its text.
    QString stateText;
    LunverisLibraryLanguageState state = LunverisLibraryLanguageState::installed;
    /// The heading of the language rows.
    QString languagesLabel;
    QList<LunverisLibraryLanguageAction> languageRows;
    std::optional<QString> chapterTitle;
    std::optional<QString> chapterCountText;
    std::optional<QString> progressLabel;
    /// 0 to 1; values outside are clamped when shown.
    std::optional<double> progress;
    std::optional<QString> continueLabel;
    std::function<void()> onContinue;
    /// Whether the continue button can be pressed; it stays visible, disabled, while the reader cannot
    /// open publications.
    bool continueEnabled = true;

    /// Whether both show the same (the callbacks are not compared, only whether they are there).
    bool showsSameAs(const LunverisLibraryWorkCardContent &other) const
    {
        return title == other.title && stateText == other.stateText && state == other.state &&
               languagesLabel == other.languagesLabel && chapterTitle == other.chapterTitle &&
               chapterCountText == other.chapterCountText && progressLabel == other.progressLabel &&
               progress == other.progress && continueLabel == other.continueLabel &&
               bool(onContinue) == bool(other.onContinue) && continueEnabled == other.continueEnabled &&
               std::equal(languageRows.cbegin(), languageRows.cend(), other.languageRows.cbegin(),
                          other.languageRows.cend(),
                          [](const LunverisLibraryLanguageAction &left,
                             const LunverisLibraryLanguageAction &right) { return left.showsSameAs(right); });
    }
};

} // namespace lunveris
