/*
 * Parses BCP 47 tags into a ReaderLocale with language, script and region. Tags are split on
 * hyphens or underscores, and each subtag is checked. Case is normalized per part, and deprecated
 * language and region codes are swapped for preferred ones through sorted tables. Extended
 * language subtags, variants and extensions are dropped. toTag joins the parts back together with
 * hyphens.
 */
#include "i18n/reader_locale.h"

#include "platform/text.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace lunveris {

namespace {

using Replacement = std::pair<std::u16string_view, std::u16string_view>;

// The language subtags that the IANA language subtag registry marks deprecated with a preferred
// value, sorted for the binary search. Deprecated codes without a preferred value stay as they are.
constexpr auto deprecatedLanguages = std::to_array<Replacement>({
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bgm", u"bcg"},
    {u"bjd", u"drl"}, {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"},
    {u"coy", u"pij"}, {u"cqu", u"quh"}, {u"drh", u"khk"}, {u"drw", u"prs"}, {u"gav", u"dev"},
    {u"gfx", u"vaj"}, {u"ggn", u"gvr"}, {u"gti", u"nyc"}, {u"guv", u"duz"}, {u"hrr", u"jal"},
    {u"ibi", u"opa"}, {u"ilw", u"gal"}, {u"in", u"id"},   {u"iw", u"he"},   {u"jeg", u"oyb"},
    {u"ji", u"yi"},   {u"jw", u"jv"},   {u"kgc", u"tdf"}, {u"kgh", u"kml"}, {u"koj", u"kwv"},
    {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"}, {u"kxe", u"tvd"},
    {u"kxl", u"kru"}, {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lak", u"ksp"}, {u"lii", u"raq"},
    {u"lmm", u"rmx"}, {u"meg", u"cir"}, {u"mo", u"ro"},   {u"mst", u"mry"}, {u"mwj", u"vaj"},
    {u"myt", u"mry"}, {u"nad", u"xny"}, {u"ncp", u"kdz"}, {u"nnx", u"ngv"}, {u"nts", u"pij"},
    {u"oun", u"vaj"}, {u"pcr", u"adx"}, {u"pmc", u"huw"}, {u"pmu", u"phr"}, {u"ppa", u"bfy"},
    {u"ppr", u"lcq"}, {u"pry", u"prt"}, {u"puz", u"pub"}, {u"sca", u"hle"}, {u"skk", u"oyb"},
    {u"tdu", u"dtp"}, {u"thc", u"tpo"}, {u"thx", u"oyb"}, {u"tie", u"ras"}, {u"tkk", u"twm"},
    {u"tlw", u"weo"}, {u"tmp", u"tyj"}, {u"tne", u"kak"}, {u"tnf", u"prs"}, {u"tsf", u"taj"},
    {u"uok", u"ema"}, {u"xba", u"cax"}, {u"xia", u"acn"}, {u"xkh", u"waw"}, {u"xsj", u"suj"},
    {u"ybd", u"rki"}, {u"yma", u"lrr"}, {u"ymt", u"mtm"}, {u"yos", u"zom"}, {u"yuu", u"yug"},
});

// The registry's deprecated region subtags with a preferred value.
constexpr auto deprecatedRegions = std::to_array<Replacement>({
    {u"BU", u"MM"},
    {u"DD", u"DE"},
    {u"FX", u"FR"},
    {u"TP", u"TL"},
    {u"YD", u"YE"},
    {u"ZR", u"CD"},
});

// std::lower_bound in replaced works only on a table sorted by key, so this check is run at
// compile time below.
template <std::size_t N> constexpr bool isSortedTable(const std::array<Replacement, N> &table)
{
    return std::is_sorted(table.begin(), table.end(), [](const Replacement &left, const Replacement &right) {
        return left.first < right.first;
    });
}
// Adding an entry out of order stops the build instead of making lookups miss.
static_assert(isSortedTable(deprecatedLanguages));
static_assert(isSortedTable(deprecatedRegions));

// Looks up code by binary search and returns its preferred value, or code unchanged. Keys compare
// exactly, so callers pass an already lower- or upper-cased code: "iw" becomes "he", but "IW"
// would not match.
template <std::size_t N> QString replaced(const std::array<Replacement, N> &table, const QString &code)
{
    // This is a view over the QString's own UTF-16 data without a copy, so it is valid only while
    // code lives.
    const std::u16string_view key(reinterpret_cast<const char16_t *>(code.utf16()), code.size());
    const auto found = std::lower_bound(
        table.begin(), table.end(), key,
        [](const Replacement &entry, std::u16string_view value) { return entry.first < value; });
    if (found != table.end() && found->first == key) {
        return QString::fromUtf16(found->second.data(), static_cast<qsizetype>(found->second.size()));
    }
    return code;
}

bool isLetters(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(), isAsciiLetter);
}

bool isDigits(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(), isAsciiDigit);
}

bool isAlphanumeric(QStringView subtag)
{
    return std::all_of(subtag.begin(), subtag.end(),
                       [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c); });
}

// ASCII only: toLower and toUpper of QString would also change non-ASCII letters, which the checks
// above have already refused.
QString titleCase(QStringView subtag)
{
    QString result = subtag.toString().toLower();
    // This assumes a non-empty subtag; fromTag calls it only with four-letter subtags.
    result[0] = result[0].toUpper();
    return result;
}

} // namespace

