/*
 * Keeps the state of one chapter reader page: the shown chapter and its content, its parsed table
 * of contents, the reading progress, the search results and the table-of-contents panel's
 * visibility. showChapter resets the per-chapter parts together: content, table of contents and
 * canonical anchor resolver. Restoring goes from the initial ribbon through the same-package
 * evaluator, then a cross-version candidate, then the stored excerpt or offset. Scrolls, jumps and
 * reveals feed ribbonToSave, which skips duplicate positions. The remaining methods compute what
 * the page shows and report changes as flags for the page to rebuild.
 */
#include "reading/publication_chapter_reader_model.h"

#include "i18n/reader_localizations.h"
#include "platform/json_value.h"
#include "publications/publication_language_label.h"
#include "reading/canonical_cross_version_recovery_evaluator.h"
#include "reading/canonical_reading_anchor.h"
#include "reading/publication_chapter_reader_commands.h"

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

// Length of a stored excerpt in UTF-16 units; contentAnchor shortens it by one where it would end
// inside a surrogate pair.
constexpr qint64 readerExcerptLength = 80;
/// The smallest change of the reading progress that the progress bar is told of.
constexpr double readerProgressStep = 0.001;

/// round(x), halves away from zero, as every offset worked out from a fraction.
qint64 offsetRoundedHalfAway(double value)
{
    // Used for every offset derived from a fraction, so a position saved and one restored round
    // alike. Example: 12.5 becomes 13.
    return static_cast<qint64>(std::llround(value));
}

double clampedReaderFraction(double value)
{
    // NaN counts as the start; out-of-range values clamp to 0 or 1.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

QList<PublicationChapter> chaptersInOrder(QList<PublicationChapter> chapters)
{
    // Stable, so chapters sharing an order value stay in the publication's sequence.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const PublicationChapter &left, const PublicationChapter &right) {
                         return left.order() < right.order();
                     });
    return chapters;
}

} // namespace

// The evaluator is given _languageCode and _publication, not the moved-from parameters. Members
// initialise in declaration order, so these two must be declared before
// _samePackageRecoveryEvaluator.
PublicationChapterReaderModel::PublicationChapterReaderModel(PublicationChapter chapter, QString languageCode,
                                                             Publication publication, QString stateBookId,
                                                             std::optional<ReadingRibbon> initialRibbon,
                                                             std::optional<bool> initialTocVisible)
    : _publication(std::move(publication))
    , _languageCode(std::move(languageCode))
    , _stateBookId(std::move(stateBookId))
    , _initialRibbon(std::move(initialRibbon))
    , _samePackageRecoveryEvaluator(chapter.chapterId(), _languageCode, _publication)
    , _activeChapter(chapter)
    , _initialTocVisible(initialTocVisible)
    , _tocVisible(initialTocVisible.value_or(false))
{
    // The content is fetched before chapter is moved into showChapter.
    std::optional<PublicationChapterContent> content = chapter.contentForLanguage(_languageCode);
    showChapter(std::move(chapter), std::move(content));
    // Runs after showChapter has parsed the table of contents; with no initial ribbon the active
    // entry is the one at offset 0.
    _activeTocIndex = tableOfContentsIndexForOffset(_initialRibbon ? _initialRibbon->characterOffset : 0);
    _readingProgress = _initialRibbon ? clampedReaderFraction(_initialRibbon->scrollFraction) : 0.0;
}

void PublicationChapterReaderModel::showChapter(PublicationChapter chapter,
                                                std::optional<PublicationChapterContent> content)
{
    _activeChapter = std::move(chapter);
    _chapterContent = std::move(content);
    // Cleared first, so a chapter without content in the language keeps no table from the previous
    // chapter.
    _tableOfContents.reset();
    if (_chapterContent) {
        _tableOfContents = parsePublicationTableOfContents(_chapterContent->content());
    }
    // The resolver is bound to one chapter id, so every shown chapter gets a new one.
    _canonicalAnchorResolver.emplace(
        CanonicalReadingAnchorResolver(_activeChapter.chapterId(), _languageCode, _publication));
}

// ----- positions

