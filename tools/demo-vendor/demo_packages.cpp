/*
 * Turns each demo edition into a signed package and its publication document. layoutOf is where a
 * chapter's text becomes content and UTF-16 offsets. The package description, the text blocks, the
 * figure placements and the content identity all read those offsets, so they agree only while each
 * of them goes through layoutOf. Every canonical id comes from work, chapter, level and key
 * through stableUuid and leaves the language out, so editions of one work share canonical ids
 * while their realization ids differ. preparePackage builds a package once, keeps it in the data
 * folder under a name that carries a digest, and serves the bytes it reads back from disk.
 */
#include "demo_packages.h"

#include "demo_artwork.h"
#include "demo_publisher.h"
#include "demo_vendor_data.h"
#include "demo_works.h"

#include "package-tools/package_builder.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/hex.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"

#include <QDir>

#include <algorithm>

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

// The limit passed when a kept package is read back: 64 × 1024 × 1024 bytes, or 64 MiB.
constexpr qint64 maximumPackageBytes = 64 * 1024 * 1024;

/// A stable identifier per seed, written as a version-4 UUID, so that every language edition and every
/// build of a work names its canonical passages alike.
QString stableUuid(const QString &seed)
{
    // Takes the first 32 lowercase hex digits (128 bits) of the SHA-256 of the seed's UTF-8 bytes,
    // so the same seed always yields the same id.
    QString hex = encodeLowerHex(sha256(seed.toUtf8())).left(32);
    // Digit 12 is the UUID version nibble; setting it to 4 makes the id read as version 4.
    hex[12] = u'4';
    // Digit 16 holds the variant bits; 8 gives them the standard 10xx pattern.
    hex[16] = u'8';
    // Groups the 32 digits as 8-4-4-4-12; mid(20) takes the remaining 12.
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
           hex.mid(20);
}

QString languageName(const QString &languageCode)
{
    static const QHash<QString, QString> names{
        {u"en"_s, u"English"_s}, {u"de"_s, u"Deutsch"_s}, {u"fr"_s, u"Français"_s},
        {u"es"_s, u"Español"_s}, {u"ar"_s, u"العربية"_s}, {u"ja"_s, u"日本語"_s},
    };
    // An unlisted code falls back to the code itself, so an edition in another language shows its
    // code as its name.
    return names.value(languageCode, languageCode);
}

QString localeOf(const QString &languageCode)
{
    static const QHash<QString, QString> locales{
        {u"en"_s, u"en-GB"_s}, {u"de"_s, u"de-DE"_s}, {u"fr"_s, u"fr-FR"_s},
        {u"es"_s, u"es-ES"_s}, {u"ar"_s, u"ar-EG"_s}, {u"ja"_s, u"ja-JP"_s},
    };
    // Same fallback: an unlisted code is used as the locale unchanged.
    return locales.value(languageCode, languageCode);
}

/// Where each paragraph of a chapter's raw content lies: [start, end) in UTF-16 code units.
struct Paragraph {
    qint64 start = 0;
    // Exclusive, so end - start is the paragraph's length, which demoPublicationDocument passes to
    // mid().
    qint64 end = 0;
    /// A section heading (of a chapter with sections).
    bool heading = false;
};

/// A chapter as its package carries it: the raw content (its title as a level-1 heading, then its
/// paragraphs), where the paragraphs lie and where its own figures stand.
struct ChapterLayout {
    QString content;
    QList<Paragraph> paragraphs;
    // One offset per "[figure]" marker: the start of the paragraph that follows the marker.
    QList<qint64> figureOffsets;
};

