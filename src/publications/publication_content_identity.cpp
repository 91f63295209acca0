/*
 * Reads a package's "content_identity" JSON strictly into PublicationContentIdentity records, and
 * collects from publication.json the raw chapter texts that the identity's ranges refer to. A
 * local RecordReader checks each object's exact member set, then hands out typed members by
 * position, and every failure goes through failFormat with a message naming the record and the
 * member. fromJson reads the envelope and contract version, then readWork and
 * readLanguageRealization descend into their lists through records(). validateContentIdentity then
 * checks rules that span records against the raw texts, so callers build those texts with
 * publicationChapterContentsForLanguage before parsing the identity.
 */
#include "publications/publication_content_identity.h"

#include "platform/errors.h"
#include "platform/json_value.h"
#include "platform/text.h"
#include "publications/content_identity_validation.h"

#include <array>
#include <initializer_list>

namespace lunveris {

namespace {

using namespace Qt::StringLiterals;

// The texts joined; messages are built only when a rule fails.
QString joined(std::initializer_list<QLatin1StringView> parts)
{
    QString text;
    for (const QLatin1StringView part : parts) {
        text += part;
    }
    return text;
}

// ASCII digits and letters a–f of either case only; any other Unicode digit is rejected.
bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The string test comes first, so a number or any other non-text value fails without toString
// being used.
bool isOpaqueIdentifier(const JsonValue &value)
{
    return value.isString() && isContentIdentityUuid(value.toString());
}

// Reads one record object of the identity: its exact member set first, then members by their position
// in the format's member list, each failure with the record's context word and the member's name.
class RecordReader {
public:
    // The longest member list read here has six names (Work, Correspondence, Tombstone and the
    // contract-2 Realization), and the two fixed arrays below are sized by it.
    static constexpr std::size_t maximumMembers = 6;

    RecordReader(const JsonValue &value, QLatin1StringView context,
                 std::initializer_list<QLatin1StringView> members)
        : _context(context)
    {
        // The fixed arrays hold at most maximumMembers entries, so a record with a seventh member
        // needs this constant raised.
        Q_ASSERT(members.size() <= maximumMembers);
        // failFormat throws, so a non-object never reaches toObject below.
        if (!value.isObject()) {
            failFormat(joined({_context, " must be an object."_L1}));
        }
        // Member names are always text in this JSON model, so the "text field names" rule holds by
        // construction. Keys are unique, so equal sizes and every name present mean the exact set.
        // Writers list members in the format's order; checking each position first spares the lookups.
        const JsonObject &object = value.toObject();
        // Comparing sizes first also keeps object.at(index) in range, because the loop only runs
        // when the object has exactly as many members as the list.
        bool exact = object.size() == static_cast<qsizetype>(members.size());
        std::size_t index = 0;
        for (auto member = members.begin(); exact && member != members.end(); ++member, ++index) {
            _names[index] = *member;
            const JsonMember &positional = object.at(static_cast<qsizetype>(index));
            // If the member at this position has the expected name, it is used directly; otherwise
            // the name is looked up. For example, an object written {"chapter_id",
            // "identity_type"} misses at position 0 but still finds identity_type by lookup. A
            // null result means the name is absent.
            _values[index] = positional.key == *member ? &positional.value : object.value(*member);
            exact = _values[index] != nullptr;
        }
        // An extra member and a missing one give the same message, since equal sizes plus a
        // missing name imply a foreign key.
        if (!exact) {
            failFormat(joined({_context, " has unsupported or missing fields."_L1}));
        }
    }

    // Only indices within the constructor's member list are filled; any other index holds nullptr.
    const JsonValue &member(std::size_t index) const { return *_values[index]; }

    QString text(std::size_t index) const
    {
        const JsonValue &value = member(index);
        // A non-string and a string that isNonEmptyText rejects produce the same message.
        if (!value.isString() || !isNonEmptyText(value.toString())) {
            failMember(index, " must be non-empty text."_L1);
        }
        return value.toString();
    }

    QString opaqueIdentifier(std::size_t index) const
    {
        const JsonValue &value = member(index);
        if (!isOpaqueIdentifier(value)) {
            failMember(index, " must be an opaque UUID."_L1);
        }
        return value.toString();
    }

