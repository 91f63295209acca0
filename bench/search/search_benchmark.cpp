// Searches a generated publication language of about 10 MB, or the megabytes given as the first argument
// (chapters in seven languages and scripts) and compares, in the same run, the time of a search on the built
// index with grep -c -i -F over the same text written to a file, for 100 queries: frequent and rare words,
// phrases, upper-case spellings, words that do not occur and short Japanese words. It also reports how long
// building the index takes. The goal: a query on the built index under a tenth of grep's time per query.

#include "platform/detach.h"
#include "platform/json_value.h"
#include "publications/publication.h"
#include "publications/publication_search.h"
#include "publications/publication_search_cache.h"
#include "support/peer_process.h"
#include "support/size_argument.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using namespace lunveris;
using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

constexpr qint64 defaultMegabytes = 10;
// Number of distinct words drawn for each language.
constexpr int vocabularySize = 4000;
// Each query runs this many times, both on the index and with grep, and the fastest time of each
// is kept.
constexpr int repetitions = 3;
// Every chapter uses this one code whatever its script, so a single index covers all seven
// languages.
const QString languageCode = u"mul"_s;

// With spaces false, words run together and sentences end with "。" instead of ". ".
struct Language {
    const char *code;
    QStringList onsets;
    QStringList vowels;
    bool spaces = true;
};

QStringList split(const char *utf8)
{
    return QString::fromUtf8(utf8).split(u' ');
}

// Order matters to queries: index 5 is Turkish and the last entry is Japanese.
QList<Language> languages()
{
    return {
        {"en", split("b c d f g h k l m n p r s t th sh w st"), split("a e i o u ea ou")},
        {"de", split("b d f g h k l m n p r s t sch z w"), split("a e i o u ä ö ü ei au ie")},
        {"fr", split("b c d f g j l m n p r s t v ch"), split("a e i o u é è ê à ou ai")},
        {"ru", split("б в г д ж з к л м н п р с т х ч ш"), split("а е и о у ы я ю ё")},
        {"el", split("β γ δ ζ θ κ λ μ ν ξ π ρ σ τ φ χ"), split("α ε η ι ο υ ω ά έ ί ό")},
        {"tr", split("b c ç d f g ğ h k l m n p r s ş t v y z"), split("a e ı i o ö u ü")},
        {"ja", split("か き く け こ さ し す せ そ た ち つ て と 日 本 語 時 間 人 書 山 川"),
         split("あ い う え お ん ー の"), false},
    };
}

// Words of two to four syllables; the first ranks are the most frequent.
QStringList vocabulary(const Language &language, std::mt19937 &random)
{
    // Japanese words have one or two syllables; the others have two to four.
    std::uniform_int_distribution<int> syllables(language.spaces ? 2 : 1, language.spaces ? 4 : 2);
    QStringList words;
    QSet<QString> seen;
    // Duplicates are dropped, so rank follows the order of first drawing. The loop needs at least
    // 4000 distinct combinations. Japanese, for example, has 24 onsets and 8 vowels, which give
    // 192 one-syllable and 36,864 two-syllable words.
    while (words.size() < vocabularySize) {
        QString word;
        const int count = syllables(random);
        for (int s = 0; s < count; ++s) {
            word +=
                language
                    .onsets[std::uniform_int_distribution<qsizetype>(0, language.onsets.size() - 1)(random)];
            word +=
                language
                    .vowels[std::uniform_int_distribution<qsizetype>(0, language.vowels.size() - 1)(random)];
        }
        if (!seen.contains(word)) {
            seen.insert(word);
            words.append(word);
        }
    }
    return words;
}

// Zipf's law over the ranks, as in natural text.
std::discrete_distribution<int> zipf()
{
    std::vector<double> weights(vocabularySize);
    for (int rank = 0; rank < vocabularySize; ++rank) {
        // Rank 0 weighs 1 and rank 1 about 0.48, so the first ranks fill most of the text.
        weights[rank] = 1.0 / std::pow(rank + 1.0, 1.05);
    }
    return std::discrete_distribution<int>(weights.begin(), weights.end());
}

QString capitalised(const QString &word)
{
    // Upper-cases only the first UTF-16 code unit; an empty word is returned unchanged.
    return word.isEmpty() ? word : word.first(1).toUpper() + word.sliced(1);
}

struct Generated {
    Publication publication;
    // Titles and texts as indexed, in the layout written for grep.
    QString plainText;
    QList<QStringList> vocabularies;
    int chapters = 0;
};

