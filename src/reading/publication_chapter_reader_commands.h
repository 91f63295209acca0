#pragma once

#include "platform/utc_instant.h"
#include "reading/reader_marker.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_ribbon.h"

#include <QString>
#include <Qt>

#include <optional>

namespace lunveris {

class Publication;
class PublicationChapter;

/// The page-wide shortcuts of the chapter reader.
enum class ReaderPageShortcut {
    none,
    goTo,
    increaseFontSize,
    decreaseFontSize,
    resetFontSize,
    openSearch,
    closeTransientControls,
};

/// What a key does in the reading view.
enum class ReaderContentKey {
    passOn,      ///< not the reading view's: the key goes on
    swallow,     ///< a repeat of a scrolling key: consumed, nothing moves
    jumpToStart, ///< Ctrl+Home, or keypad 7
    jumpToEnd,   ///< Ctrl+End, or keypad 1
    pageUp,      ///< Page Up, or keypad 9
    pageDown,    ///< Page Down, or keypad 3
    lineUp,      ///< Arrow Up, or keypad 8
    lineDown,    ///< Arrow Down, or keypad 2
};

/// The chapter reader's commands as rules without widgets: which key runs what, the scroll steps, the
/// zoom, the search steps, the go-to fraction, a new study marker and the place a language switch
/// opens at. The page forwards its input here and shows the outcome.
struct PublicationChapterReaderCommands {
    static constexpr int arrowScrollStep = 48;
    static constexpr int keyboardScrollDurationMs = 120;
    static constexpr int searchDelayMs = 300;
    static constexpr double fontSizeStep = 1.0;
    static constexpr double resetFontSizeValue = 18.0;
    static constexpr double tableOfContentsSheetHeight = 0.78;

    /// The page-wide shortcut of a key press. Shift, Alt and Meta must not be held; the + key counts
    /// only on the main keyboard. Held keys repeat, so a repeat is a shortcut like the first press.
    static ReaderPageShortcut pageShortcutFor(int key, Qt::KeyboardModifiers modifiers);

    /// What a key press does in the reading view. The keypad's keys count while Num Lock is off, when Qt
    /// reports them as navigation keys with the keypad modifier; with Num Lock on they are digits and
    /// pass on. Repeats of a scrolling key are swallowed: a held key moves once.
    static ReaderContentKey contentKeyFor(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

    /// The page step: the viewport's height less 48 when it is taller than 48, else its height.
    static double pageStep(double viewportHeight);

    /// The scroll target of a step of delta from position within 0..maximum.
    static double scrollTarget(double position, double delta, double maximum);

    /// settings with the font size moved by delta and kept within 12..32; a fraction stays.
    static ReadingAppearanceSettings changedFontSize(const ReadingAppearanceSettings &settings, double delta);
    /// settings with the font size 18; everything else unchanged.
    static ReadingAppearanceSettings resetFontSize(const ReadingAppearanceSettings &settings);

    /// The search result a step of delta activates among count results, wrapping around at both ends;
    /// the first when none is active (activeIndex -1); nothing without results.
    static std::optional<qsizetype> steppedSearchIndex(qsizetype activeIndex, qsizetype count, int delta);
    /// The search bar's counter: the active position (0 when none is active), " / ", the count.
    static QString searchCounter(qsizetype activeIndex, qsizetype count);

    /// The scroll fraction of a position: position / maximum within 0..1, 0 without an extent.
    static double scrollFraction(double position, double maximum);
    /// round(length x fraction), halves away from zero, within 0..length.
    static qint64 offsetForFraction(qint64 length, double fraction);

    /// The ribbon a go-to target opens with: percentage of chapter's text in languageCode (the start
    /// without one), no excerpt; nothing when the chapter has no content in that language.
    static std::optional<ReadingRibbon> goToRibbon(const PublicationChapter &chapter,
                                                   const QString &languageCode, const QString &stateBookId,
                                                   std::optional<double> percentage);

    /// A new study marker at fraction of text, made at createdAt; the title and note only when they are
    /// not empty (as typed, not trimmed); the colour normalised to one of ReaderMarker::colors().
    static ReaderMarker newMarker(const QString &stateBookId, const QString &languageCode,
                                  const QString &chapterId, const QString &text, double fraction,
                                  const QString &color, const QString &title, const QString &note,
                                  UtcInstant createdAt);
    /// The creation time of a marker made now after one made at previous: now, or just after previous
    /// when the clock has not moved on, so that two markers never share an id.
    static UtcInstant markerInstant(UtcInstant now, std::optional<UtcInstant> previous);

    /// The chapter and place a switch to publication in languageCode opens at, or nothing when it has
    /// no chapter with content in that language. saved is the stored ribbon of that language; the
    /// shown chapter's id and the fraction read so far (0 without a position) place a new ribbon.
    struct SwitchTarget {
        QString chapterId;
        ReadingRibbon ribbon;
    };
    static std::optional<SwitchTarget> switchTarget(const Publication &publication,
                                                    const QString &languageCode, const QString &stateBookId,
                                                    const std::optional<ReadingRibbon> &saved,
                                                    const QString &shownChapterId, double fraction);
};

} // namespace lunveris