ChapterLayout layoutOf(const DemoChapter &chapter)
{
    ChapterLayout layout;
    // The title opens the content, so the first paragraph starts after the title and one
    // separator: a title of "Intro" puts it at 7.
    layout.content = chapter.title;
    bool figurePending = false;
    // Paragraphs are separated by blank lines; an empty text still yields one empty paragraph,
    // because split keeps empty parts by default.
    for (const QString &piece : chapter.text.split(u"\n\n"_s)) {
        QString text = piece;
        bool heading = false;
        // Markers and headings are recognized only in chapters with sections; elsewhere "[figure]"
        // and "## " stay as text.
        if (chapter.sections) {
            if (text == u"[figure]") {
                // The marker gets no paragraph and no offset of its own; its figure is anchored to
                // the next paragraph's start.
                figurePending = true;
                continue;
            }
            if (text.startsWith(u"## ")) {
                // The three-character "## " prefix is dropped, so the offsets and the block text
                // refer to the heading without it.
                text = text.mid(3);
                heading = true;
            }
        }
        // The separator is appended before start is measured, so each start points at the
        // paragraph's first character and never at the separator.
        layout.content += u"\n\n"_s;
        const qint64 start = layout.content.size();
        if (figurePending) {
            layout.figureOffsets.append(start);
            figurePending = false;
        }
        layout.content += text;
        // end is read after appending, so end - start is the text's length in UTF-16 code units,
        // the offset_unit the content identity declares.
        layout.paragraphs.append(Paragraph{start, layout.content.size(), heading});
    }
    return layout;
}

QList<Paragraph> paragraphsOf(const DemoChapter &chapter)
{
    // Rebuilds the whole layout on every call and keeps only the paragraph ranges.
    return layoutOf(chapter).paragraphs;
}

test::PackageFigure figureOf(const DemoWork &work, const DemoEdition &edition)
{
    // Before the second paragraph of the first chapter, or at its start when it has only one.
    const DemoChapter &first = edition.chapters.constFirst();
    const QList<Paragraph> paragraphs = paragraphsOf(first);
    // With paragraphs starting at 7 and 30, the figure goes at 30; a chapter with one paragraph
    // puts it at 0, the start of the title.
    const qint64 offset = paragraphs.size() > 1 ? paragraphs.at(1).start : 0;
    // The id names only the work, so every edition of the work gets the same id and the same
    // picture.
    const QString id = work.workId + u"-figure-1"_s;
    return test::PackageFigure{demoFigurePng(work, id), u"png"_s, offset, id};
}

/// The figures of a chapter with sections, each its own picture.
QList<test::PackageFigure> sectionFiguresOf(const DemoWork &work, const DemoChapter &chapter)
{
    QList<test::PackageFigure> figures;
    const ChapterLayout layout = layoutOf(chapter);
    for (qsizetype index = 0; index < layout.figureOffsets.size(); ++index) {
        // Numbered from 1 within each chapter and qualified by the chapter id, so the second
        // marker of chapter c gives <work>-c-figure-2, distinct across the work.
        const QString id =
            work.workId + u'-' + chapter.chapterId + u"-figure-"_s + QString::number(index + 1);
        figures.append(
            test::PackageFigure{demoFigurePng(work, id), u"png"_s, layout.figureOffsets.at(index), id});
    }
    return figures;
}

bool hasSections(const DemoEdition &edition)
{
    // A single chapter with sections switches the whole edition to per-chapter figures in
    // demoPackageDescription.
    return std::any_of(edition.chapters.begin(), edition.chapters.end(),
                       [](const DemoChapter &chapter) { return chapter.sections; });
}

/// The key of a chapter's paragraph: its own, else its index.
QString identityKeyOf(const DemoChapter &chapter, qsizetype index)
{
    // Without explicit keys a paragraph is named by its position in decimal, so paragraph 3 of one
    // language matches paragraph 3 of another.
    return index < chapter.identityKeys.size() ? chapter.identityKeys.at(index) : QString::number(index);
}

/// The canonical id of the passage or sentence ("passage", "sentence") a key names in a chapter.
QString canonicalIdOf(const QString &workId, const QString &chapterId, QStringView level, const QString &key)
{
    // The language is not part of the seed, which is what makes a passage's id identical across
    // editions; chapter and level keep equal keys in different chapters or levels apart.
    return stableUuid(workId + u'/' + chapterId + u'/' + level.toString() + u'/' + key);
}