Generated generate(std::mt19937 &random, qsizetype targetBytes)
{
    const QList<Language> all = languages();
    QList<QStringList> vocabularies;
    for (const Language &language : all) {
        vocabularies.append(vocabulary(language, random));
    }
    std::discrete_distribution<int> rank = zipf();
    std::uniform_int_distribution<int> sentenceLength(6, 16);
    std::uniform_int_distribution<int> paragraphLength(3, 6);

    JsonArray chapters;
    QString plain;
    qsizetype bytes = 0;
    int number = 0;
    while (bytes < targetBytes) {
        ++number;
        // Languages rotate by chapter number: chapter 1 is German (index 1) and chapter 7 is
        // English (index 0).
        const qsizetype which = number % all.size();
        const Language &language = all[which];
        const QStringList &words = vocabularies[which];
        QString text;
        // Whole paragraphs are added until a chapter reaches at least 12,000 code units.
        while (text.size() < 12000) {
            const int sentences = paragraphLength(random);
            for (int s = 0; s < sentences; ++s) {
                const int length = sentenceLength(random);
                for (int w = 0; w < length; ++w) {
                    const QString &word = words[rank(random)];
                    if (language.spaces && w > 0) {
                        text += u' ';
                    }
                    text += w == 0 && language.spaces ? capitalised(word) : word;
                }
                text += language.spaces ? u". "_s : u"。"_s;
            }
            text += u"\n\n"_s;
        }
        const QString title =
            u"Chapter %1: %2 %3"_s.arg(number).arg(capitalised(words[rank(random)]), words[rank(random)]);
        chapters.append(JsonObject{{u"chapter_id"_s, u"chapter-%1"_s.arg(number)},
                                   {u"order"_s, number},
                                   {u"languages"_s, JsonArray{JsonObject{{u"content"_s, text},
                                                                         {u"language_code"_s, languageCode},
                                                                         {u"title"_s, title}}}}});
        plain += title + u'\n' + text + u'\n';
        // Counts UTF-8 bytes of the title and text plus the two newlines written to plainText.
        bytes += title.toUtf8().size() + text.toUtf8().size() + 2;
    }
    const JsonObject object{
        {u"book_id"_s, u"bench-search"_s},
        {u"default_title"_s, u"Anthology"_s},
        {u"available_languages"_s,
         JsonArray{JsonObject{{u"language_code"_s, languageCode}, {u"title"_s, u"Many languages"_s}}}},
        {u"chapters"_s, chapters}};
    return {Publication::fromJson(object, u"/bench"_s), plain, vocabularies, number};
}

QStringList queries(const Generated &generated, std::mt19937 &random)
{
    const QList<Language> all = languages();
    // Uniform index in [0, size - 1].
    const auto pick = [&](qsizetype size) {
        return std::uniform_int_distribution<qsizetype>(0, size - 1)(random);
    };
    QStringList list;
    // Words a reader looks up: any rank, so mostly rarer ones.
    for (int i = 0; i < 30; ++i) {
        // pick(all.size() - 1) yields 0 to 5, so the Japanese vocabulary is not drawn here.
        const QStringList &words = generated.vocabularies[pick(all.size() - 1)];
        list.append(words[pick(words.size())]);
    }
    // The most frequent words, found thousands of times.
    for (int i = 0; i < 15; ++i) {
        list.append(generated.vocabularies[pick(all.size() - 1)][pick(15)]);
    }
    // Phrases of two or three words from the text.
    while (list.size() < 65) {
        // Starts at the first space at or after a random position, which ends at least 200 code
        // units before the end. The slice runs to the space after the next space, so it spans two
        // words. Slices that cross a paragraph break or contain a period are skipped, and the loop
        // runs until there are 65 queries.
        const qsizetype at = generated.plainText.indexOf(u' ', pick(generated.plainText.size() - 200));
        const qsizetype end =
            generated.plainText.indexOf(u' ', generated.plainText.indexOf(u' ', at + 1) + 1);
        const QString phrase = generated.plainText.sliced(at + 1, end - at - 1);
        if (!phrase.contains(u'\n') && !phrase.contains(u'.')) {
            list.append(phrase);
        }
    }
    // Upper-case spellings, Turkish and Greek capitals included.
    for (int i = 0; i < 10; ++i) {
        // Even turns use Turkish (index 5); odd turns use any of the first six languages, taking
        // one of the 200 most frequent words.
        const qsizetype language = i % 2 == 0 ? 5 : pick(all.size() - 1);
        list.append(generated.vocabularies[language][pick(200)].toUpper());
    }
    // Words that do not occur.
    for (int i = 0; i < 10; ++i) {
        // The prefix followed by one of the 100 most frequent English words.
        list.append(u"zq%1xw"_s.arg(i) + generated.vocabularies[0][pick(100)]);
    }
    // Japanese words: one or two syllables, two to four code units.
    for (int i = 0; i < 10; ++i) {
        // The last vocabulary is Japanese; one of its 500 most frequent words.
        list.append(generated.vocabularies[all.size() - 1][pick(500)]);
    }
    // Word beginnings of three letters.
    while (list.size() < 100) {
        const QString &word = generated.vocabularies[pick(all.size() - 1)][pick(1000)];
        // Takes at most three code units, so shorter words are used whole.
        list.append(word.first(std::min<qsizetype>(3, word.size())));
    }
    return list;
}

