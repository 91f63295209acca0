/*
 * Validates a parsed content identity in one fixed pass and stops at the first broken rule.
 * `validateContentIdentity` builds a short-lived `Validation` whose `run` checks chapters,
 * sections, passages, sentences, the realization binding, correspondences, v2 locations, aliases
 * and tombstones, in that order. Each step fills indexes that later steps depend on: the
 * id-to-position tables, `_sentencePassage`, the per-level owner lists and the flat resolved-id
 * lists. `IdKey` and its hash let those tables key on views of the identity's own strings, which
 * is why the identity must outlive the validation.
 */
#include "publications/content_identity_validation.h"

#include "platform/errors.h"
#include "platform/text.h"
#include "publications/publication_content_identity.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// Working sets are keyed by views of the identity's own strings, which outlive the validation. Each
// identifier is hashed once where it is declared and once where it is referenced; everything learnt
// about it afterwards lives in lists indexed like the identity's own lists.
//
// Identifiers are long and often share all but their last digits, so the table keeps each key's hash
// beside it and compares strings only when the hashes agree. The hash takes four code units per step
// and is seeded per process like Qt's own.
struct IdKey {
    // View into a string owned by the identity under validation; it is never copied, so the key is
    // only valid while the identity is.
    QStringView text;
    // Precomputed by `idKey`; equal texts always carry equal hashes, so a differing hash settles
    // inequality without touching the strings.
    size_t hash;

    friend bool operator==(const IdKey &left, const IdKey &right)
    {
        return left.hash == right.hash && left.text == right.text;
    }
};

// Qt's hash tables call this; it only folds the table's seed into the stored hash, so no string is
// rehashed on lookup or rehash.
size_t qHash(const IdKey &key, size_t seed) noexcept
{
    return key.hash ^ seed;
}

// Spreads every input bit over the whole 64-bit result with xor-shift and multiply rounds, so
// close inputs such as ids differing in one digit land far apart.
quint64 mixed(quint64 value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

IdKey idKey(QStringView text)
{
    // Computed once, on first use, from Qt's process-wide seed; keys are therefore only comparable
    // within one process and must never be stored.
    static const quint64 seed = mixed(QHashSeed::globalSeed() ^ 0x9e3779b97f4a7c15ULL);
    // Folding in the length keeps a short id from hashing like a longer one whose extra units are
    // zero.
    quint64 hash = seed ^ static_cast<quint64>(text.size());
    const char16_t *units = text.utf16();
    qsizetype remaining = text.size();
    // Each step reads four UTF-16 units (8 bytes). A 10-unit id takes two steps covering units
    // 0–7, leaving `remaining` at 2 for the tail.
    for (; remaining >= 4; remaining -= 4, units += 4) {
        quint64 word;
        // `memcpy` reads the eight bytes without needing `units` to be 8-byte aligned.
        std::memcpy(&word, units, sizeof word);
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
        hash ^= hash >> 29;
    }
    quint64 tail = 0;
    // Copies the 0 to 3 leftover units into the low bytes of a zeroed word; for the 10-unit
    // example that is 4 bytes, and for a multiple of four it copies nothing.
    std::memcpy(&tail, units, static_cast<std::size_t>(remaining) * sizeof(char16_t));
    return {text, static_cast<size_t>(mixed(hash ^ tail))};
}

// Sentinel position meaning "absent"; `IdIndex::find` and the owner lists use it, and every valid
// position is 0 or greater.
constexpr qsizetype none = -1;

// Identifier -> position.
class IdIndex {
public:
    void reserve(qsizetype size) { _positions.reserve(size); }
    qsizetype size() const { return _positions.size(); }

    // Adds id at position; false when it was present already (one lookup either way).
    bool insertNew(QStringView id, qsizetype position)
    {
        const qsizetype before = _positions.size();
        // `operator[]` inserts a default slot when the key is new, so a single hash lookup both
        // tests and reserves the entry; an existing slot keeps its position untouched.
        qsizetype &slot = _positions[idKey(id)];
        // An unchanged size means the key was already there; returning before the assignment keeps
        // the first declaration's position.
        if (_positions.size() == before) {
            return false;
        }
        slot = position;
        return true;
    }
    // Returns the position given at insertion, or `none` when the id was never inserted.
    qsizetype find(QStringView id) const { return _positions.value(idKey(id), none); }
    bool contains(QStringView id) const { return _positions.contains(idKey(id)); }

private:
    QHash<IdKey, qsizetype> _positions;
};

// Membership-only counterpart of `IdIndex`, with the same per-key hash reuse.
class IdSet {
public:
    void reserve(qsizetype size) { _ids.reserve(size); }
    // Adds id; false when it was present already.
    bool insertNew(QStringView id)
    {
        // The size comparison reports whether `insert` actually added the key, since
        // `QSet::insert` gives no such flag.
        const qsizetype before = _ids.size();
        _ids.insert(idKey(id));
        return _ids.size() != before;
    }
    bool contains(QStringView id) const { return _ids.contains(idKey(id)); }

private:
    QSet<IdKey> _ids;
};

// The types aliases and tombstones may name, as an index into per-type sets.
constexpr std::array<QStringView, 3> retirableTypes = {u"section", u"passage", u"sentence"};

// Maps "section", "passage" and "sentence" to 0, 1 and 2, the indexes `isActiveOfType` switches on
// and the per-type arrays in the alias and tombstone checks use.
std::optional<qsizetype> retirableTypeIndex(QStringView type)
{
    const auto found = std::find(retirableTypes.begin(), retirableTypes.end(), type);
    if (found == retirableTypes.end()) {
        return std::nullopt;
    }
    return found - retirableTypes.begin();
}

bool hasRepeatedId(const QStringList &ids)
{
    // Short lists, the usual case, are compared pairwise instead of hashing.
    if (ids.size() <= 8) {
        // At most 28 string comparisons for eight ids, with no allocation and no hashing.
        for (qsizetype i = 1; i < ids.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (ids.at(i) == ids.at(j)) {
                    return true;
                }
            }
        }
        return false;
    }
    // Longer lists use a set sized up front; the first id it already holds is reported as a
    // repeat.
    IdSet seen;
    seen.reserve(ids.size());
    for (const QString &id : ids) {
        if (!seen.insertNew(id)) {
            return true;
        }
    }
    return false;
}