JsonObject contentIdentity(const DemoWork &work, const DemoEdition &edition)
{
    const QString &workId = work.workId;
    const QString language = edition.languageCode;
    JsonArray chapters;
    JsonArray sections;
    JsonArray passages;
    JsonArray sentences;
    JsonArray passageRealizations;
    JsonArray sentenceRealizations;
    JsonArray passageCorrespondences;
    JsonArray sentenceCorrespondences;
    // Each correspondence maps exactly one canonical id to one realization, matching the
    // one-to-one pairing built in the loop below.
    const auto correspondence = [](const QString &level, const QString &canonicalId,
                                   const QString &realizationId) {
        return JsonObject{{u"level"_s, level},
                          {u"mapping_type"_s, u"one_to_one"_s},
                          {u"canonical_ids"_s, JsonArray{canonicalId}},
                          {u"realization_ids"_s, JsonArray{realizationId}},
                          {u"addition_scope"_s, nullptr},
                          {u"approval_reference"_s, nullptr}};
    };
    // A realization places a canonical item in this edition's content through the paragraph's
    // [start, end) offsets.
    const auto realization = [](const QString &id, const QString &chapterId, const Paragraph &range) {
        return JsonObject{{u"realization_id"_s, id},
                          {u"chapter_id"_s, chapterId},
                          {u"start_offset"_s, range.start},
                          {u"end_offset"_s, range.end}};
    };
    for (const DemoChapter &chapter : edition.chapters) {
        const QString &chapterId = chapter.chapterId;
        // The seed prefix for the chapter's section id and for its realization ids.
        const QString canonical = workId + u'/' + chapterId;
        // One section per chapter, with no parent; every passage of the chapter points at it.
        const QString sectionId = stableUuid(canonical + u"/section"_s);
        chapters.append(JsonObject{{u"identity_type"_s, u"chapter"_s}, {u"chapter_id"_s, chapterId}});
        sections.append(JsonObject{{u"identity_type"_s, u"section"_s},
                                   {u"section_id"_s, sectionId},
                                   {u"chapter_id"_s, chapterId},
                                   {u"parent_section_id"_s, nullptr}});
        const QList<Paragraph> paragraphs = paragraphsOf(chapter);
        for (qsizetype index = 0; index < paragraphs.size(); ++index) {
            // One canonical passage and one sentence per paragraph: the translations keep the
            // paragraphs, not always the sentences.
            const QString key = identityKeyOf(chapter, index);
            const QString passageId = canonicalIdOf(workId, chapterId, u"passage", key);
            const QString sentenceId = canonicalIdOf(workId, chapterId, u"sentence", key);
            // Unlike the canonical seeds, realization seeds include the language, so each
            // edition's realizations get their own ids.
            const QString realized = canonical + u'/' + language + u'/' + key;
            const QString passageRealizationId = stableUuid(realized + u"/passage"_s);
            const QString sentenceRealizationId = stableUuid(realized + u"/sentence"_s);
            passages.append(JsonObject{{u"identity_type"_s, u"passage"_s},
                                       {u"passage_id"_s, passageId},
                                       {u"chapter_id"_s, chapterId},
                                       {u"section_id"_s, sectionId},
                                       {u"kind"_s, u"prose"_s}});
            sentences.append(JsonObject{{u"identity_type"_s, u"sentence"_s},
                                        {u"sentence_id"_s, sentenceId},
                                        {u"passage_id"_s, passageId}});
            passageRealizations.append(realization(passageRealizationId, chapterId, paragraphs.at(index)));
            // Passage and sentence realizations cover the same paragraph range, because each
            // paragraph counts as one sentence.
            sentenceRealizations.append(realization(sentenceRealizationId, chapterId, paragraphs.at(index)));
            passageCorrespondences.append(correspondence(u"passage"_s, passageId, passageRealizationId));
            sentenceCorrespondences.append(correspondence(u"sentence"_s, sentenceId, sentenceRealizationId));
        }
    }
    // Each retirement names the passage and its one sentence alike, so that an anchor of either level
    // finds where its text went.
    JsonArray aliases;
    JsonArray tombstones;
    for (const DemoRetirement &retirement : edition.retirements) {
        // Both levels are retired under the same key, so each retirement produces two aliases or
        // two tombstones.
        for (const QStringView level : {u"passage", u"sentence"}) {
            const QString retired = canonicalIdOf(workId, retirement.chapterId, level, retirement.key);
            JsonArray successors;
            for (const QString &successor : retirement.successorKeys) {
                successors.append(canonicalIdOf(workId, retirement.chapterId, level, successor));
            }
            // An alias points the retired id at the first successor's id and records neither a
            // successor list nor a version.
            if (retirement.kind == u"alias") {
                aliases.append(
                    JsonObject{{u"identity_type"_s, level.toString()},
                               {u"alias_id"_s, retired},
                               {u"canonical_id"_s, canonicalIdOf(workId, retirement.chapterId, level,
                                                                 retirement.successorKeys.value(0))}});
                continue;
            }
            // Any other kind becomes a tombstone, which keeps the kind as relation_kind and the
            // edition's version as the retiring version.
            tombstones.append(JsonObject{{u"retired_id"_s, retired},
                                         {u"identity_type"_s, level.toString()},
                                         {u"retired_version"_s, edition.version},
                                         {u"reason"_s, u"editorial revision"_s},
                                         {u"successors"_s, successors},
                                         {u"relation_kind"_s, retirement.kind}});
        }
    }
    // The single correspondence list holds the passage correspondences first, then the sentence
    // ones.
    return JsonObject{
        {u"contract_version"_s, 2},
        {u"work"_s, JsonObject{{u"identity_type"_s, u"work"_s},
                               {u"work_id"_s, workId},
                               {u"chapters"_s, chapters},
                               {u"sections"_s, sections},
                               {u"passages"_s, passages},
                               {u"sentences"_s, sentences}}},
        {u"realization"_s,
         JsonObject{{u"work_id"_s, workId},
                    {u"language_code"_s, language},
                    {u"offset_unit"_s, u"utf16_code_unit"_s},
                    {u"passage_realizations"_s, passageRealizations},
                    {u"sentence_realizations"_s, sentenceRealizations},
                    {u"correspondences"_s, passageCorrespondences + sentenceCorrespondences}}},
        {u"aliases"_s, aliases},
        {u"tombstones"_s, tombstones},
    };
}

} // namespace

