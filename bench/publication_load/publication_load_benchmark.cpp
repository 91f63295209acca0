// Loads generated publication.json documents of about 20 MB (or the megabytes given as the first argument)
// and compares the whole load (parse, model, identity parse and validation, figure checks) with the bare JSON
// parse of the same bytes, in the same run. Two documents: four languages with thousands of text blocks, and
// one language with a contract-2 content identity that realises every sentence. The goal: each load within 2x
// of its bare parse.

#include "platform/hex.h"
#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "platform/sha256_hasher.h"
#include "publications/publication_loader.h"
#include "support/size_argument.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Both the bare parse and the whole load run this many times, alternating, and only the fastest
// time of each is kept.
constexpr int repetitions = 9;
// Default target in decimal megabytes; main multiplies the argument by 1000 * 1000, so 20 becomes
// a target of 20,000,000.
constexpr qint64 defaultMegabytes = 20;
constexpr int figuresPerChapter = 2;
// Each figure is 16 KiB of one repeated letter with the chapter number appended, so its size is
// 16,384 plus the digits of that number.
constexpr qsizetype imageBytes = 16 * 1024;

// Accented Latin, Greek, Cyrillic, Arabic, Japanese and an emoji outside the Basic Multilingual
// Plane. That emoji takes two UTF-16 code units, so code-unit offsets and character counts differ
// in the generated text.
const char *const words[] = {
    "reader", "chapter", "Überschrift", "façade", "naïve", "Ελληνικά", "кириллица", "العربية", "日本語",
    "emoji😀", "plain",   "text",        "book",   "page",  "Straße",   "mañana",    "déjà-vu", "ångström",
};

// Draws 6 to 14 words, joins them with single spaces and ends them with a period, with no leading
// or trailing space.
QString sentenceText(std::mt19937 &random)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    std::uniform_int_distribution<int> length(6, 14);
    QString text;
    const int count = length(random);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += u' ';
        }
        text += QString::fromUtf8(words[pick(random)]);
    }
    return text + u'.';
}

// Zero-pads kind to 8 digits and number to 12: uuid(2, 7) gives
// "00000002-0000-4000-8000-000000000007". Kinds 1 to 5 are used for sections, passages, sentences,
// passage realizations and sentence realizations, so ids never collide across kinds.
QString uuid(int kind, int number)
{
    return u"%1-0000-4000-8000-%2"_s.arg(kind, 8, 10, QLatin1Char('0')).arg(number, 12, 10, QLatin1Char('0'));
}

// One chapter's text in one language: paragraphs of sentences, each paragraph a text block, headings
// every few paragraphs; optionally the ranges of paragraphs (passages) and sentences.
struct ChapterText {
    // The whole chapter text, including the cover lines when there are any.
    QString content;
    // Block content_offset values are counted from the end of the cover, not from the start of
    // content.
    JsonArray blocks;
    // Start and end of each paragraph, end exclusive, counted from the start of content, cover
    // included.
    QList<std::pair<qint64, qint64>> passages;
    // One list per paragraph, parallel to passages, holding the end-exclusive ranges of its four
    // sentences.
    QList<QList<std::pair<qint64, qint64>>> sentences;
};

// Each paragraph is four sentences followed by a blank line. A heading block comes before every
// eighth paragraph: level 1 for the first, level 2 after that. With 48 paragraphs this gives
// "Section 1" to "Section 6".
ChapterText chapterText(std::mt19937 &random, int paragraphs, bool withCover)
{
    ChapterText chapter;
    if (withCover) {
        chapter.content = u"Lunveris Editions\nCopyright \u00A9 2024 Lunveris\n\n"_s;
    }
    // Length of the cover text; zero without a cover, so block offsets then equal absolute
    // offsets.
    const qint64 cover = chapter.content.size();
    for (int p = 0; p < paragraphs; ++p) {
        if (p % 8 == 0) {
            const QString heading = u"Section %1"_s.arg(p / 8 + 1);
            chapter.blocks.append(JsonObject{{u"heading_level"_s, p == 0 ? 1 : 2},
                                             {u"content_offset"_s, chapter.content.size() - cover},
                                             {u"text"_s, heading}});
            chapter.content += heading + u"\n\n"_s;
        }
        const qint64 start = chapter.content.size();
        QList<std::pair<qint64, qint64>> sentences;
        for (int s = 0; s < 4; ++s) {
            if (s > 0) {
                chapter.content += u' ';
            }
            const qint64 sentenceStart = chapter.content.size();
            chapter.content += sentenceText(random);
            // Recorded before the space that precedes the next sentence, so each range covers
            // exactly the sentence and its period.
            sentences.append({sentenceStart, chapter.content.size()});
        }
        const qint64 end = chapter.content.size();
        // The block text is exactly the paragraph slice, so the loader can compare it with content
        // at that offset.
        chapter.blocks.append(JsonObject{{u"content_offset"_s, start - cover},
                                         {u"text"_s, chapter.content.sliced(start, end - start)}});
        chapter.passages.append({start, end});
        chapter.sentences.append(sentences);
        // Appended after end was taken, so passage ranges exclude the blank line.
        chapter.content += u"\n\n"_s;
    }
    return chapter;
}