// True only when the offset falls between a high and a low surrogate. In "a" followed by one
// astral character (units: 'a', high, low), offset 2 splits the pair while offsets 0, 1 and 3 do
// not.
bool splitsSurrogatePair(const QString &text, qint64 position)
{
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}

// The four types listed first are valid at both levels; split and merge are spelled
// `one_to_many`/`many_to_one` for passages and `sentence_split`/`sentence_merge` for sentences.
bool isMappingTypeOfLevel(QStringView type, bool passageLevel)
{
    if (type == u"one_to_one" || type == u"many_to_many" || type == u"omission" ||
        type == u"approved_translation_only_addition") {
        return true;
    }
    return passageLevel ? (type == u"one_to_many" || type == u"many_to_one")
                        : (type == u"sentence_split" || type == u"sentence_merge");
}

// Called only after `isMappingTypeOfLevel` has accepted the type, so the final else branch can
// only be `approved_translation_only_addition`.
void checkCardinality(const ContentIdentityCorrespondence &correspondence)
{
    const QString &type = correspondence.mappingType;
    const qsizetype canonical = correspondence.canonicalIds.size();
    const qsizetype realized = correspondence.realizationIds.size();
    // Counts are canonical:realization. One-to-one needs 1:1, split 1:≥2, merge ≥2:1, many-to-many
    // ≥2:≥2 and omission ≥1:0.
    if (type == u"one_to_one") {
        if (canonical != 1 || realized != 1) {
            failFormat(u"one_to_one correspondence has invalid cardinality.");
        }
    } else if (type == u"one_to_many" || type == u"sentence_split") {
        if (canonical != 1 || realized < 2) {
            failFormat(u"Split correspondence has invalid cardinality.");
        }
    } else if (type == u"many_to_one" || type == u"sentence_merge") {
        if (canonical < 2 || realized != 1) {
            failFormat(u"Merge correspondence has invalid cardinality.");
        }
    } else if (type == u"many_to_many") {
        if (canonical < 2 || realized < 2) {
            failFormat(u"many_to_many correspondence has invalid cardinality.");
        }
    } else if (type == u"omission") {
        if (canonical < 1 || realized != 0) {
            failFormat(u"Omission has invalid cardinality.");
        }
    } else {
        // An approved addition maps no canonical id to at least one realization, and must name the
        // `approved_translation_only` scope and carry a reference that `isNonEmptyText` accepts.
        const bool approved =
            canonical == 0 && realized >= 1 && correspondence.additionScope == u"approved_translation_only" &&
            correspondence.approvalReference && isNonEmptyText(*correspondence.approvalReference);
        if (!approved) {
            failFormat(u"Translation-only addition is not explicitly approved.");
        }
        return;
    }
    // Any other mapping type fails if it sets either approval field at all, even when it is empty.
    if (correspondence.additionScope || correspondence.approvalReference) {
        failFormat(u"Only a translation-only addition may declare approval.");
    }
}

// One level of realisations: passages or sentences.
struct Level {
    // Compared against `ContentIdentityCorrespondence::level` and used in the
    // duplicate-realization message.
    QStringView name;            // "passage" or "sentence", as in correspondences
    QStringView locationContext; // the context word of its location messages
    // Points into the identity's realization lists; it is set in the `Validation` constructor
    // before any check runs.
    const QList<ContentIdentityRealization> *realizations = nullptr;
    // Filled by `indexRealizations`; a duplicate realization id fails there.
    IdIndex realizationIndex;          // realisation id -> position in realizations
    // Every entry must be set by the end of `checkCorrespondences`; a remaining `none` means an
    // unmapped realization.
    QList<qsizetype> realizationOwner; // position -> its correspondence, or none
    // Canonical ids may stay `none`, for example when no correspondence lists them.
    QList<qsizetype> canonicalOwner;   // canonical passage or sentence position -> its correspondence
    // Contract 2: realisation positions per chapter, sorted by start offset once checked.
    QHash<QStringView, QList<qsizetype>> locationsByChapter;

