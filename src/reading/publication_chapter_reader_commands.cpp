/*
 * Holds the chapter reader's input and layout rules as static functions with no widget state. Key
 * presses map to page shortcuts or reading-view commands. Scroll, zoom and search steps are
 * clamped or wrapped into their ranges, and fractions convert to character offsets. New markers,
 * go-to ribbons and language-switch targets are built from a chapter's text in one language.
 */
#include "reading/publication_chapter_reader_commands.h"

#include "publications/publication.h"
#include "publications/publication_chapter.h"
#include "reading/publication_chapter_reader_model.h"

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// Any of these held turns a key press into no page shortcut at all, Control included.
constexpr Qt::KeyboardModifiers excludedModifiers = Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

ReaderPageShortcut PublicationChapterReaderCommands::pageShortcutFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & excludedModifiers) {
        return ReaderPageShortcut::none;
    }
    // The keypad flag is read before it is stripped, because only the + case depends on it.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    // With no modifier only Escape counts; G, F, 0 and the rest need Control.
    if (plain == Qt::NoModifier) {
        return key == Qt::Key_Escape ? ReaderPageShortcut::closeTransientControls : ReaderPageShortcut::none;
    }
    // Control together with anything other than the keypad flag, such as Control+Shift, was
    // already refused above.
    if (plain != Qt::ControlModifier) {
        return ReaderPageShortcut::none;
    }
    switch (key) {
    case Qt::Key_G:
        return ReaderPageShortcut::goTo;
    // Equal is the unshifted key that carries + on many layouts, so Ctrl+= also zooms in.
    case Qt::Key_Equal:
        return ReaderPageShortcut::increaseFontSize;
    case Qt::Key_Plus:
        // The main keyboard's plus only.
        return keypad ? ReaderPageShortcut::none : ReaderPageShortcut::increaseFontSize;
    case Qt::Key_Minus:
        return ReaderPageShortcut::decreaseFontSize;
    case Qt::Key_0:
        return ReaderPageShortcut::resetFontSize;
    case Qt::Key_F:
        return ReaderPageShortcut::openSearch;
    default:
        break;
    }
    return ReaderPageShortcut::none;
}

ReaderContentKey PublicationChapterReaderCommands::contentKeyFor(int key, Qt::KeyboardModifiers modifiers,
                                                                 bool autoRepeat)
{
    // Keypad navigation keys arrive with the keypad flag, so it is ignored here and, for example,
    // keypad 9 with Num Lock off acts like Page Up.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    ReaderContentKey command = ReaderContentKey::passOn;
    switch (key) {
    case Qt::Key_Home:
        command = plain == Qt::ControlModifier ? ReaderContentKey::jumpToStart : ReaderContentKey::passOn;
        break;
    case Qt::Key_End:
        command = plain == Qt::ControlModifier ? ReaderContentKey::jumpToEnd : ReaderContentKey::passOn;
        break;
    case Qt::Key_PageUp:
        command = plain == Qt::NoModifier ? ReaderContentKey::pageUp : ReaderContentKey::passOn;
        break;
    case Qt::Key_PageDown:
        command = plain == Qt::NoModifier ? ReaderContentKey::pageDown : ReaderContentKey::passOn;
        break;
    case Qt::Key_Up:
        command = plain == Qt::NoModifier ? ReaderContentKey::lineUp : ReaderContentKey::passOn;
        break;
    case Qt::Key_Down:
        command = plain == Qt::NoModifier ? ReaderContentKey::lineDown : ReaderContentKey::passOn;
        break;
    default:
        // Keypad digits (Num Lock on) and every other key are not the reading view's.
        break;
    }
    // A repeat of a recognised key is consumed rather than passed on, so a held key does not reach
    // other handlers either.
    if (command != ReaderContentKey::passOn && autoRepeat) {
        return ReaderContentKey::swallow;
    }
    return command;
}

double PublicationChapterReaderCommands::pageStep(double viewportHeight)
{
    // NaN, infinite, zero and negative heights give no step, so a page step never scrolls
    // backwards or by an undefined amount.
    if (!std::isfinite(viewportHeight) || viewportHeight <= 0) {
        return 0;
    }
    // Example: a viewport of 600 steps by 552, keeping one arrow step of overlap; a viewport of 30
    // steps by the full 30.
    return viewportHeight > arrowScrollStep ? viewportHeight - arrowScrollStep : viewportHeight;
}