    std::optional<QString> optionalOpaqueIdentifier(std::size_t index) const
    {
        // A JSON null means no identifier; any other value must pass the full UUID check.
        if (member(index).isNull()) {
            return std::nullopt;
        }
        return opaqueIdentifier(index);
    }

    std::optional<QString> optionalText(std::size_t index) const
    {
        const JsonValue &value = member(index);
        if (value.isNull()) {
            return std::nullopt;
        }
        // Unlike text(), an empty string is accepted here, which is how an additionScope that is
        // present but empty is kept.
        if (!value.isString()) {
            failMember(index, " must be text or null."_L1);
        }
        return value.toString();
    }

    qint64 integer(std::size_t index) const
    {
        const JsonValue &value = member(index);
        // Only the JSON integer type is checked here; the ranges of offsets are left to
        // validation.
        if (!value.isInteger()) {
            failMember(index, " must be an integer."_L1);
        }
        return value.toInteger();
    }

    const JsonArray &list(std::size_t index) const
    {
        const JsonValue &value = member(index);
        if (!value.isArray()) {
            failMember(index, " must be a list."_L1);
        }
        return value.toArray();
    }

    // A list whose every element is an opaque identifier; elementContext names the element in its message.
    QStringList identifierList(std::size_t index, QLatin1StringView elementContext) const
    {
        const JsonArray &elements = list(index);
        QStringList identifiers;
        identifiers.reserve(elements.size());
        for (const JsonValue &element : elements) {
            if (!isOpaqueIdentifier(element)) {
                failFormat(joined({elementContext, " must be an opaque UUID."_L1}));
            }
            identifiers.append(element.toString());
        }
        return identifiers;
    }

    // read runs once per element in list order, and the first element that fails aborts the whole
    // list with that element's own record context.
    template <typename Record, typename Read> QList<Record> records(std::size_t index, Read read) const
    {
        const JsonArray &elements = list(index);
        QList<Record> result;
        result.reserve(elements.size());
        for (const JsonValue &element : elements) {
            result.append(read(element));
        }
        return result;
    }

private:
    // For example, context "Chapter", name "chapter_id" and rule " must be non-empty text." give
    // "Chapter.chapter_id must be non-empty text.".
    [[noreturn]] void failMember(std::size_t index, QLatin1StringView rule) const
    {
        failFormat(joined({_context, "."_L1, _names[index], rule}));
    }

