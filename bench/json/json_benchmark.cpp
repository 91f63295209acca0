// Parses and writes one generated document (~10 MB, or the megabytes given as the first argument: nested
// objects, long non-ASCII strings, many numbers) with the project's JSON module and with nlohmann::json, and
// parses it with simdjson's DOM parser, on the same bytes in the same run, and prints the times and our parse
// as a multiple of each peer's. The goals: our parse within 5 times simdjson's DOM parse and below 0.3 times
// nlohmann's. simdjson's DOM checks UTF-8 and keeps member order, repeated keys and 1 apart from 1.0 as ours
// does; ours builds a tree of Qt strings (UTF-16) and lists with a key index, where simdjson fills one tape.

#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"
#include "support/size_argument.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using lunveris::JsonArray;
using lunveris::JsonObject;
using lunveris::JsonValue;
using Clock = std::chrono::steady_clock;

constexpr int repetitions = 7;
constexpr qint64 defaultMegabytes = 10;

// Words of several scripts, so strings mix one- to four-byte UTF-8 sequences.
const char *const words[] = {
    "reader",  "publication", "chapter", "Überschrift", "façade",    "naïve",  "Ελληνικά", "кириллица",
    "العربية", "עברית",       "日本語",  "中文文本",    "한국어",    "emoji😀", "🚀launch",  "plain",
    "ascii",   "text",        "numbers", "catalog",     "signature", "book",   "page",     "Straße",
    "mañana",  "coöperate",   "déjà-vu", "smörgåsbord", "ångström",  "ĳssel",  "þorn",     "ðæt",
};

QString sentence(std::mt19937 &random, int wordCount)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QString text;
    for (int i = 0; i < wordCount; ++i) {
        if (i > 0) {
            text += (i % 9 == 0) ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        text += QString::fromUtf8(words[pick(random)]);
    }
    if (wordCount % 5 == 0) {
        text += QStringLiteral("\n\t\"quoted\" \\ back/slash");
    }
    return text;
}

JsonValue record(std::mt19937 &random, int id)
{
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::uniform_int_distribution<qint64> integer(-1'000'000'000'000LL, 1'000'000'000'000LL);
    std::uniform_int_distribution<int> small(0, 40);

    JsonArray measurements;
    for (int i = 0; i < 24; ++i) {
        measurements.append(i % 3 == 0 ? JsonValue(integer(random)) : JsonValue(real(random)));
    }
    JsonArray tags;
    for (int i = 0; i < 6; ++i) {
        tags.append(sentence(random, 1));
    }
    JsonArray chapters;
    for (int i = 0; i < 3; ++i) {
        chapters.append(JsonObject{
            {QStringLiteral("chapter_id"), QStringLiteral("c-%1-%2").arg(id).arg(i)},
            {QStringLiteral("order"), i},
            {QStringLiteral("title"), sentence(random, 4)},
            {QStringLiteral("content_offset"), integer(random) & 0xFFFFF},
            {QStringLiteral("width_points"), real(random)},
        });
    }
    return JsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("book_id"), QStringLiteral("book-%1").arg(id)},
        {QStringLiteral("title"), sentence(random, 6)},
        {QStringLiteral("description"), sentence(random, 80 + small(random) * 10)},
        {QStringLiteral("available"), id % 2 == 0},
        {QStringLiteral("rating"), id % 7 == 0 ? JsonValue() : JsonValue(real(random) / 1e5)},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("measurements"), measurements},
        {QStringLiteral("chapters"), chapters},
        {QStringLiteral("location"),
         JsonObject{{QStringLiteral("latitude"), real(random) / 1e4},
                    {QStringLiteral("longitude"), real(random) / 1e4},
                    {QStringLiteral("meta"), JsonObject{{QStringLiteral("source"), sentence(random, 2)},
                                                        {QStringLiteral("accuracy"), small(random)}}}}},
    };
}