// Returns the exit code: 0 when the goal is met, 2 when it is missed, 1 for setup failures.
QCoro::Task<int> run(qsizetype targetBytes)
{
    std::mt19937 random(20240917);
    const Generated generated = generate(random, targetBytes);
    const QStringList list = queries(generated, random);

    QTemporaryDir folder;
    const QString file = folder.filePath(u"publication.txt"_s);
    {
        QFile out(file);
        // The closing brace closes the file before grep reads it.
        if (!out.open(QIODevice::WriteOnly) || out.write(generated.plainText.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            co_return 1;
        }
    }
    const QString grep = QStandardPaths::findExecutable(u"grep"_s);
    if (grep.isEmpty()) {
        std::fprintf(stderr, "grep is not installed\n");
        co_return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Case-insensitive matching of UTF-8 text, as the index does.
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);

    // A blank query builds the index and searches nothing.
    const auto buildStart = Clock::now();
    // The time of this call is the index build time. Later queries on the same publication use the
    // built index.
    co_await searchPublicationAsync(generated.publication, languageCode, u" "_s);
    const double build = bench::millisecondsSince(buildStart);

    double ours = 0;
    double theirs = 0;
    double slowestRatio = 0;
    QString slowest;
    qsizetype results = 0;
    for (const QString &query : list) {
        double best = 1e300;
        double bestGrep = 1e300;
        // Each repetition runs the index search and then grep, so both see the same conditions.
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            const auto start = Clock::now();
            const QList<PublicationSearchResult> found =
                co_await searchPublicationAsync(generated.publication, languageCode, query);
            best = std::min(best, bench::millisecondsSince(start));
            // Results are counted only on the first repetition, so the total is not multiplied by
            // the repetitions.
            if (repetition == 0) {
                results += found.size();
            }

            QProcess process;
            process.setProcessEnvironment(environment);
            const auto grepStart = Clock::now();
            // "--" keeps a query that begins with '-' from being read as an option.
            process.start(grep, {u"-c"_s, u"-i"_s, u"-F"_s, u"--"_s, query, file});
            process.waitForFinished(-1);
            bestGrep = std::min(bestGrep, bench::millisecondsSince(grepStart));
            // grep exits with 1 when no line matches, which is expected for absent words; only
            // codes above 1 count as failures.
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
                std::fprintf(stderr, "grep failed for %s\n", qPrintable(query));
                co_return 1;
            }
        }
        ours += best;
        theirs += bestGrep;
        // Keeps the query with the highest ratio of index time to grep time.
        if (best / bestGrep > slowestRatio) {
            slowestRatio = best / bestGrep;
            slowest = query;
        }
    }

    // Mean of the per-query best times.
    const double perQuery = ours / list.size();
    const double grepPerQuery = theirs / list.size();
    const double queryRatio = perQuery / grepPerQuery;
    // Build time measured in units of one grep query.
    const double buildRatio = build / grepPerQuery;
    std::printf("search: %.1f MB of text, %d chapters, %lld code units, %d queries, %lld results\n",
                generated.plainText.toUtf8().size() / 1e6, generated.chapters,
                qlonglong(generated.plainText.size()), int(list.size()), qlonglong(results));
    const double megabytes = generated.plainText.toUtf8().size() / 1e6;
    std::printf("search: %.1f MB: index build %8.1f ms   build / grep per query  %8.2f\n", megabytes, build,
                buildRatio);
    std::printf(
        "search: %.1f MB: query %8.3f ms   grep -c -i -F %8.3f ms   query / grep %.3f (goal < 0.100)%s\n",
        megabytes, perQuery, grepPerQuery, queryRatio, queryRatio < 0.1 ? "" : "  MISSED");
    std::printf("search: the query closest to grep: \"%s\" at %.3f of grep's time\n", qPrintable(slowest),
                slowestRatio);
    // Drops the book from the search cache before the coroutine ends.
    PublicationSearchCache::removeBookIds({generated.publication.bookId()});
    co_return queryRatio < 0.1 ? 0 : 2;
}

QCoro::Task<void> runAndExit(qsizetype targetBytes)
{
    int code = 1;
    // Any exception leaves the exit code at 1.
    try {
        code = co_await run(targetBytes);
    } catch (...) {
        std::fprintf(stderr, "search: the benchmark failed\n");
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Decimal megabytes: 10 becomes 10,000,000 bytes.
    const qsizetype targetBytes =
        bench::sizeArgument(argc, argv, 1, "megabytes", defaultMegabytes) * 1000 * 1000;
    // Deferred until exec has started the event loop, because QCoreApplication::exit does nothing
    // while no loop is running.
    QTimer::singleShot(0, &application,
                       [targetBytes] { detach(runAndExit(targetBytes), u"search benchmark"_s); });
    return QCoreApplication::exec();
}