std::optional<QString> PublicationChapterReaderModel::contentAnchor(const QString &text, qint64 offset)
{
    // Empty text has nowhere to anchor.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Cut on code-point boundaries: half a surrogate pair would never be found again in the text.
    const auto splitsPair = [&text](qint64 position) {
        return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
               text.at(position).isLowSurrogate();
    };
    // Example: in "ab" followed by an emoji, offset 3 falls between the emoji's two halves, so
    // start moves back to 2.
    qint64 start = std::clamp<qint64>(offset, 0, text.size());
    if (splitsPair(start)) {
        --start;
    }
    // Near the end of the text the excerpt is shorter than 80 units.
    qint64 end = std::min<qint64>(start + readerExcerptLength, text.size());
    if (splitsPair(end)) {
        --end;
    }
    if (end <= start) {
        // The very end of the text: an empty excerpt would find the chapter start.
        return std::nullopt;
    }
    return text.mid(start, end - start);
}

qint64 PublicationChapterReaderModel::legacyRestoreCharacterOffset(const ReadingRibbon &ribbon,
                                                                   const QString &text)
{
    // The first occurrence of the excerpt wins, even if it repeats later in the text. An empty
    // excerpt is skipped because it would match at 0.
    if (ribbon.contentAnchor && !ribbon.contentAnchor->isEmpty()) {
        const qsizetype found = text.indexOf(*ribbon.contentAnchor);
        if (found >= 0) {
            return found;
        }
    }
    // Without a match the stored offset is used, kept inside the text. Example: 500 in a 300-unit
    // text gives 300.
    return std::clamp<qint64>(ribbon.characterOffset, 0, text.size());
}

bool PublicationChapterReaderModel::hasDifferentPackageEvidence(
    const std::optional<CanonicalReadingAnchor> &anchor) const
{
    if (!anchor) {
        return false;
    }
    // A publication without both catalog version and file hash gives no evidence, so no
    // cross-version attempt is made.
    const std::optional<QString> &version = _publication.catalogVersion();
    const std::optional<QString> &hash = _publication.catalogFileHash();
    if (!version || version->isEmpty() || !hash || hash->isEmpty()) {
        return false;
    }
    if (anchor->publicationVersion != *version) {
        return true;
    }
    // A differing version or a differing content hash alone is enough.
    return anchor->publicationContentHash != *hash;
}

std::optional<CanonicalCrossVersionRecoveryCandidate>
PublicationChapterReaderModel::automaticCrossVersionDestination(const CanonicalReadingAnchor &anchor,
                                                                const QString &sourceLanguage) const
{
    // One shared evaluator for all models, built on first use.
    static const CanonicalCrossVersionRecoveryEvaluator evaluator;
    const CanonicalCrossVersionRecoveryResult result = evaluator.evaluate(
        CanonicalCrossVersionRecoveryInput{anchor, sourceLanguage, _publication, _languageCode});
    // Only a resolution made by the automatic policy that lands in the chapter shown now is used;
    // anything else falls back to the legacy restore.
    if (result.state() != CanonicalCrossVersionRecoveryState::resolved ||
        result.authority() != CanonicalCrossVersionResolutionAuthority::automaticPolicy ||
        !result.candidate() || result.candidate()->chapterId() != _activeChapter.chapterId()) {
        return std::nullopt;
    }
    return result.candidate();
}

qint64 PublicationChapterReaderModel::restoreTargetOffset(const ReadingRibbon &ribbon) const
{
    // Requires _chapterContent; restoreFraction checks it before calling.
    const QString &text = _chapterContent->content();
    // The anchor may be empty, in which case the same-package evaluator returns notApplicable.
    const std::optional<CanonicalReadingAnchor> anchor = CanonicalReadingAnchor::fromJson(ribbon.toJson());
    const CanonicalSamePackageRecoveryResult result = _samePackageRecoveryEvaluator.evaluate(
        anchor, ribbon.chapterId, ribbon.characterOffset, ribbon.selectedLanguage);
    qint64 offset = 0;
    switch (result.status) {
    case CanonicalSamePackageRecoveryStatus::exactMatch:
        offset = result.absoluteOffset.value_or(ribbon.characterOffset);
        break;
    // On conflict the stored offset is trusted over the anchor's resolved position.
    case CanonicalSamePackageRecoveryStatus::conflict:
        offset = ribbon.characterOffset;
        break;
    case CanonicalSamePackageRecoveryStatus::notApplicable: {
        std::optional<CanonicalCrossVersionRecoveryCandidate> candidate;
        if (hasDifferentPackageEvidence(anchor)) {
            candidate = automaticCrossVersionDestination(*anchor, ribbon.selectedLanguage);
        }
        // A cross-version candidate wins over the stored excerpt and offset when one is accepted.
        offset = candidate ? candidate->startOffset() : legacyRestoreCharacterOffset(ribbon, text);
        break;
    }
    }
    // Every branch is clamped, since a candidate's start is not limited to this text.
    return std::clamp<qint64>(offset, 0, text.size());
}