struct Generated {
    QByteArray bytes;
    int chapters = 0;
    // Count of identity sentences; it stays zero when no content identity is generated.
    int sentences = 0;
};

// The asset path and the sha256 field both use the lowercase hex digest of the image bytes. This
// matches the file name generate writes under figures/. The height is a non-integer value, 200.5.
JsonObject figureFor(const QByteArray &image, int chapter, int index, qint64 offset)
{
    const QString digest = encodeLowerHex(sha256(image));
    return JsonObject{{u"asset_path"_s, u"figures/"_s + digest + u".png"_s},
                      {u"sha256"_s, digest},
                      {u"content_offset"_s, offset},
                      {u"width_points"_s, 320},
                      {u"height_points"_s, 200.5},
                      {u"figure_id"_s, u"figure-%1-%2"_s.arg(chapter).arg(index)},
                      {u"stable_id"_s, u"stable-%1-%2"_s.arg(chapter).arg(index)},
                      {u"caption"_s, u"Figure %1.%2"_s.arg(chapter).arg(index)}};
}

// Generates chapters until the document reaches the target size.
Generated generate(const QStringList &languages, bool withIdentity, const QString &figureFolder,
                   qsizetype targetSize)
{
    // Fixed seed: with the same target and standard library, every run builds the same document.
    std::mt19937 random(20240611);
    // The figures subfolder must exist before the images are written into it. The same folder is
    // later passed to the loader.
    QDir().mkpath(figureFolder + u"/figures"_s);

    Generated result;
    // Rough size of the written JSON: three bytes per UTF-16 code unit of text, plus 520 for each
    // identity passage or sentence. Generation stops at the first chapter that reaches the target,
    // so the real size only approximates it.
    qsizetype estimate = 0;
    JsonArray chapters;
    JsonArray identityChapters, sections, passages, sentences, passageRealizations, sentenceRealizations,
        correspondences;
    int passageNumber = 0;
    int sentenceNumber = 0;
    while (estimate < targetSize) {
        const int number = ++result.chapters;
        const QString chapterId = u"chapter-%1"_s.arg(number);
        // A chapter's figures are shared by its languages, as in real packages.
        QList<QByteArray> images;
        for (int f = 0; f < figuresPerChapter; ++f) {
            // For example, chapter 12, figure 1 is 16,384 'b' bytes followed by "12". Each chapter
            // and index therefore has its own digest and file.
            const QByteArray image = QByteArray(imageBytes, char('a' + f)) + QByteArray::number(number);
            QFile file(figureFolder + u"/figures/"_s + encodeLowerHex(sha256(image)) + u".png"_s);
            // A short or failed write ends the process, because a missing figure would make the
            // loader's figure checks fail.
            if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
                std::fprintf(stderr, "cannot write a figure\n");
                std::exit(1);
            }
            images.append(image);
        }
        JsonArray contents;
        for (const QString &language : languages) {
            // Every language draws a new text from the shared generator. Chapters 1, 4, 7 and so
            // on (number % 3 == 1) start with a cover.
            ChapterText text = chapterText(random, 48, number % 3 == 1);
            JsonArray figures;
            // Every chapter text is thousands of code units long, so these offsets lie inside it.
            for (int f = 0; f < figuresPerChapter; ++f) {
                // Offsets 100 and 200, both well inside a 48-paragraph text.
                figures.append(figureFor(images.at(f), number, f, 100 * (f + 1)));
            }
            estimate += text.content.size() * 3;
            // Only the first language gets identity records, matching the single realization
            // language written below.
            if (withIdentity && language == languages.front()) {
                const QString sectionId = uuid(1, number);
                identityChapters.append(
                    JsonObject{{u"identity_type"_s, u"chapter"_s}, {u"chapter_id"_s, chapterId}});
                sections.append(JsonObject{{u"identity_type"_s, u"section"_s},
                                           {u"section_id"_s, sectionId},
                                           {u"chapter_id"_s, chapterId},
                                           {u"parent_section_id"_s, nullptr}});
                // Each paragraph yields a passage, its realization and a one-to-one
                // correspondence. Each of its four sentences yields the same three records, with
                // ids numbered across the whole document.
                for (qsizetype p = 0; p < text.passages.size(); ++p) {
                    const QString passageId = uuid(2, ++passageNumber);
                    const QString passageRealizationId = uuid(4, passageNumber);
                    passages.append(JsonObject{{u"identity_type"_s, u"passage"_s},
                                               {u"passage_id"_s, passageId},
                                               {u"chapter_id"_s, chapterId},
                                               {u"section_id"_s, sectionId},
                                               {u"kind"_s, u"prose"_s}});
                    passageRealizations.append(JsonObject{{u"realization_id"_s, passageRealizationId},
                                                          {u"chapter_id"_s, chapterId},
                                                          {u"start_offset"_s, text.passages.at(p).first},
                                                          {u"end_offset"_s, text.passages.at(p).second}});
                    correspondences.append(JsonObject{{u"level"_s, u"passage"_s},
                                                      {u"mapping_type"_s, u"one_to_one"_s},
                                                      {u"canonical_ids"_s, JsonArray{passageId}},
                                                      {u"realization_ids"_s, JsonArray{passageRealizationId}},
                                                      {u"addition_scope"_s, nullptr},
                                                      {u"approval_reference"_s, nullptr}});
                    for (const auto &[start, end] : text.sentences.at(p)) {
                        const QString sentenceId = uuid(3, ++sentenceNumber);
                        const QString sentenceRealizationId = uuid(5, sentenceNumber);
                        sentences.append(JsonObject{{u"identity_type"_s, u"sentence"_s},
                                                    {u"sentence_id"_s, sentenceId},
                                                    {u"passage_id"_s, passageId}});
                        sentenceRealizations.append(JsonObject{{u"realization_id"_s, sentenceRealizationId},
                                                               {u"chapter_id"_s, chapterId},
                                                               {u"start_offset"_s, start},
                                                               {u"end_offset"_s, end}});
                        correspondences.append(
                            JsonObject{{u"level"_s, u"sentence"_s},
                                       {u"mapping_type"_s, u"one_to_one"_s},
                                       {u"canonical_ids"_s, JsonArray{sentenceId}},
                                       {u"realization_ids"_s, JsonArray{sentenceRealizationId}},
                                       {u"addition_scope"_s, nullptr},
                                       {u"approval_reference"_s, nullptr}});
                        // Estimated JSON size of one sentence's three records.
                        estimate += 520;
                    }
                    // Estimated JSON size of one passage's three records.
                    estimate += 520;
                }
            }
            contents.append(JsonObject{{u"content"_s, text.content},
                                       {u"language_code"_s, language},
                                       {u"title"_s, u"Chapter %1 (%2)"_s.arg(number).arg(language)},
                                       {u"figures"_s, figures},
                                       {u"blocks"_s, text.blocks}});
        }
        chapters.append(
            JsonObject{{u"chapter_id"_s, chapterId}, {u"order"_s, number}, {u"languages"_s, contents}});
    }
    result.sentences = sentenceNumber;

    JsonArray available;
    JsonObject titles;
    for (const QString &language : languages) {
        // The title is the upper-cased code, for example "EN", and each language also gets a
        // localized book title.
        available.append(JsonObject{{u"language_code"_s, language}, {u"title"_s, language.toUpper()}});
        titles.insert(language, u"The Book (%1)"_s.arg(language));
    }
    JsonObject document{{u"read_only"_s, true},
                        {u"publications"_s, JsonArray{JsonObject{{u"book_id"_s, u"pub-bench"_s},
                                                                 {u"default_title"_s, u"The Book"_s},
                                                                 {u"localized_titles"_s, titles},
                                                                 {u"available_languages"_s, available},
                                                                 {u"chapters"_s, chapters}}}}};
    // The identity sits at the top level of the document, beside publications. Offsets are
    // declared in UTF-16 code units, which is what QString sizes count, so the recorded ranges use
    // the declared unit.
    if (withIdentity) {
        document.insert(
            u"content_identity"_s,
            JsonObject{{u"contract_version"_s, 2},
                       {u"work"_s, JsonObject{{u"identity_type"_s, u"work"_s},
                                              {u"work_id"_s, u"work-bench"_s},
                                              {u"chapters"_s, identityChapters},
                                              {u"sections"_s, sections},
                                              {u"passages"_s, passages},
                                              {u"sentences"_s, sentences}}},
                       {u"realization"_s, JsonObject{{u"work_id"_s, u"work-bench"_s},
                                                     {u"language_code"_s, languages.front()},
                                                     {u"offset_unit"_s, u"utf16_code_unit"_s},
                                                     {u"passage_realizations"_s, passageRealizations},
                                                     {u"sentence_realizations"_s, sentenceRealizations},
                                                     {u"correspondences"_s, correspondences}}},
                       {u"aliases"_s, JsonArray{}},
                       {u"tombstones"_s, JsonArray{}}});
    }
    result.bytes = writeJson(document);
    return result;
}