    // Valid only for positions below the size of `realizations`; callers pass positions taken from
    // this level's own indexes.
    const ContentIdentityRealization &realization(qsizetype position) const
    {
        return realizations->at(position);
    }
};

// The positions a correspondence's identifiers resolved to, kept for the location rules.
struct ResolvedCorrespondence {
    // Start of this correspondence's run in `_resolvedCanonical`; the run length is its
    // `canonicalIds.size()`.
    qsizetype firstCanonical = 0;
    // Start of its run in `_resolvedRealizations`, with length `realizationIds.size()`.
    qsizetype firstRealization = 0;
};

// Holds references to the identity and raw texts for the duration of `run` only; every index it
// builds refers back into them.
class Validation {
public:
    Validation(const PublicationContentIdentity &identity, QStringView languageCode,
               const RawChapterTexts &rawChapterTexts)
        : _identity(identity), _languageCode(languageCode), _rawChapterTexts(rawChapterTexts)
    {
        // Only the level pointers and labels are set here; all indexes are built by the checks
        // `run` performs.
        const ContentIdentityLanguageRealization &realization = identity.realization();
        _passageLevel.name = u"passage";
        _passageLevel.locationContext = u"Passage realization";
        _passageLevel.realizations = &realization.passageRealizations;
        _sentenceLevel.name = u"sentence";
        _sentenceLevel.locationContext = u"Sentence realization";
        _sentenceLevel.realizations = &realization.sentenceRealizations;
    }

    void run()
    {
        // Each step relies on the indexes built by the steps before it: sections need chapter ids,
        // passages need sections, sentences need passages, correspondences need all three, and
        // locations need the resolved correspondences. Reordering these calls breaks those
        // lookups.
        checkWorkAndChapters();
        checkSections();
        checkPassages();
        checkSentences();
        checkRealizationBinding();
        checkCorrespondences();
        // Location metadata is only checked for contract version 2; other versions skip the range
        // and containment rules entirely.
        if (_identity.contractVersion() == 2) {
            checkLocations();
        }
        checkAliases();
        checkTombstones();
    }

private:
    void checkWorkAndChapters()
    {
        const ContentIdentityWork &work = _identity.work();
        if (work.identityType != u"work") {
            failFormat(u"Work has incorrect identity type.");
        }
        // Chapter ids only need membership, so a set is kept rather than positions.
        _chapterIds.reserve(work.chapters.size());
        for (const ContentIdentityChapter &chapter : work.chapters) {
            if (chapter.identityType != u"chapter") {
                failFormat(u"Chapter has incorrect identity type.");
            }
            // Later code after each `failFormat` call assumes it does not return, as the header's
            // documented throw implies; the lookups that follow would otherwise use invalid
            // positions.
            if (!_chapterIds.insertNew(chapter.chapterId)) {
                failFormat(u"Duplicate chapter identity.");
            }
        }
    }

    // Validates each section, then resolves parents, then rejects cycles. Parents resolve in a
    // second loop so a section may name a parent listed after it.
    void checkSections()
    {
        const QList<ContentIdentitySection> &sections = _identity.work().sections;
        _sections.reserve(sections.size());
        for (qsizetype position = 0; position < sections.size(); ++position) {
            const ContentIdentitySection &section = sections.at(position);
            if (section.identityType != u"section") {
                failFormat(u"Section has incorrect identity type.");
            }
            // Positions recorded here are reused for parent lookups and by `isActiveOfType` for
            // aliases and tombstones.
            if (!_sections.insertNew(section.sectionId, position)) {
                failFormat(u"Duplicate active section identity.");
            }
            if (!_chapterIds.contains(section.chapterId)) {
                failFormat(u"Section has an orphan chapter reference.");
            }
        }
        // `parents[p]` is the parent's position, or `none` for a root section; this is filled
        // before the cycle walk reads it.
        QList<qsizetype> parents(sections.size(), none);
        for (qsizetype position = 0; position < sections.size(); ++position) {
            const ContentIdentitySection &section = sections.at(position);
            if (!section.parentSectionId) {
                continue;
            }
            const qsizetype parent = _sections.find(*section.parentSectionId);
            if (parent == none) {
                failFormat(u"Section has an orphan parent section.");
            }
            // A nested section must share its parent's chapter, so a whole hierarchy stays within
            // one chapter.
            if (sections.at(parent).chapterId != section.chapterId) {
                failFormat(u"Nested section leaves its chapter.");
            }
            parents[position] = parent;
        }
        // Each walk up the parents stops at a section already known to reach a root, so the whole check
        // is linear; meeting a section of the current walk again is a cycle.
        enum class Mark : quint8 { unvisited, onPath, reachesRoot };
        // Example: with A→B→A, the walk from A marks A and B as `onPath`, then meets A again and
        // fails. With C→D (D a root), C and D become `reachesRoot`, and a later walk E→C stops at
        // C.
        QList<Mark> marks(sections.size(), Mark::unvisited);
        QList<qsizetype> path;
        for (qsizetype start = 0; start < sections.size(); ++start) {
            path.clear();
            // The walk ends at a root, whose parent is `none`, or at a section already known to
            // reach one.
            for (qsizetype current = start; current != none; current = parents.at(current)) {
                if (marks.at(current) == Mark::onPath) {
                    failFormat(u"Cyclic Section hierarchy.");
                }
                if (marks.at(current) == Mark::reachesRoot) {
                    break;
                }
                marks[current] = Mark::onPath;
                path.append(current);
            }
            // Only after a walk completes without a cycle are its sections promoted, so every
            // section is walked from scratch at most once.
            for (const qsizetype position : std::as_const(path)) {
                marks[position] = Mark::reachesRoot;
            }
        }
    }