std::optional<double> PublicationChapterReaderModel::restoreFraction() const
{
    if (!_chapterContent || !_initialRibbon) {
        return std::nullopt;
    }
    const ReadingRibbon &ribbon = *_initialRibbon;
    // A ribbon of another book, chapter or language says nothing about this page.
    if (ribbon.key != _stateBookId || ribbon.chapterId != _activeChapter.chapterId() ||
        ribbon.selectedLanguage != _languageCode) {
        return std::nullopt;
    }
    const QString &text = _chapterContent->content();
    if (text.isEmpty()) {
        // Empty text has no offsets, and dividing by zero is avoided, so the stored fraction is
        // returned as it is.
        return ribbon.scrollFraction;
    }
    // Example: a restore offset of 250 in 1000 units gives 0.25.
    return static_cast<double>(restoreTargetOffset(ribbon)) / text.size();
}

std::optional<ReadingRibbon> PublicationChapterReaderModel::ribbonAt(double fraction) const
{
    if (!_chapterContent) {
        return std::nullopt;
    }
    const QString &text = _chapterContent->content();
    // Example: 1000 units at 0.3333 gives 333.3, rounded to 333. The fraction itself is stored
    // unclamped as the scroll fraction.
    const qint64 offset = std::clamp<qint64>(offsetRoundedHalfAway(text.size() * fraction), 0, text.size());
    ReadingRibbon ribbon;
    ribbon.key = _stateBookId;
    ribbon.selectedLanguage = _languageCode;
    ribbon.chapterId = _activeChapter.chapterId();
    ribbon.characterOffset = offset;
    ribbon.scrollFraction = fraction;
    ribbon.contentAnchor = contentAnchor(text, offset);
    // _canonicalAnchorResolver is always set, because the constructor runs showChapter.
    return _canonicalAnchorResolver->enrich(ribbon);
}

void PublicationChapterReaderModel::jumpedTo(double fraction)
{
    // The jump fraction stands for the position until the user scrolls, since the view may not
    // report the new offset yet.
    _restoredWithoutScroll = true;
    _jumpFraction = fraction;
    _readingProgress = clampedReaderFraction(fraction);
}

PublicationChapterReaderScrollChange PublicationChapterReaderModel::scrolledTo(std::optional<double> fraction)
{
    // A user scroll ends any kept jump, so later saves follow the view again.
    _restoredWithoutScroll = false;
    _jumpFraction.reset();
    _userScrolled = true;
    PublicationChapterReaderScrollChange change;
    if (!fraction) {
        return change;
    }
    // Small moves are not reported. Example: progress 0.5000 and a fraction of 0.5004 differ by
    // 0.0004, so nothing changes.
    if (std::abs(_readingProgress - *fraction) >= readerProgressStep) {
        _readingProgress = *fraction;
        change.progress = true;
    }
    // While table-of-contents navigation is pending, the active entry stays as revealEntry set it
    // until finishTocNavigation clears the flag.
    if (_chapterContent && !_tocNavigationPending) {
        const std::optional<qsizetype> index = tableOfContentsIndexForOffset(
            offsetRoundedHalfAway(_chapterContent->content().size() * *fraction));
        if (index != _activeTocIndex) {
            _activeTocIndex = index;
            change.activeEntry = true;
        }
    }
    return change;
}

std::optional<double> PublicationChapterReaderModel::keptJumpFraction() const
{
    // Only while no user scroll has happened since the jump.
    return _restoredWithoutScroll ? _jumpFraction : std::nullopt;
}