// The best of several runs of each, alternating, so that both see the same conditions of the machine.
std::pair<double, double> bestMilliseconds(const std::function<void()> &first,
                                           const std::function<void()> &second)
{
    // Times a single call in milliseconds with the steady clock.
    const auto timed = [](const std::function<void()> &run) {
        const auto start = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // A huge start value, so the first timing always replaces it.
    double bestFirst = 1e300;
    double bestSecond = 1e300;
    // Each round times first and then second, so a slow phase of the machine affects both.
    for (int i = 0; i < repetitions; ++i) {
        bestFirst = std::min(bestFirst, timed(first));
        bestSecond = std::min(bestSecond, timed(second));
    }
    return {bestFirst, bestSecond};
}

// Generates one document, checks that it loads, and times bare parse against whole load. Returns
// whether the ratio meets the goal.
bool measure(const char *name, const QStringList &languages, bool withIdentity, const QString &folder,
             qsizetype targetSize)
{
    const Generated generated = generate(languages, withIdentity, folder, targetSize);
    // Fail loudly rather than time a document the loader refuses.
    const QList<Publication> loaded = PublicationLoader::loadDocument(generated.bytes, folder);
    // Only the first publication is checked, and only when identity records were written.
    if (withIdentity && !loaded.front().contentIdentity()) {
        std::fprintf(stderr, "%s: no content identity was read\n", name);
        return false;
    }

    // Results are discarded; only the time of each call counts.
    const auto [parse, load] =
        bestMilliseconds([&] { (void)parseJson(generated.bytes); },
                         [&] { (void)PublicationLoader::loadDocument(generated.bytes, folder); });
    // For example, a parse of 100 ms and a load of 180 ms give 1.80, which meets the goal.
    const double ratio = load / parse;
    std::printf("%-12s %6.1f MB, %d chapters, %d languages, %d identity sentences\n", name,
                generated.bytes.size() / 1e6, generated.chapters, int(languages.size()), generated.sentences);
    std::printf("%-12s %6.1f MB  bare parse %8.1f ms   whole load %8.1f ms   ratio %.2f (goal <= 2.00)%s\n",
                name, generated.bytes.size() / 1e6, parse, load, ratio, ratio <= 2.0 ? "" : "  MISSED");
    return ratio <= 2.0;
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype targetSize =
        lunveris::bench::sizeArgument(argc, argv, 1, "megabytes", defaultMegabytes) * 1000 * 1000;
    // Removed with all generated documents and figures when main returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // Each case gets its own subfolder, so the figure files of the two documents are kept apart.
    const bool multilingual = measure("multilingual", {u"en"_s, u"de"_s, u"fr"_s, u"ar"_s}, false,
                                      folder.filePath(u"multilingual"_s), targetSize);
    const bool identity = measure("identity", {u"en"_s}, true, folder.filePath(u"identity"_s), targetSize);
    // Exit code 0 when both goals are met, 2 when either is missed, and 1 for setup failures.
    return multilingual && identity ? 0 : 2;
}