    // Validates each passage's type, uniqueness, chapter, optional section and kind.
    void checkPassages()
    {
        const QList<ContentIdentitySection> &sections = _identity.work().sections;
        const QList<ContentIdentityPassage> &passages = _identity.work().passages;
        _passages.reserve(passages.size());
        for (qsizetype position = 0; position < passages.size(); ++position) {
            const ContentIdentityPassage &passage = passages.at(position);
            if (passage.identityType != u"passage") {
                failFormat(u"Passage has incorrect identity type.");
            }
            if (!_passages.insertNew(passage.passageId, position)) {
                failFormat(u"Duplicate active passage identity.");
            }
            if (!_chapterIds.contains(passage.chapterId)) {
                failFormat(u"Passage has an orphan chapter parent.");
            }
            // The section is optional; when it is given, it must exist and belong to the same
            // chapter that the passage names directly.
            if (passage.sectionId) {
                const qsizetype section = _sections.find(*passage.sectionId);
                if (section == none) {
                    failFormat(u"Passage has an orphan Section parent.");
                }
                if (sections.at(section).chapterId != passage.chapterId) {
                    failFormat(u"Passage has conflicting parents.");
                }
            }
            // Only `direct`, `prose`, `list_item` and `caption` are accepted.
            if (passage.kind != u"direct" && passage.kind != u"prose" && passage.kind != u"list_item" &&
                passage.kind != u"caption") {
                failFormat(u"Passage has an unsupported semantic kind.");
            }
        }
    }

    // Validates sentences and records each one's parent passage position.
    void checkSentences()
    {
        const QList<ContentIdentitySentence> &sentences = _identity.work().sentences;
        _sentences.reserve(sentences.size());
        _sentencePassage.reserve(sentences.size());
        for (qsizetype position = 0; position < sentences.size(); ++position) {
            const ContentIdentitySentence &sentence = sentences.at(position);
            if (sentence.identityType != u"sentence") {
                failFormat(u"Sentence has incorrect identity type.");
            }
            if (!_sentences.insertNew(sentence.sentenceId, position)) {
                failFormat(u"Duplicate active sentence identity.");
            }
            // `_passages` is complete at this point, so any passage id declared anywhere in the
            // list resolves.
            const qsizetype passage = _passages.find(sentence.passageId);
            if (passage == none) {
                failFormat(u"Sentence has an invalid Passage parent.");
            }
            // Appended in sentence order, so `_sentencePassage[s]` holds the passage position of
            // sentence `s`. `checkLocations` relies on this.
            _sentencePassage.append(passage);
        }
    }

    // The realization must describe this work and the language of the package it was loaded from.
    void checkRealizationBinding()
    {
        const ContentIdentityLanguageRealization &realization = _identity.realization();
        if (realization.workId != _identity.work().workId) {
            failFormat(u"Realization references an unknown Work.");
        }
        if (realization.languageCode != _languageCode) {
            failFormat(u"Projected realization has the wrong package language.");
        }
    }

    // Static so it can be run on each `Level` in turn. It sizes both owner lists with `none`, so
    // an entry that is still `none` later means "not yet claimed".
    static void indexRealizations(Level &level, qsizetype canonicalCount)
    {
        const QList<ContentIdentityRealization> &realizations = *level.realizations;
        level.realizationIndex.reserve(realizations.size());
        for (qsizetype position = 0; position < realizations.size(); ++position) {
            // Builds the message directly because the level name is part of it.
            if (!level.realizationIndex.insertNew(realizations.at(position).realizationId, position)) {
                throw FormatError(QStringLiteral("Duplicate %1 realization identity.").arg(level.name));
            }
        }
        level.realizationOwner = QList<qsizetype>(realizations.size(), none);
        // Sized by the canonical passage or sentence count, so canonical positions from
        // `_passages` or `_sentences` index it directly.
        level.canonicalOwner = QList<qsizetype>(canonicalCount, none);
    }