double PublicationChapterReaderCommands::scrollTarget(double position, double delta, double maximum)
{
    // A non-finite or negative maximum leaves no room to scroll, so every target clamps to 0.
    const double extent = std::isfinite(maximum) ? std::max(0.0, maximum) : 0.0;
    const double target = position + delta;
    // A NaN sum, such as infinite steps of opposite sign, keeps the current position instead of
    // jumping; infinities clamp to 0 or the extent.
    return std::isnan(target) ? std::clamp(position, 0.0, extent) : std::clamp(target, 0.0, extent);
}

ReadingAppearanceSettings
PublicationChapterReaderCommands::changedFontSize(const ReadingAppearanceSettings &settings, double delta)
{
    // Only the third field of copyWith is given; the two empty optionals leave the other settings
    // as they are. Example: 31 plus a step of 3 clamps to 32.
    return settings.copyWith(std::nullopt, std::nullopt,
                             std::clamp(settings.fontSize + delta, ReadingAppearanceSettings::minimumFontSize,
                                        ReadingAppearanceSettings::maximumFontSize));
}

ReadingAppearanceSettings
PublicationChapterReaderCommands::resetFontSize(const ReadingAppearanceSettings &settings)
{
    return settings.copyWith(std::nullopt, std::nullopt, resetFontSizeValue);
}

std::optional<qsizetype> PublicationChapterReaderCommands::steppedSearchIndex(qsizetype activeIndex,
                                                                              qsizetype count, int delta)
{
    // No results means nothing to activate, whatever the step.
    if (count <= 0) {
        return std::nullopt;
    }
    // An index outside the results, including -1 for none, restarts at the first result rather
    // than stepping from it.
    if (activeIndex < 0 || activeIndex >= count) {
        return 0;
    }
    // The remainder of a negative sum is negative in C++: bring it into 0..count - 1.
    const qsizetype stepped = (activeIndex + delta) % count;
    // Example: activeIndex 0, delta -1, count 5 gives a remainder of -1, which becomes 4, the last
    // result.
    return stepped < 0 ? stepped + count : stepped;
}

QString PublicationChapterReaderCommands::searchCounter(qsizetype activeIndex, qsizetype count)
{
    // Positions are shown 1-based; an index outside 0..count-1 shows 0. Example: activeIndex -1
    // with 3 results gives "0 / 3".
    const qsizetype position = activeIndex >= 0 && activeIndex < count ? activeIndex + 1 : 0;
    return QString::number(position) + u" / "_s + QString::number(std::max<qsizetype>(0, count));
}

double PublicationChapterReaderCommands::scrollFraction(double position, double maximum)
{
    // The negated comparison also rejects a NaN maximum, which would make every comparison false.
    if (!(maximum > 0) || !std::isfinite(maximum) || std::isnan(position)) {
        return 0;
    }
    return std::clamp(position / maximum, 0.0, 1.0);
}

qint64 PublicationChapterReaderCommands::offsetForFraction(qint64 length, double fraction)
{
    if (length <= 0 || std::isnan(fraction)) {
        return 0;
    }
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Example: length 101 at fraction 0.5 gives 50.5, rounded to 51; the outer clamp keeps the
    // result inside 0..length.
    return std::clamp<qint64>(static_cast<qint64>(std::llround(static_cast<double>(length) * clamped)), 0,
                              length);
}

std::optional<ReadingRibbon> PublicationChapterReaderCommands::goToRibbon(const PublicationChapter &chapter,
                                                                          const QString &languageCode,
                                                                          const QString &stateBookId,
                                                                          std::optional<double> percentage)
{
    const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(languageCode);
    if (!content) {
        return std::nullopt;
    }
    // Percentages are clamped, so 150 opens at the end and -5 at the start; a missing, NaN or
    // infinite percentage opens at the start.
    const double fraction =
        percentage && std::isfinite(*percentage) ? std::clamp(*percentage / 100.0, 0.0, 1.0) : 0.0;
    ReadingRibbon ribbon;
    ribbon.key = stateBookId;
    ribbon.selectedLanguage = languageCode;
    ribbon.chapterId = chapter.chapterId();
    // The offset counts in the chapter content's UTF-16 units, the same units the reading view
    // uses.
    ribbon.characterOffset = offsetForFraction(content->content().size(), fraction);
    ribbon.scrollFraction = fraction;
    return ribbon;
}