    QLatin1StringView _context;
    std::array<QLatin1StringView, maximumMembers> _names;
    // These pointers start as nullptr and point into the JsonObject passed to the constructor, so
    // a reader must not outlive that value.
    std::array<const JsonValue *, maximumMembers> _values{};
};

// Each reader names its members' positions in the order of the format's member list.

ContentIdentityChapter readChapter(const JsonValue &value)
{
    // The enumerator order must match the member list order, because each enumerator is used as an
    // index into it.
    enum : std::size_t { identityType, chapterId };
    const RecordReader reader(value, "Chapter"_L1, {"identity_type"_L1, "chapter_id"_L1});
    return {reader.text(identityType), reader.text(chapterId)};
}

ContentIdentitySection readSection(const JsonValue &value)
{
    enum : std::size_t { identityType, sectionId, chapterId, parentSectionId };
    const RecordReader reader(value, "Section"_L1,
                              {"identity_type"_L1, "section_id"_L1, "chapter_id"_L1, "parent_section_id"_L1});
    ContentIdentitySection section;
    section.identityType = reader.text(identityType);
    section.sectionId = reader.opaqueIdentifier(sectionId);
    section.chapterId = reader.text(chapterId);
    section.parentSectionId = reader.optionalOpaqueIdentifier(parentSectionId);
    return section;
}

ContentIdentityPassage readPassage(const JsonValue &value)
{
    enum : std::size_t { identityType, passageId, chapterId, sectionId, kind };
    const RecordReader reader(
        value, "Passage"_L1,
        {"identity_type"_L1, "passage_id"_L1, "chapter_id"_L1, "section_id"_L1, "kind"_L1});
    ContentIdentityPassage passage;
    passage.identityType = reader.text(identityType);
    passage.passageId = reader.opaqueIdentifier(passageId);
    passage.chapterId = reader.text(chapterId);
    passage.sectionId = reader.optionalOpaqueIdentifier(sectionId);
    passage.kind = reader.text(kind);
    return passage;
}

ContentIdentitySentence readSentence(const JsonValue &value)
{
    enum : std::size_t { identityType, sentenceId, passageId };
    const RecordReader reader(value, "Sentence"_L1, {"identity_type"_L1, "sentence_id"_L1, "passage_id"_L1});
    ContentIdentitySentence sentence;
    sentence.identityType = reader.text(identityType);
    sentence.sentenceId = reader.opaqueIdentifier(sentenceId);
    sentence.passageId = reader.opaqueIdentifier(passageId);
    return sentence;
}

ContentIdentityWork readWork(const JsonValue &value)
{
    enum : std::size_t { identityType, workId, chapters, sections, passages, sentences };
    const RecordReader reader(
        value, "Work"_L1,
        {"identity_type"_L1, "work_id"_L1, "chapters"_L1, "sections"_L1, "passages"_L1, "sentences"_L1});
    ContentIdentityWork work;
    work.identityType = reader.text(identityType);
    work.workId = reader.text(workId);
    work.chapters = reader.records<ContentIdentityChapter>(chapters, readChapter);
    work.sections = reader.records<ContentIdentitySection>(sections, readSection);
    work.passages = reader.records<ContentIdentityPassage>(passages, readPassage);
    work.sentences = reader.records<ContentIdentitySentence>(sentences, readSentence);
    return work;
}

ContentIdentityRealization readContentRealization(const JsonValue &value, int contractVersion)
{
    enum : std::size_t { realizationId, chapterId, startOffset, endOffset };
    ContentIdentityRealization realization;
    // A contract-1 realization has only its id, so chapterId and both offsets stay nullopt; every
    // other version reads the four-member form.
    if (contractVersion == 1) {
        const RecordReader reader(value, "Content realization"_L1, {"realization_id"_L1});
        realization.realizationId = reader.opaqueIdentifier(realizationId);
        return realization;
    }
    const RecordReader reader(value, "Content realization"_L1,
                              {"realization_id"_L1, "chapter_id"_L1, "start_offset"_L1, "end_offset"_L1});
    realization.realizationId = reader.opaqueIdentifier(realizationId);
    realization.chapterId = reader.text(chapterId);
    realization.startOffset = reader.integer(startOffset);
    realization.endOffset = reader.integer(endOffset);
    return realization;
}

ContentIdentityCorrespondence readCorrespondence(const JsonValue &value)
{
    enum : std::size_t { level, mappingType, canonicalIds, realizationIds, additionScope, approvalReference };
    const RecordReader reader(value, "Correspondence"_L1,
                              {"level"_L1, "mapping_type"_L1, "canonical_ids"_L1, "realization_ids"_L1,
                               "addition_scope"_L1, "approval_reference"_L1});
    ContentIdentityCorrespondence correspondence;
    correspondence.level = reader.text(level);
    correspondence.mappingType = reader.text(mappingType);
    correspondence.canonicalIds = reader.identifierList(canonicalIds, "Correspondence canonical identity"_L1);
    correspondence.realizationIds =
        reader.identifierList(realizationIds, "Correspondence realization identity"_L1);
    correspondence.additionScope = reader.optionalText(additionScope);
    correspondence.approvalReference = reader.optionalText(approvalReference);
    return correspondence;
}

ContentIdentityLanguageRealization readLanguageRealization(const JsonValue &value, int contractVersion)
{
    // The contract-2 member comes last in the member list but is read right after the language code.
    enum : std::size_t {
        workId,
        languageCode,
        passageRealizations,
        sentenceRealizations,
        correspondences,
        offsetUnit
    };
    // The contract-2 list has a sixth member; under contract 1 the offsetUnit index is never
    // filled and must not be read.
    const RecordReader reader =
        contractVersion == 1
            ? RecordReader(value, "Realization"_L1,
                           {"work_id"_L1, "language_code"_L1, "passage_realizations"_L1,
                            "sentence_realizations"_L1, "correspondences"_L1})
            : RecordReader(value, "Realization"_L1,
                           {"work_id"_L1, "language_code"_L1, "passage_realizations"_L1,
                            "sentence_realizations"_L1, "correspondences"_L1, "offset_unit"_L1});

    ContentIdentityLanguageRealization realization;
    realization.workId = reader.text(workId);
    realization.languageCode = reader.text(languageCode);
    // Under contract 1, offsetUnit stays nullopt.
    if (contractVersion == 2) {
        realization.offsetUnit = reader.text(offsetUnit);
    }
    // The lambda binds the version so that records() can call a reader that takes one argument.
    const auto readRealization = [contractVersion](const JsonValue &element) {
        return readContentRealization(element, contractVersion);
    };
    realization.passageRealizations =
        reader.records<ContentIdentityRealization>(passageRealizations, readRealization);
    realization.sentenceRealizations =
        reader.records<ContentIdentityRealization>(sentenceRealizations, readRealization);
    realization.correspondences =
        reader.records<ContentIdentityCorrespondence>(correspondences, readCorrespondence);
    return realization;
}

ContentIdentityAlias readAlias(const JsonValue &value)
{
    enum : std::size_t { identityType, aliasId, canonicalId };
    const RecordReader reader(value, "Alias"_L1, {"identity_type"_L1, "alias_id"_L1, "canonical_id"_L1});
    ContentIdentityAlias alias;
    alias.identityType = reader.text(identityType);
    alias.aliasId = reader.opaqueIdentifier(aliasId);
    alias.canonicalId = reader.opaqueIdentifier(canonicalId);
    return alias;
}

ContentIdentityTombstone readTombstone(const JsonValue &value)
{
    enum : std::size_t { retiredId, identityType, retiredVersion, reason, successors, relationKind };
    const RecordReader reader(value, "Tombstone"_L1,
                              {"retired_id"_L1, "identity_type"_L1, "retired_version"_L1, "reason"_L1,
                               "successors"_L1, "relation_kind"_L1});
    ContentIdentityTombstone tombstone;
    tombstone.retiredId = reader.opaqueIdentifier(retiredId);
    tombstone.identityType = reader.text(identityType);
    // retired_version and reason must be non-empty text, but the record keeps neither.
    reader.text(retiredVersion);
    reader.text(reason);
    tombstone.successors = reader.identifierList(successors, "Tombstone successor"_L1);
    tombstone.relationKind = reader.text(relationKind);
    return tombstone;
}

// One shared message for every malformed chapter-content case, with no detail of which rule
// failed.
[[noreturn]] void failChapterContent()
{
    failFormat(u"Invalid publication chapter content."_s);
}

} // namespace

// The index is stored before appending, so each id maps to its entry's position. For example,
// inserting "c1" then "c2" maps c1 to 0 and c2 to 1.
bool RawChapterTexts::insert(QString chapterId, QString text)
{
    if (_index.contains(chapterId)) {
        return false;
    }
    _index.insert(chapterId, _entries.size());
    _entries.append({std::move(chapterId), std::move(text)});
    return true;
}

// The pointer points into _entries and can be invalidated by a later insert that makes the list
// grow.
const QString *RawChapterTexts::text(const QString &chapterId) const
{
    const auto found = _index.constFind(chapterId);
    return found == _index.constEnd() ? nullptr : &_entries.at(*found).text;
}

// Hyphens at 8, 13, 18 and 23 form the 8-4-4-4-12 grouping. A 36-character text in any other shape
// falls through to the general scan below.
bool isContentIdentityUuid(QStringView text)
{
    // The canonical hyphenated spelling, by far the most common, is recognised in one pass.
    if (text.size() == 36) {
        bool canonical = true;
        for (qsizetype i = 0; canonical && i < 36; ++i) {
            const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
            canonical = hyphenPosition ? text[i] == u'-' : isHexDigit(text[i].unicode());
        }
        if (canonical) {
            return true;
        }
    }
    // The prefix is matched case-sensitively and is stripped before any braces, so "urn:uuid:{…}"
    // is accepted but "{urn:uuid:…}" is not.
    if (text.startsWith(u"urn:uuid:")) {
        text = text.sliced(9);
    }
    // Braces are removed only as a pair; a lone brace remains and fails as a non-hex character.
    if (text.size() >= 2 && text.front() == u'{' && text.back() == u'}') {
        text = text.sliced(1, text.size() - 2);
    }
    qsizetype digits = 0;
    for (const QChar c : text) {
        if (c == u'-') {
            continue;
        }
        // Hyphens are skipped wherever they appear, even all in a row. Counting past 32 returns at
        // once, so long input is not scanned to the end.
        if (!isHexDigit(c.unicode()) || ++digits > 32) {
            return false;
        }
    }
    return digits == 32;
}

PublicationContentIdentity PublicationContentIdentity::fromJson(const JsonValue &value,
                                                                const RawChapterTexts &rawChapterTexts,
                                                                const QString &languageCode)
{
    enum : std::size_t { contractVersion, work, realization, aliases, tombstones };
    const RecordReader reader(
        value, "Projected content identity"_L1,
        {"contract_version"_L1, "work"_L1, "realization"_L1, "aliases"_L1, "tombstones"_L1});
    const JsonValue &version = reader.member(contractVersion);
    // The version is checked before any other member because the realization readers choose their
    // member lists by it.
    if (!version.isInteger() || (version.toInteger() != 1 && version.toInteger() != 2)) {
        failFormat(u"Projected content identity has an unsupported contract version."_s);
    }

    PublicationContentIdentity identity;
    identity._contractVersion = static_cast<int>(version.toInteger());
    // Work, realization, aliases and tombstones are read in member order, and the first member
    // that fails throws before the later ones are read.
    identity._work = readWork(reader.member(work));
    identity._realization = readLanguageRealization(reader.member(realization), identity._contractVersion);
    identity._aliases = reader.records<ContentIdentityAlias>(aliases, readAlias);
    identity._tombstones = reader.records<ContentIdentityTombstone>(tombstones, readTombstone);
    // Reading only checks shapes; the rules that span records, such as uniqueness and ranges
    // within the raw chapter texts, are applied here and throw on the first violation.
    validateContentIdentity(identity, languageCode, rawChapterTexts);
    return identity;
}

RawChapterTexts publicationChapterContentsForLanguage(const JsonObject &document, QStringView languageCode)
{
    // The document must hold exactly one publication, and it must be an object.
    const JsonValue *publications = document.value("publications"_L1);
    if (publications == nullptr || !publications->isArray() || publications->toArray().size() != 1 ||
        !publications->toArray().front().isObject()) {
        failChapterContent();
    }
    const JsonValue *chapters = publications->toArray().front().toObject().value("chapters"_L1);
    if (chapters == nullptr || !chapters->isArray()) {
        failChapterContent();
    }

    RawChapterTexts texts;
    for (const JsonValue &chapterValue : chapters->toArray()) {
        if (!chapterValue.isObject()) {
            failChapterContent();
        }
        const JsonObject &chapter = chapterValue.toObject();
        const JsonValue *chapterId = chapter.value("chapter_id"_L1);
        const JsonValue *languages = chapter.value("languages"_L1);
        if (chapterId == nullptr || !chapterId->isString() || !isNonEmptyText(chapterId->toString()) ||
            languages == nullptr || !languages->isArray()) {
            failChapterContent();
        }
        const JsonObject *match = nullptr;
        // Language entries that are not objects, or that have a missing or different code, are
        // skipped. A second entry with the same code fails instead of one winning.
        for (const JsonValue &language : languages->toArray()) {
            if (!language.isObject()) {
                continue;
            }
            const JsonValue *code = language.toObject().value("language_code"_L1);
            if (code != nullptr && code->isString() && code->toString() == languageCode) {
                if (match != nullptr) {
                    failChapterContent();
                }
                match = &language.toObject();
            }
        }
        // With no matching language, content is null and the chapter fails. insert runs only once
        // content is known to be a string, so a repeated chapter id fails too.
        const JsonValue *content = match == nullptr ? nullptr : match->value("content"_L1);
        if (content == nullptr || !content->isString() ||
            !texts.insert(chapterId->toString(), content->toString())) {
            failChapterContent();
        }
    }
    return texts;
}

std::optional<PublicationContentIdentity>
parseOptionalPublicationContentIdentity(const JsonObject &document, const RawChapterTexts &rawChapterTexts,
                                        const QString &languageCode)
{
    // Only a missing member yields nothing; a member that is present but null is passed on and
    // fails in fromJson as not an object.
    const JsonValue *value = document.value("content_identity"_L1);
    if (value == nullptr) {
        return std::nullopt;
    }
    return PublicationContentIdentity::fromJson(*value, rawChapterTexts, languageCode);
}

} // namespace lunveris