    // Resolves every correspondence's ids to positions, enforces that each id has at most one
    // owner, and checks cardinality; finally it requires every realization to be owned.
    void checkCorrespondences()
    {
        // Both levels are indexed before the loop because correspondences of either level may
        // appear in any order.
        indexRealizations(_passageLevel, _identity.work().passages.size());
        indexRealizations(_sentenceLevel, _identity.work().sentences.size());

        const QList<ContentIdentityCorrespondence> &correspondences = _identity.realization().correspondences;
        _resolved.reserve(correspondences.size());
        for (qsizetype index = 0; index < correspondences.size(); ++index) {
            const ContentIdentityCorrespondence &correspondence = correspondences.at(index);
            // Any level other than `passage` or `sentence` fails on the next line, so
            // `passageLevel` alone selects the level from then on.
            const bool passageLevel = correspondence.level == u"passage";
            if (!passageLevel && correspondence.level != u"sentence") {
                failFormat(u"Correspondence level must be passage or sentence.");
            }
            Level &level = passageLevel ? _passageLevel : _sentenceLevel;
            const IdIndex &canonicalIndex = passageLevel ? _passages : _sentences;
            if (!isMappingTypeOfLevel(correspondence.mappingType, passageLevel)) {
                failFormat(u"Correspondence has an unsupported mapping type.");
            }
            // Repeats are rejected before resolution; otherwise the second copy would be reported
            // as owning the same identity twice.
            if (hasRepeatedId(correspondence.canonicalIds) || hasRepeatedId(correspondence.realizationIds)) {
                failFormat(u"Correspondence contains duplicate identities.");
            }
            // Records where this correspondence's ids begin in the flat lists. Example: if the
            // first correspondence resolves two canonical ids, the next one gets `firstCanonical`
            // 2.
            _resolved.append({_resolvedCanonical.size(), _resolvedRealizations.size()});
            for (const QString &id : correspondence.canonicalIds) {
                const qsizetype canonical = canonicalIndex.find(id);
                if (canonical == none) {
                    failFormat(u"Correspondence references an unknown canonical identity.");
                }
                // A canonical id already claimed by an earlier correspondence at the same level
                // fails; claims at the other level are tracked separately.
                if (level.canonicalOwner.at(canonical) != none) {
                    failFormat(u"Canonical identity has more than one correspondence.");
                }
                level.canonicalOwner[canonical] = index;
                _resolvedCanonical.append(canonical);
            }
            for (const QString &id : correspondence.realizationIds) {
                const qsizetype realization = level.realizationIndex.find(id);
                if (realization == none) {
                    failFormat(u"Correspondence references an unknown realization.");
                }
                // The same exclusivity rule applies to realizations, per level.
                if (level.realizationOwner.at(realization) != none) {
                    failFormat(u"Realization has more than one correspondence.");
                }
                level.realizationOwner[realization] = index;
                _resolvedRealizations.append(realization);
            }
            // Cardinality is checked only after the ids resolve, so unknown or doubly owned ids
            // are reported first.
            checkCardinality(correspondence);
        }

        // After every correspondence has claimed its realizations, any realization still at `none`
        // is not covered by a correspondence.
        for (const Level *level : {&_passageLevel, &_sentenceLevel}) {
            if (level->realizationOwner.contains(none)) {
                failFormat(u"Content realization has no correspondence.");
            }
        }
    }

    // Requires each realization of the level to have complete location metadata lying on its
    // chapter's raw text, and groups the realization positions by chapter in list order.
    void checkRanges(Level &level)
    {
        // Realisations of one chapter usually follow one another, so the chapter's lookups are reused.
        const QString *chapterId = nullptr;
        // Cached alongside `chapterId`; both change only when the chapter differs from the
        // previous realization's.
        const QString *text = nullptr;
        QList<qsizetype> *locations = nullptr;
        // Prefixes each rule with the level's context word, giving for example "Passage
        // realization has an empty or negative range."
        const auto failWith = [&level](QStringView rule) {
            throw FormatError(level.locationContext.toString() + rule.toString());
        };
        for (qsizetype position = 0; position < level.realizations->size(); ++position) {
            const ContentIdentityRealization &realization = level.realization(position);
            // Each of the three optional fields must be present before any of them is dereferenced
            // below.
            if (!realization.chapterId || !realization.startOffset || !realization.endOffset) {
                failWith(u" has missing location metadata.");
            }
            // Compares by value, so a chapter that recurs after another one is looked up again but
            // still maps to the same `locationsByChapter` entry.
            if (chapterId == nullptr || *chapterId != *realization.chapterId) {
                chapterId = &*realization.chapterId;
                // The chapter must be declared in the work; only then are the raw texts asked for
                // its text, and a null result also fails.
                text = _chapterIds.contains(*chapterId) ? _rawChapterTexts.text(*chapterId) : nullptr;
                if (text == nullptr) {
                    failWith(u" references an unknown Chapter content.");
                }
                // The hash is keyed by a view of the realization's own chapter string, which stays
                // valid for as long as the identity does.
                locations = &level.locationsByChapter[*chapterId];
            }
            const qint64 start = *realization.startOffset;
            const qint64 end = *realization.endOffset;
            // Rejects both negative starts and empty ranges; `start == end` counts as empty.
            if (start < 0 || start >= end) {
                failWith(u" has an empty or negative range.");
            }
            // `end` may equal the text size, so offsets act as a half-open range `[start, end)`.
            if (end > text->size()) {
                failWith(u" range exceeds its chapter content.");
            }
            // Offsets at 0 or at the text end never count as splits, because `splitsSurrogatePair`
            // needs units on both sides.
            if (splitsSurrogatePair(*text, start)) {
                failWith(u".start_offset splits a UTF-16 surrogate pair.");
            }
            if (splitsSurrogatePair(*text, end)) {
                failWith(u".end_offset splits a UTF-16 surrogate pair.");
            }
            locations->append(position);
        }
    }