UtcInstant PublicationChapterReaderCommands::markerInstant(UtcInstant now, std::optional<UtcInstant> previous)
{
    // Compared in microseconds, so a clock that stood still or went back still gives each marker a
    // later instant than the one before.
    if (previous && now.microseconds() <= previous->microseconds()) {
        return UtcInstant::fromMicroseconds(previous->microseconds() + 1);
    }
    return now;
}

ReaderMarker PublicationChapterReaderCommands::newMarker(
    const QString &stateBookId, const QString &languageCode, const QString &chapterId, const QString &text,
    double fraction, const QString &color, const QString &title, const QString &note, UtcInstant createdAt)
{
    // A NaN fraction places the marker at the start of the text.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const qint64 offset = offsetForFraction(text.size(), clamped);
    ReaderMarker marker;
    // The id is the book id and the creation instant in microseconds, which is why markerInstant
    // keeps instants strictly increasing.
    marker.id = stateBookId + u"-"_s + QString::number(createdAt.microseconds());
    marker.bookId = stateBookId;
    marker.languageCode = languageCode;
    marker.chapterId = chapterId;
    marker.color = ReaderMarker::normalizedColor(color);
    // The excerpt is taken at the same offset that is stored, so the two describe one place; it is
    // empty for empty text or an offset at the end.
    marker.contentAnchor = PublicationChapterReaderModel::contentAnchor(text, offset);
    if (!title.isEmpty()) {
        marker.title = title;
    }
    if (!note.isEmpty()) {
        marker.note = note;
    }
    marker.characterOffset = offset;
    marker.scrollFraction = clamped;
    marker.createdAt = createdAt;
    marker.updatedAt = createdAt;
    return marker;
}

std::optional<PublicationChapterReaderCommands::SwitchTarget> PublicationChapterReaderCommands::switchTarget(
    const Publication &publication, const QString &languageCode, const QString &stateBookId,
    const std::optional<ReadingRibbon> &saved, const QString &shownChapterId, double fraction)
{
    QList<PublicationChapter> chapters = publication.chapters();
    // The sort is stable, so chapters with equal order keep their order in the publication.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const PublicationChapter &left, const PublicationChapter &right) {
                         return left.order() < right.order();
                     });
    // The pointers point into the local sorted copy and are valid only while that list lives.
    const auto withId = [&chapters](const QString &id) -> const PublicationChapter * {
        const auto found =
            std::find_if(chapters.cbegin(), chapters.cend(),
                         [&id](const PublicationChapter &chapter) { return chapter.chapterId() == id; });
        return found == chapters.cend() ? nullptr : &*found;
    };
    const auto hasContent = [&languageCode](const PublicationChapter *chapter) {
        return chapter != nullptr && chapter->contentForLanguage(languageCode).has_value();
    };
    const auto firstWithContent = [&chapters, &hasContent]() -> const PublicationChapter * {
        const auto found =
            std::find_if(chapters.cbegin(), chapters.cend(),
                         [&hasContent](const PublicationChapter &chapter) { return hasContent(&chapter); });
        return found == chapters.cend() ? nullptr : &*found;
    };

    const PublicationChapter *chosen = nullptr;
    // Preference order: the saved chapter when it has content, then the shown chapter, then the
    // first chapter in order that has content in the language.
    if (saved && hasContent(withId(saved->chapterId))) {
        chosen = withId(saved->chapterId);
    } else if (const PublicationChapter *shown = withId(shownChapterId)) {
        chosen = hasContent(shown) ? shown : firstWithContent();
    } else {
        chosen = firstWithContent();
    }
    // Covers both a publication with no chapter in this language and a nullptr from
    // firstWithContent.
    if (!hasContent(chosen)) {
        return std::nullopt;
    }
    SwitchTarget target;
    target.chapterId = chosen->chapterId();
    // A saved ribbon for the chosen chapter is returned unchanged, so its own offset and excerpt
    // win over the fraction read in the other language.
    if (saved && saved->chapterId == target.chapterId) {
        target.ribbon = *saved;
        return target;
    }
    // Otherwise the fraction read so far is placed in the chosen chapter's text. Example: 0.25 of
    // a 4000-unit text gives offset 1000.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const QString text = chosen->contentForLanguage(languageCode)->content();
    target.ribbon.key = stateBookId;
    target.ribbon.selectedLanguage = languageCode;
    target.ribbon.chapterId = target.chapterId;
    target.ribbon.characterOffset = offsetForFraction(text.size(), clamped);
    target.ribbon.scrollFraction = clamped;
    return target;
}

} // namespace lunveris