double PublicationChapterReaderModel::shownFraction(double viewFraction) const
{
    // A kept jump is clamped before use; otherwise the view's fraction passes through unclamped.
    return _restoredWithoutScroll && _jumpFraction ? clampedReaderFraction(*_jumpFraction) : viewFraction;
}

std::optional<ReadingRibbon> PublicationChapterReaderModel::ribbonToSave(double viewFraction)
{
    // While a jump is kept, nothing is saved unless saving restored positions is enabled and a
    // jump fraction exists.
    if (_restoredWithoutScroll && !(_savesRestoredPosition && _jumpFraction)) {
        return std::nullopt;
    }
    std::optional<ReadingRibbon> ribbon = ribbonAt(shownFraction(viewFraction));
    // A search match may switch the chapter in place, so the same offset in another chapter is a new
    // position.
    if (!ribbon ||
        (ribbon->characterOffset == _lastSavedCharacterOffset && ribbon->chapterId == _lastSavedChapterId)) {
        return std::nullopt;
    }
    // Remembered so the next call with an unchanged position returns nothing.
    _lastSavedCharacterOffset = ribbon->characterOffset;
    _lastSavedChapterId = ribbon->chapterId;
    return ribbon;
}

// ----- table of contents and chapters

std::optional<qsizetype> PublicationChapterReaderModel::tableOfContentsIndexForOffset(qint64 offset) const
{
    if (!_tableOfContents || _tableOfContents->entries().isEmpty()) {
        return std::nullopt;
    }
    // Entries may share an offset, so every one is looked at.
    qsizetype found = 0;
    const QList<PublicationTableOfContentsEntry> &entries = _tableOfContents->entries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries.at(index).contentOffset <= offset) {
            found = index;
        }
    }
    return found;
}

qint64 PublicationChapterReaderModel::sectionHeadingOffset(const QString &text, const QString &title)
{
    qsizetype start = 0;
    // The bound includes text.size(), so an empty last line after a trailing newline is still
    // compared; next = size + 1 ends the loop after the last line.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() + 1 : end + 1;
        if (end < 0) {
            end = text.size();
        }
        qsizetype lineEnd = end;
        // A carriage return is dropped only before a newline. Example: in "A\r\nB" the first line
        // compares as "A" and "B" is found at 3.
        if (lineEnd > start && text.at(lineEnd - 1) == u'\r' && end < text.size()) {
            --lineEnd;
        }
        if (QStringView(text).mid(start, lineEnd - start) == title) {
            return start;
        }
        start = next;
    }
    // -1 when no whole line equals the title; a title that is only part of a line does not match.
    return -1;
}

std::optional<PublicationChapter> PublicationChapterReaderModel::adjacentChapter(int delta) const
{
    // With more than one entry, previous and next step through entries, not chapters.
    if (_tableOfContents && _tableOfContents->entries().size() > 1) {
        return std::nullopt;
    }
    // Chapters without content in the language are skipped, so stepping never lands on a chapter
    // that cannot be shown.
    QList<PublicationChapter> chapters;
    for (const PublicationChapter &chapter : _publication.chapters()) {
        if (chapter.contentForLanguage(_languageCode)) {
            chapters.append(chapter);
        }
    }
    chapters = chaptersInOrder(std::move(chapters));
    qsizetype position = -1;
    for (qsizetype index = 0; index < chapters.size(); ++index) {
        if (chapters.at(index).chapterId() == _activeChapter.chapterId()) {
            position = index;
            break;
        }
    }
    // Nothing when the active chapter is not among them or the step leaves the list.
    if (position < 0 || position + delta < 0 || position + delta >= chapters.size()) {
        return std::nullopt;
    }
    return chapters.at(position + delta);
}

std::optional<PublicationTableOfContentsEntry>
PublicationChapterReaderModel::adjacentTableOfContentsEntry(int delta) const
{
    if (!_tableOfContents || _tableOfContents->entries().size() <= 1) {
        return std::nullopt;
    }
    // No active entry counts as the first.
    const qsizetype index = _activeTocIndex.value_or(0) + delta;
    if (index < 0 || index >= _tableOfContents->entries().size()) {
        return std::nullopt;
    }
    return _tableOfContents->entries().at(index);
}