    // Sorts each chapter's realizations by start offset and rejects any overlap between neighbors.
    // The sorted lists are what `containingPassage` binary-searches.
    static void checkOverlaps(Level &level)
    {
        for (auto group = level.locationsByChapter.begin(); group != level.locationsByChapter.end();
             ++group) {
            QList<qsizetype> &locations = group.value();
            // Safe to dereference because `checkRanges` has already required every offset to be
            // present.
            const auto startOf = [&level](qsizetype position) {
                return *level.realization(position).startOffset;
            };
            // Documents list realisations in text order as a rule; sorting is then a single check.
            if (!std::is_sorted(locations.cbegin(), locations.cend(), [&](qsizetype left, qsizetype right) {
                    return startOf(left) < startOf(right);
                })) {
                // A stable sort keeps list order among equal starts, so the overlap error found
                // does not depend on the sort's internal order.
                std::stable_sort(locations.begin(), locations.end(), [&](qsizetype left, qsizetype right) {
                    return startOf(left) < startOf(right);
                });
            }
            // Starts below every valid offset, so the first range always passes.
            qint64 previousEnd = -1;
            for (const qsizetype position : std::as_const(locations)) {
                // Touching ranges pass: [0,5) then [5,9) is accepted, while [0,5) then [4,9)
                // fails. Equal starts always fail because each range has `end > start`.
                if (startOf(position) < previousEnd) {
                    throw FormatError(level.locationContext.toString() + u" ranges may not overlap."_s);
                }
                previousEnd = *level.realization(position).endOffset;
            }
        }
    }

    // The passage realisation whose range holds the sentence realisation's. Passage ranges of a chapter
    // are sorted and disjoint by now, so at most one can hold a non-empty range: the last one starting
    // at or before it.
    qsizetype containingPassage(const ContentIdentityRealization &sentence) const
    {
        // A chapter with no passage realizations gives no containing passage.
        const auto group = _passageLevel.locationsByChapter.constFind(*sentence.chapterId);
        if (group == _passageLevel.locationsByChapter.constEnd()) {
            return none;
        }
        const qint64 start = *sentence.startOffset;
        // Finds the first passage whose start is strictly after the sentence's start. The
        // comparator takes (value, element) as `upper_bound` requires.
        const auto after =
            std::upper_bound(group->cbegin(), group->cend(), start, [this](qint64 value, qsizetype passage) {
                return value < *_passageLevel.realization(passage).startOffset;
            });
        // Every passage of the chapter starts after the sentence, so none can contain it.
        if (after == group->cbegin()) {
            return none;
        }
        const qsizetype candidate = *(after - 1);
        // Example: passages [0,10) and [10,20) with sentence [12,15) give candidate [10,20), which
        // holds it; sentence [8,12) gives candidate [0,10), which ends too early, so the result is
        // `none`.
        return *_passageLevel.realization(candidate).endOffset >= *sentence.endOffset ? candidate : none;
    }