test::PackageDescription demoPackageDescription(const DemoWork &work, const DemoEdition &edition)
{
    test::PackageDescription description;
    description.schemaVersion = edition.packageSchemaVersion;
    // The publication id is used both as the book id and as the publication id.
    description.bookId = edition.publicationId;
    description.publicationId = edition.publicationId;
    description.workId = work.workId;
    description.languageCode = edition.languageCode;
    description.locale = localeOf(edition.languageCode);
    description.publicationVersion = edition.version;
    description.publicationDocument = demoPublicationDocument(work, edition);
    description.coverPng = demoCoverPng(work, edition);
    // An edition with sections carries only the per-chapter figures; any other edition carries the
    // single figure of its first chapter.
    if (hasSections(edition)) {
        description.figures.clear();
        for (const DemoChapter &chapter : edition.chapters) {
            description.figures += sectionFiguresOf(work, chapter);
        }
    } else {
        description.figures = {figureOf(work, edition)};
    }
    return description;
}

JsonObject demoPublicationDocument(const DemoWork &work, const DemoEdition &edition)
{
    JsonArray chapters;
    // The chapter order is the position in the list, written 1-based below.
    for (qsizetype index = 0; index < edition.chapters.size(); ++index) {
        const DemoChapter &chapter = edition.chapters.at(index);
        const ChapterLayout layout = layoutOf(chapter);
        JsonArray figures;
        // A chapter with text blocks shows only its blocks, so every paragraph is one; the title at the
        // content's start has none, since the reader shows the chapter title above the text.
        JsonArray blocks;
        for (const Paragraph &paragraph : layout.paragraphs) {
            // content_offset is the same start the content identity uses, so a block and its
            // passage realization begin at one offset.
            JsonObject block{
                {u"content_offset"_s, paragraph.start},
                {u"text"_s, layout.content.mid(paragraph.start, paragraph.end - paragraph.start)}};
            if (paragraph.heading) {
                // Headings come only from "## " pieces in chapters with sections and are always
                // level 2, below the chapter title.
                block.insert(u"heading_level"_s, 2);
            }
            blocks.append(block);
        }
        // A chapter with sections captions each of its figures with the chapter title; otherwise
        // only chapter 0 gets the work's figure, with the edition title as alternative text.
        if (chapter.sections) {
            for (const test::PackageFigure &own : sectionFiguresOf(work, chapter)) {
                JsonObject placement = own.placement();
                placement.insert(u"caption"_s, chapter.title);
                figures.append(placement);
            }
        } else if (index == 0) {
            JsonObject placement = figureOf(work, edition).placement();
            placement.insert(u"alternative_text"_s, edition.title);
            figures.append(placement);
        }
        const JsonObject content{
            {u"language_code"_s, edition.languageCode},
            {u"title"_s, chapter.title},
            {u"content"_s, layout.content},
            {u"blocks"_s, blocks},
            {u"figures"_s, figures},
        };
        // Each chapter lists one language, the edition's own.
        chapters.append(JsonObject{{u"chapter_id"_s, chapter.chapterId},
                                   {u"order"_s, index + 1},
                                   {u"languages"_s, JsonArray{content}}});
    }
    const JsonObject publication{
        {u"book_id"_s, edition.publicationId},
        {u"default_title"_s, edition.title},
        {u"localized_titles"_s, JsonObject{{edition.languageCode, edition.title}}},
        {u"available_languages"_s, JsonArray{JsonObject{{u"language_code"_s, edition.languageCode},
                                                        {u"title"_s, languageName(edition.languageCode)}}}},
        {u"chapters"_s, chapters},
    };
    // The content identity is built from the same edition, so its offsets point into the content
    // strings written above.
    return JsonObject{{u"read_only"_s, true},
                      {u"publications"_s, JsonArray{publication}},
                      {u"content_identity"_s, contentIdentity(work, edition)}};
}