QByteArray generateDocument(qsizetype targetSize)
{
    std::mt19937 random(20240501);
    JsonArray records;
    QByteArray text;
    for (int id = 0;; ++id) {
        records.append(record(random, id));
        if (id % 256 == 255) {
            text = lunveris::writeJson(
                JsonObject{{QStringLiteral("schema_version"), 1}, {QStringLiteral("records"), records}});
            if (text.size() >= targetSize) {
                return text;
            }
        }
    }
}

// The median of several runs, in milliseconds; prepare() runs before each, outside the timing.
template <typename Function, typename Prepare> double medianMilliseconds(Function function, Prepare prepare)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        const Clock::time_point start = Clock::now();
        function();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Function> double medianMilliseconds(Function function)
{
    return medianMilliseconds(function, [] {});
}

void report(const char *operation, double ours, double theirs, qsizetype bytes)
{
    const double megabytes = double(bytes) / 1e6;
    std::printf("%-6s %.2f MB  lunveris %8.2f ms (%7.1f MB/s)   nlohmann %8.2f ms (%7.1f MB/s)   "
                "nlohmann/lunveris %.2f\n",
                operation, megabytes, ours, megabytes / (ours / 1000), theirs, megabytes / (theirs / 1000),
                theirs / ours);
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 megabytes = lunveris::bench::sizeArgument(argc, argv, 1, "megabytes", defaultMegabytes);
    const QByteArray text = generateDocument(megabytes * 1000 * 1000);
    std::printf("document: %.2f MB\n", double(text.size()) / 1e6);

    // Both must accept the document, and ours must read back what it wrote.
    const JsonValue value = lunveris::parseJson(text);
    if (lunveris::writeJson(value) != text) {
        std::fprintf(stderr, "round trip changed the document\n");
        return 1;
    }
    const nlohmann::json peer = nlohmann::json::parse(text.constData(), text.constData() + text.size());

    // The previous tree is destroyed before the clock starts: the times are of parsing alone, as
    // simdjson's is (it reuses its buffers and frees nothing).
    JsonValue parsed;
    const double ourParse =
        medianMilliseconds([&] { parsed = lunveris::parseJson(text); }, [&] { parsed = JsonValue(); });
    nlohmann::json peerParsed;
    const double peerParse = medianMilliseconds(
        [&] { peerParsed = nlohmann::json::parse(text.constData(), text.constData() + text.size()); },
        [&] { peerParsed = nlohmann::json(); });

    QByteArray written;
    const double ourWrite = medianMilliseconds([&] { written = lunveris::writeJson(value); });
    std::string peerWritten;
    const double peerWrite = medianMilliseconds([&] { peerWritten = peer.dump(); });

    // simdjson reads from a padded buffer; the copy is made once, outside the timing.
    const simdjson::padded_string padded(text.constData(), size_t(text.size()));
    simdjson::dom::parser simdParser;
    if (simdParser.parse(padded).error() != simdjson::SUCCESS) {
        std::fprintf(stderr, "simdjson refused the document\n");
        return 1;
    }
    const double simdParse = medianMilliseconds([&] {
        if (simdParser.parse(padded).error() != simdjson::SUCCESS) {
            std::abort();
        }
    });

    report("parse", ourParse, peerParse, text.size());
    report("write", ourWrite, peerWrite, text.size());
    const double size = double(text.size()) / 1e6;
    std::printf("parse  %.2f MB  simdjson %8.2f ms (%7.1f MB/s)\n", size, simdParse,
                size / (simdParse / 1000));
    std::printf("parse  lunveris = %.2fx simdjson DOM, %.2fx nlohmann\n", ourParse / simdParse,
                ourParse / peerParse);
    std::printf("parse goal (within 5x simdjson DOM): %s\n", ourParse <= 5 * simdParse ? "met" : "missed");
    std::printf("parse goal (below 0.3x nlohmann): %s\n", ourParse < 0.3 * peerParse ? "met" : "missed");
    return 0;
}