std::optional<PublicationChapterReaderEntryChapter>
PublicationChapterReaderModel::entryChapter(const PublicationTableOfContentsEntry &entry) const
{
    // Publication order, not chapter order: the first chapter whose title equals the entry's title
    // is taken. Its offset is the heading line's start, or empty when no line matches.
    for (const PublicationChapter &chapter : _publication.chapters()) {
        const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(_languageCode);
        if (content && content->title() == entry.title) {
            const qint64 offset = sectionHeadingOffset(content->content(), entry.title);
            return PublicationChapterReaderEntryChapter{chapter,
                                                        offset >= 0 ? std::optional(offset) : std::nullopt};
        }
    }
    return std::nullopt;
}

bool PublicationChapterReaderModel::revealEntry(const PublicationTableOfContentsEntry &entry)
{
    if (!_chapterContent) {
        return false;
    }
    // An entry not in this table leaves no entry active.
    const qsizetype index = _tableOfContents ? _tableOfContents->entries().indexOf(entry) : -1;
    _revealOffset = entry.contentOffset;
    _revealAnchor = entry.title;
    _activeTocIndex = index >= 0 ? std::optional<qsizetype>(index) : std::nullopt;
    // Holds scroll updates off the active entry until finishTocNavigation.
    _tocNavigationPending = true;
    return true;
}

void PublicationChapterReaderModel::revealSection(qint64 offset, const QString &anchor)
{
    _revealOffset = offset;
    _revealAnchor = anchor;
}

bool PublicationChapterReaderModel::finishTocNavigation()
{
    // Returns whether navigation was pending and clears the flag in one step.
    return std::exchange(_tocNavigationPending, false);
}

ReadingRibbon PublicationChapterReaderModel::sectionRibbon(const PublicationChapter &chapter,
                                                           const QString &anchor, qint64 offset) const
{
    ReadingRibbon section;
    section.key = _stateBookId;
    section.selectedLanguage = _languageCode;
    section.chapterId = chapter.chapterId();
    section.characterOffset = offset;
    section.scrollFraction = 0;
    section.contentAnchor = anchor;
    return section;
}

// ----- whether the table of contents is shown

PublicationChapterReaderTocChange PublicationChapterReaderModel::setTocVisible(bool visible)
{
    if (visible == _tocVisible) {
        // An unchanged visibility reports no change.
        return {};
    }
    _tocVisible = visible;
    // Marks a choice made in this session, which later blocks applyStoredTocVisibility.
    _tocVisibilityChanged = true;
    return {true, visible};
}

PublicationChapterReaderTocChange PublicationChapterReaderModel::toggleTableOfContents(bool side)
{
    // The side panel toggles visibility only; the sheet also toggles the open flag.
    if (side) {
        return setTocVisible(!_tocVisible);
    }
    _tocSheetOpen = !_tocSheetOpen;
    // The visibility may already be the sheet's (a stored one), and the panel must still come or go.
    const bool alreadyThere = _tocVisible == _tocSheetOpen;
    PublicationChapterReaderTocChange change = setTocVisible(_tocSheetOpen);
    // Forces a rebuild even when visibility already had the sheet's new value.
    change.rebuild = change.rebuild || alreadyThere;
    return change;
}

bool PublicationChapterReaderModel::applyStoredTocVisibility(bool visible)
{
    // A stored value applies only when none was given at construction, the user has not changed
    // visibility, and it differs from the current one.
    if (_tocVisibilityChanged || _initialTocVisible || visible == _tocVisible) {
        return false;
    }
    _tocVisible = visible;
    return true;
}

PublicationChapterReaderTocChange PublicationChapterReaderModel::closeTocSheetAfterEntry(bool side)
{
    // Choosing an entry closes only an open sheet; a side panel stays.
    if (side || !_tocSheetOpen) {
        return {};
    }
    _tocSheetOpen = false;
    _tocVisible = false;
    _tocVisibilityChanged = true;
    return {false, false};
}

PublicationChapterReaderTocChange PublicationChapterReaderModel::closeTocForAnotherChapter()
{
    if (!_tocSheetOpen) {
        return {};
    }
    _tocSheetOpen = false;
    return setTocVisible(false);
}