namespace {

/// The package of an edition, built and kept in the data folder the first time. The name carries a digest
/// of the package's description, so a data folder made before the demo texts changed gets new packages.
DemoPackage preparePackage(const QString &folder, const DemoPublisher &publisher, const DemoWork &work,
                           const DemoEdition &edition)
{
    // The description is built on every start, even when the package is already kept, because its
    // digest decides the file name.
    const test::PackageDescription description = demoPackageDescription(work, edition);
    // The publication document names each figure by its digest.
    const QString digest = encodeLowerHex(sha256(writeJson(*description.publicationDocument) +
                                                 description.coverPng.value_or(QByteArray())))
                               .left(12);
    // Only the first 12 hex digits (48 bits) of the digest over the document and cover enter the
    // name: a changed text or cover gives a new file, and an unchanged one reuses the kept file.
    const QString name = edition.publicationId + u'-' + edition.version + u'-' + digest + u".lunverisbook"_s;
    const QString path = joinPath(folder, name);
    // A build, signed with the publisher's key, happens only when the file is missing;
    // publishDemoFile leaves the file alone if another process wrote it first.
    if (entryType(path) == FileEntryType::missing) {
        publishDemoFile(folder, name, test::buildPackage(description, publisher.key()).archive);
    }
    // The archive is read back from disk rather than taken from the build, so the bytes and their
    // hash are those of the kept file on every start.
    DemoPackage package{work.workId,
                        edition.publicationId,
                        edition.languageCode,
                        edition.version,
                        readFileBytes(path, maximumPackageBytes),
                        QString()};
    package.sha256 = encodeLowerHex(sha256(package.archive));
    return package;
}

/// The package of each offered edition, or of each offered edition's update.
QList<DemoPackage> preparePackages(const DemoVendorData &data, const DemoPublisher &publisher, bool updates)
{
    // Packages live in a "packages" subfolder of the data folder.
    const QString folder = joinPath(data.folder(), u"packages"_s);
    if (!QDir().mkpath(folder)) {
        throw IoError(u"Cannot create the demo vendor's package folder."_s);
    }
    QList<DemoPackage> packages;
    for (const DemoWork &work : demoWorks()) {
        for (const DemoEdition &edition : work.editions) {
            // Coming-soon editions get no package in either mode.
            if (edition.status == PublicationStatus::comingSoon) {
                continue;
            }
            // Without updates every offered edition is packaged; with updates only editions that
            // declare an update are packaged, once each.
            if (!updates) {
                packages.append(preparePackage(folder, publisher, work, edition));
            } else if (edition.update) {
                // The update replaces the version, chapters and retirements; the title, the ids
                // and every other field come from the edition.
                DemoEdition updated = edition;
                updated.version = edition.update->version;
                updated.chapters = edition.update->chapters;
                updated.retirements = edition.update->retirements;
                updated.update.reset();
                packages.append(preparePackage(folder, publisher, work, updated));
            }
        }
    }
    return packages;
}

} // namespace

QList<DemoPackage> prepareDemoPackages(const DemoVendorData &data, const DemoPublisher &publisher)
{
    return preparePackages(data, publisher, false);
}

QList<DemoPackage> prepareDemoUpdatePackages(const DemoVendorData &data, const DemoPublisher &publisher)
{
    return preparePackages(data, publisher, true);
}

} // namespace lunveris::demo