    // Contract v2 only. Checks ranges and overlaps at both levels, then containment of each
    // sentence realization within the relevant passage realization.
    void checkLocations()
    {
        // Offsets are interpreted as UTF-16 code units, which is what `QString::size` and the
        // surrogate checks measure.
        if (_identity.realization().offsetUnit != u"utf16_code_unit") {
            failFormat(u"Contract v2 has an unsupported offset unit.");
        }
        checkRanges(_passageLevel);
        checkRanges(_sentenceLevel);
        // Passage overlaps must be checked, and their lists sorted, before any `containingPassage`
        // call below.
        checkOverlaps(_passageLevel);
        checkOverlaps(_sentenceLevel);

        // A passage realisation is relevant to a sentence correspondence when the passage-level
        // correspondence that owns it also lists the passage of one of the correspondence's sentences.
        const QList<ContentIdentityCorrespondence> &correspondences = _identity.realization().correspondences;
        for (qsizetype index = 0; index < correspondences.size(); ++index) {
            const ContentIdentityCorrespondence &correspondence = correspondences.at(index);
            // Only sentence-level correspondences are checked for containment; omissions have no
            // realizations, so their inner loop does nothing.
            if (correspondence.level != u"sentence") {
                continue;
            }
            // Approved additions have no canonical sentences, so for them only containment in some
            // passage is required.
            const bool approvedAddition = correspondence.mappingType == u"approved_translation_only_addition";
            const ResolvedCorrespondence &resolved = _resolved.at(index);
            // The index `r` walks this correspondence's run in `_resolvedRealizations`, in the
            // same order as `realizationIds`.
            for (qsizetype r = 0; r < correspondence.realizationIds.size(); ++r) {
                const qsizetype sentence = _resolvedRealizations.at(resolved.firstRealization + r);
                const qsizetype passage = containingPassage(_sentenceLevel.realization(sentence));
                if (passage == none) {
                    failFormat(u"Sentence realization must lie within exactly one Passage realization.");
                }
                if (approvedAddition) {
                    continue;
                }
                // Never `none`: `checkCorrespondences` has already required every passage
                // realization to have an owner.
                const qsizetype owner = _passageLevel.realizationOwner.at(passage);
                bool relevant = false;
                // For each canonical sentence, maps it to its canonical passage, then to that
                // passage's passage-level correspondence. An unowned canonical passage gives
                // `none`, which never equals `owner`.
                for (qsizetype c = 0; !relevant && c < correspondence.canonicalIds.size(); ++c) {
                    const qsizetype canonicalPassage =
                        _sentencePassage.at(_resolvedCanonical.at(resolved.firstCanonical + c));
                    relevant = _passageLevel.canonicalOwner.at(canonicalPassage) == owner;
                }
                if (!relevant) {
                    failFormat(u"Sentence realization lies outside its relevant Passage realization.");
                }
            }
        }
    }

    // The cases follow `retirableTypes`: 0 for sections, 1 for passages, anything else for
    // sentences.
    bool isActiveOfType(qsizetype typeIndex, QStringView id) const
    {
        switch (typeIndex) {
        case 0:
            return _sections.contains(id);
        case 1:
            return _passages.contains(id);
        default:
            return _sentences.contains(id);
        }
    }

    // First records each alias per type and checks the local rules, then walks every alias chain
    // to a terminal id that must be active.
    void checkAliases()
    {
        const QList<ContentIdentityAlias> &aliases = _identity.aliases();
        // One source→target map per retirable type, keyed by views of the alias strings; chains
        // never cross types.
        std::array<QHash<QStringView, QStringView>, retirableTypes.size()> targets;
        // Kept so the second loop does not resolve each type name again.
        QList<qsizetype> typeIndexes;
        typeIndexes.reserve(aliases.size());
        for (const ContentIdentityAlias &alias : aliases) {
            const std::optional<qsizetype> typeIndex = retirableTypeIndex(alias.identityType);
            if (!typeIndex) {
                failFormat(u"Alias has an unsupported identity type.");
            }
            if (alias.aliasId == alias.canonicalId) {
                failFormat(u"Alias source and target must differ.");
            }
            // A repeated source fails even when its target is the same.
            if (targets[*typeIndex].contains(alias.aliasId)) {
                failFormat(u"Alias source has more than one target.");
            }
            // A source must be retired, so it cannot also be an active id of its type.
            if (isActiveOfType(*typeIndex, alias.aliasId)) {
                failFormat(u"An active identity may not also be an alias source.");
            }
            targets[*typeIndex].insert(alias.aliasId, alias.canonicalId);
            typeIndexes.append(*typeIndex);
        }

        // A chain is walked once: every alias on a finished walk is known to end at an active id, and a
        // later walk that reaches one of them stops there.
        std::array<IdSet, retirableTypes.size()> resolved;
        // Reused across walks; it holds the chain from the walk's source up to, but not including,
        // the terminal or already-resolved id.
        QList<QStringView> visited;
        for (qsizetype index = 0; index < aliases.size(); ++index) {
            const ContentIdentityAlias &alias = aliases.at(index);
            const qsizetype typeIndex = typeIndexes.at(index);
            const QHash<QStringView, QStringView> &typeTargets = targets[typeIndex];
            IdSet &typeResolved = resolved[typeIndex];
            // Already proven to end at an active id by an earlier walk.
            if (typeResolved.contains(alias.aliasId)) {
                continue;
            }
            // Example: a→b, b→c with c active. The walk from a visits a and b, stops at c because
            // c is not a source, finds c active, and marks a and b as resolved, so the alias b is
            // skipped later.
            visited = {alias.aliasId};
            QStringView current = alias.canonicalId;
            bool reachedResolved = false;
            // The walk continues only while the current id is itself an alias source of the same
            // type.
            while (typeTargets.contains(current)) {
                if (typeResolved.contains(current)) {
                    reachedResolved = true;
                    break;
                }
                // Example: a→b, b→a. The walk from a appends b, returns to a, and finds a already
                // in `visited`.
                if (visited.contains(current)) {
                    failFormat(u"Alias cycle detected.");
                }
                visited.append(current);
                current = typeTargets.value(current);
            }
            // A chain that stops at an unknown id, or at an id active only under another type,
            // fails here.
            if (!reachedResolved && !isActiveOfType(typeIndex, current)) {
                failFormat(u"Alias has no terminal canonical target of the same type.");
            }
            // Recorded only after the walk succeeds, since a failing walk throws before reaching
            // this point.
            for (const QStringView id : std::as_const(visited)) {
                typeResolved.insertNew(id);
            }
        }
    }