PublicationChapterReaderTocChange PublicationChapterReaderModel::tocSheetClosed()
{
    if (!_tocSheetOpen) {
        return {};
    }
    _tocSheetOpen = false;
    return setTocVisible(false);
}

std::optional<PublicationChapterReaderTocChange>
PublicationChapterReaderModel::closeTransientControls(bool searchOpen)
{
    // Nothing is open, so the key is not used.
    if (!searchOpen && !_tocVisible) {
        return std::nullopt;
    }
    _tocSheetOpen = false;
    PublicationChapterReaderTocChange change = setTocVisible(false);
    // Always rebuilt, because the search bar may be closing even when visibility is unchanged.
    change.rebuild = true;
    return change;
}

PublicationChapterReaderTocChange PublicationChapterReaderModel::closeTocInChapter(bool side)
{
    // In the side layout only visibility changes; in the sheet layout the sheet closes with a
    // forced rebuild.
    if (side && _tocVisible) {
        return setTocVisible(false);
    }
    if (!side && _tocSheetOpen) {
        _tocSheetOpen = false;
        PublicationChapterReaderTocChange change = setTocVisible(false);
        change.rebuild = true;
        return change;
    }
    return {};
}

// ----- search

void PublicationChapterReaderModel::setSearchResults(QList<PublicationSearchResult> results)
{
    _searchResults = std::move(results);
    // New results start with none active, so the counter shows 0 until one is chosen.
    _activeSearchIndex = -1;
}

bool PublicationChapterReaderModel::activateSearchResult(qsizetype index)
{
    if (index < 0 || index >= _searchResults.size()) {
        return false;
    }
    const PublicationSearchResult &match = _searchResults.at(index);
    _activeSearchIndex = index;
    if (match.chapter().chapterId() != _activeChapter.chapterId()) {
        // Once the results are emptied, a reveal of the chapter shown before would mark a wrong place.
        _revealOffset.reset();
        _revealAnchor.reset();
    }
    // Runs even for the same chapter, which rebuilds its table of contents and resolver from the
    // match's content.
    showChapter(match.chapter(), match.chapterContent());
    _activeTocIndex = tableOfContentsIndexForOffset(match.contentOffset());
    return true;
}

bool PublicationChapterReaderModel::activeSearchResultIsTitleMatch() const
{
    // The bounds check comes first, so at() is only called on a valid index.
    return searchMatchActive() && _searchResults.at(_activeSearchIndex).isTitleMatch();
}

bool PublicationChapterReaderModel::moveSearch(int delta)
{
    const std::optional<qsizetype> index = PublicationChapterReaderCommands::steppedSearchIndex(
        _activeSearchIndex, _searchResults.size(), delta);
    // steppedSearchIndex wraps, so stepping past the last result activates the first.
    return index && activateSearchResult(*index);
}

QString PublicationChapterReaderModel::searchCounter() const
{
    return PublicationChapterReaderCommands::searchCounter(_activeSearchIndex, _searchResults.size());
}

bool PublicationChapterReaderModel::searchMatchActive() const
{
    return _activeSearchIndex >= 0 && _activeSearchIndex < _searchResults.size();
}

ReadingMarkedRange PublicationChapterReaderModel::markedRange() const
{
    if (searchMatchActive()) {
        const PublicationSearchResult &match = _searchResults.at(_activeSearchIndex);
        const bool here = match.chapter().chapterId() == _activeChapter.chapterId();
        // A title match lies in no text: it moves to the chapter's start and marks nothing.
        if (match.isTitleMatch() || !here) {
            // An offset of -1 with length 0 marks no text but keeps the flag of a live match,
            // unlike a reveal.
            return ReadingMarkedRange{-1, 0, true};
        }
        return ReadingMarkedRange{match.contentOffset(), match.matchLength(), true};
    }
    if (_revealOffset && _revealAnchor) {
        // A reveal marks the heading title's length from the reveal offset. Example: offset 420
        // and anchor "Part II" mark 420..427.
        return ReadingMarkedRange{*_revealOffset, _revealAnchor->size(), false};
    }
    return {};
}

bool PublicationChapterReaderModel::showsTableOfContentsView() const
{
    // An active match or a reveal shows the chapter text instead of the table-of-contents view.
    return _tableOfContents && !searchMatchActive() && !_revealOffset;
}