std::optional<ReaderLocale> ReaderLocale::fromTag(QStringView tag)
{
    QList<QStringView> subtags;
    qsizetype start = 0;
    // Looping up to tag.size() closes the last subtag. "en--US" gives an empty middle subtag, and
    // an empty tag gives one empty subtag, so the list always has at least one entry.
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == u'-' || tag[i] == u'_') {
            subtags.append(tag.mid(start, i - start));
            start = i + 1;
        }
    }
    for (const QStringView subtag : subtags) {
        // Any empty subtag, one longer than 8, or one with a character other than an ASCII letter
        // or digit rejects the whole tag.
        if (subtag.isEmpty() || subtag.size() > 8 || !isAlphanumeric(subtag)) {
            return std::nullopt;
        }
    }

    const QStringView language = subtags.first();
    // This rejects "C" as too short and "i-klingon" as having a one-letter language. Four letters
    // are refused because that length is a script. Lengths over 8 were already refused above.
    if (!isLetters(language) || language.size() < 2 || language.size() == 4) {
        return std::nullopt;
    }
    ReaderLocale locale;
    // The code is lower-cased before the lookup because the table's keys are lower case. For
    // example, "MO" becomes "mo" and then "ro".
    locale.language = replaced(deprecatedLanguages, language.toString().toLower());

    qsizetype next = 1;
    // Extended language subtags ("zh-yue") follow a short language code; the language stays the
    // primary one, so every Chinese tag is still Chinese.
    if (language.size() <= 3) {
        // Up to three three-letter subtags after a two- or three-letter language are skipped. In
        // "zh-yue-HK", "yue" is skipped and "HK" becomes the region.
        for (int extensions = 0;
             extensions < 3 && next < subtags.size() && subtags[next].size() == 3 && isLetters(subtags[next]);
             ++extensions) {
            ++next;
        }
    }
    // A four-letter subtag here is the script: "hant" becomes "Hant".
    if (next < subtags.size() && subtags[next].size() == 4 && isLetters(subtags[next])) {
        locale.script = titleCase(subtags[next]);
        ++next;
    }
    if (next < subtags.size()) {
        const QStringView region = subtags[next];
        // Two letters are upper-cased and then replaced if deprecated ("dd" becomes "DE"). Three
        // digits such as "419" are kept as they are. Any other subtag, such as a variant, leaves
        // the region empty, and nothing after it is read.
        if (region.size() == 2 && isLetters(region)) {
            locale.region = replaced(deprecatedRegions, region.toString().toUpper());
        } else if (region.size() == 3 && isDigits(region)) {
            locale.region = region.toString();
        }
    }
    return locale;
}

QString ReaderLocale::toTag() const
{
    // Empty parts are left out, so language "zh" with region "CN" gives "zh-CN" with a hyphen, not
    // the interface code "zh_CN".
    QString tag = language;
    if (!script.isEmpty()) {
        tag += u'-' + script;
    }
    if (!region.isEmpty()) {
        tag += u'-' + region;
    }
    return tag;
}

} // namespace lunveris