    // Checks each tombstone's type, uniqueness, relation kind and successors against the active
    // ids.
    void checkTombstones()
    {
        // Uniqueness is per type, so the same id may be retired once as a section and once as a
        // sentence.
        std::array<IdSet, retirableTypes.size()> retired;
        for (const ContentIdentityTombstone &tombstone : _identity.tombstones()) {
            const std::optional<qsizetype> typeIndex = retirableTypeIndex(tombstone.identityType);
            if (!typeIndex) {
                failFormat(u"Tombstone has an unsupported identity type.");
            }
            if (!retired[*typeIndex].insertNew(tombstone.retiredId)) {
                failFormat(u"Duplicate tombstone identity.");
            }
            // Only active ids conflict here; this check does not consult aliases.
            if (isActiveOfType(*typeIndex, tombstone.retiredId)) {
                failFormat(u"Retired identity cannot simultaneously be active.");
            }
            // The relation kind sets the required successor count: exactly 1 for `exact_successor`
            // and `merged_into`, at least 2 for `split_into`, at least 1 for `semantic_rewrite`,
            // and 0 for `deleted`.
            const QString &kind = tombstone.relationKind;
            if (kind != u"exact_successor" && kind != u"split_into" && kind != u"merged_into" &&
                kind != u"semantic_rewrite" && kind != u"deleted") {
                failFormat(u"Tombstone relation kind is invalid.");
            }
            if (hasRepeatedId(tombstone.successors)) {
                failFormat(u"Tombstone successors are duplicated.");
            }
            // Successors must be active ids of the tombstone's own type. This is checked before
            // the count rules, so a bad id is reported first.
            for (const QString &successor : tombstone.successors) {
                if (!isActiveOfType(*typeIndex, successor)) {
                    failFormat(u"Tombstone successor does not exist with the same identity type.");
                }
            }
            const qsizetype count = tombstone.successors.size();
            if (kind == u"exact_successor" && count != 1) {
                failFormat(u"exact_successor requires exactly one successor.");
            }
            if (kind == u"split_into" && count < 2) {
                failFormat(u"split_into requires at least two successors.");
            }
            if (kind == u"merged_into" && count != 1) {
                failFormat(u"merged_into requires exactly one successor.");
            }
            if (kind == u"semantic_rewrite" && count < 1) {
                failFormat(u"semantic_rewrite requires an explicit successor.");
            }
            if (kind == u"deleted" && count != 0) {
                failFormat(u"deleted tombstone may not have successors.");
            }
        }
    }

    const PublicationContentIdentity &_identity;
    QStringView _languageCode;
    // Asked for chapter text only in `checkRanges`, and only for declared chapters.
    const RawChapterTexts &_rawChapterTexts;

    // Filled first; sections, passages and locations test chapter membership against it.
    IdSet _chapterIds;
    // Section, passage and sentence id → position; these are also the active-id sets for aliases
    // and tombstones.
    IdIndex _sections;
    IdIndex _passages;
    IdIndex _sentences;
    // Parallel to the work's sentence list; filled by `checkSentences`.
    QList<qsizetype> _sentencePassage; // sentence position -> its passage's position
    Level _passageLevel;
    Level _sentenceLevel;
    // One entry per correspondence, in list order, indexed by the same index `checkLocations`
    // uses.
    QList<ResolvedCorrespondence> _resolved;
    // Flat concatenation of every correspondence's resolved canonical positions;
    // `ResolvedCorrespondence` gives each one's start.
    QList<qsizetype> _resolvedCanonical;
    QList<qsizetype> _resolvedRealizations;
};

} // namespace

// Returns normally only when every rule passes; otherwise the first failing check in `run`'s order
// ends validation.
void validateContentIdentity(const PublicationContentIdentity &identity, QStringView languageCode,
                             const RawChapterTexts &rawChapterTexts)
{
    // The temporary and all its indexes are destroyed when `run` returns or throws, so no view it
    // holds outlives the call.
    Validation(identity, languageCode, rawChapterTexts).run();
}

} // namespace lunveris