qint64 PublicationChapterReaderModel::tableOfContentsBodyStart() const
{
    if (!_chapterContent || !_tableOfContents) {
        return 0;
    }
    // The body is the end of the content, so its start is the length difference. Example: 1200
    // units with a 1000-unit body start at 200.
    return _chapterContent->content().size() - _tableOfContents->body().size();
}

// ----- what the page shows

QString PublicationChapterReaderModel::title() const
{
    return _publication.titleForLanguage(_languageCode);
}

QString PublicationChapterReaderModel::languageLabel(const QObject *textContext) const
{
    // Only a language the publication itself lists is named; any other is shown as its code.
    const QList<PublicationLanguage> &languages = _publication.availableLanguages();
    const bool listed =
        std::any_of(languages.begin(), languages.end(), [this](const PublicationLanguage &language) {
            return language.languageCode == _languageCode;
        });
    return listed ? publicationLanguageLabel(textContext, PublicationLanguage{_languageCode}, false)
                  : _languageCode;
}

QString PublicationChapterReaderModel::chapterLabel(const QObject *textContext,
                                                    const PublicationChapter &chapter) const
{
    // The label numbers the chapter by its order value, not by its position among shown chapters.
    return readerText(textContext, u"reader.chapter", {{u"number"_s, QString::number(chapter.order())}});
}

PublicationChapterReaderTarget PublicationChapterReaderModel::step(int delta) const
{
    // Table-of-contents entries take precedence; chapters are stepped only when there is no
    // adjacent entry.
    if (std::optional<PublicationTableOfContentsEntry> entry = adjacentTableOfContentsEntry(delta)) {
        return {std::move(entry), std::nullopt};
    }
    return {std::nullopt, adjacentChapter(delta)};
}

PublicationChapterReaderNavigation PublicationChapterReaderModel::navigation(const QObject *textContext) const
{
    PublicationChapterReaderNavigation navigation;
    // Out-of-range indices fall back to the chapter label rather than reading past the entries.
    if (_tableOfContents && _activeTocIndex && *_activeTocIndex >= 0 &&
        *_activeTocIndex < _tableOfContents->entries().size()) {
        navigation.positionLabel = _tableOfContents->entries().at(*_activeTocIndex).title;
    } else {
        navigation.positionLabel = chapterLabel(textContext, _activeChapter);
    }
    navigation.previous = step(-1);
    navigation.next = step(+1);
    return navigation;
}

PublicationChapterReaderTocPanel PublicationChapterReaderModel::tocPanel(const QObject *textContext) const
{
    PublicationChapterReaderTocPanel panel;
    if (!_tableOfContents) {
        // Without a table, every chapter in order gets a row, even without content in the
        // language; its title then falls back to the chapter id.
        for (const PublicationChapter &chapter : chaptersInOrder(_publication.chapters())) {
            const std::optional<PublicationChapterContent> content =
                chapter.contentForLanguage(_languageCode);
            PublicationChapterReaderTocRow row;
            row.key = u"reading-toc-chapter-"_s + chapter.chapterId();
            row.title = content ? content->title() : chapter.chapterId();
            row.detail = chapterLabel(textContext, chapter);
            row.detailBelow = true;
            row.selected = chapter.chapterId() == _activeChapter.chapterId();
            row.target.chapter = chapter;
            panel.rows.append(std::move(row));
        }
        return panel;
    }
    panel.heading = _tableOfContents->heading();
    const QList<PublicationTableOfContentsEntry> &entries = _tableOfContents->entries();
    const QString shownTitle = _chapterContent ? _chapterContent->title() : QString();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const PublicationTableOfContentsEntry &entry = entries.at(index);
        PublicationChapterReaderTocRow row;
        row.key = u"reading-toc-entry-"_s + QString::number(index);
        row.title = entry.title;
        row.detail = entry.pageNumber;
        row.active = _activeTocIndex && *_activeTocIndex == index;
        // Besides the active entry, an entry whose title equals the shown chapter's title is
        // highlighted too.
        row.selected = row.active || entry.title == shownTitle;
        row.target.entry = entry;
        panel.rows.append(std::move(row));
    }
    return panel;
}

} // namespace lunveris
