/*
 * Holds the fixed list of interface language codes and maps preferences and parsed locales onto
 * them. A locale is matched first by language with script, then Chinese as a whole, then the bare
 * language. resolvePreference uses that match on each system locale in turn when the preference is
 * "system", and falls back to "en".
 */
#include "i18n/reader_interface_languages.h"

namespace lunveris {

const QStringList &ReaderInterfaceLanguages::codes()
{
    // Built once, on the first call, and shared by every later caller.
    static const QStringList codes{
        QStringLiteral("nl"),    QStringLiteral("en"), QStringLiteral("sr-Latn"), QStringLiteral("sq"),
        QStringLiteral("cs"),    QStringLiteral("hu"), QStringLiteral("no"),      QStringLiteral("da"),
        QStringLiteral("sv"),    QStringLiteral("fi"), QStringLiteral("hi"),      QStringLiteral("bn"),
        QStringLiteral("ta"),    QStringLiteral("ur"), QStringLiteral("ko"),      QStringLiteral("vi"),
        QStringLiteral("th"),    QStringLiteral("ms"), QStringLiteral("fil"),     QStringLiteral("de"),
        QStringLiteral("fr"),    QStringLiteral("ar"), QStringLiteral("es"),      QStringLiteral("pt"),
        QStringLiteral("it"),    QStringLiteral("tr"), QStringLiteral("pl"),      QStringLiteral("ro"),
        QStringLiteral("el"),    QStringLiteral("bg"), QStringLiteral("uk"),      QStringLiteral("ja"),
        QStringLiteral("zh_CN"), QStringLiteral("id"),
    };
    return codes;
}

const QStringList &ReaderInterfaceLanguages::preferences()
{
    static const QStringList preferences = QStringList{systemPreference.toString()} + codes();
    return preferences;
}

bool ReaderInterfaceLanguages::isSupported(QStringView code)
{
    // The comparison is case-sensitive, so "zh_cn" or "zh-CN" is not supported; only "zh_CN" is.
    return codes().contains(code);
}

QString ReaderInterfaceLanguages::normalizePreference(const QString &preference)
{
    if (preference == systemPreference || isSupported(preference)) {
        return preference;
    }
    return systemPreference.toString();
}

std::optional<QString> ReaderInterfaceLanguages::matchSupported(const ReaderLocale &locale)
{
    // "sr" with script "Latn" gives "sr-Latn", which is a code. "de" with "Latn" gives "de-Latn",
    // which is not, so the checks continue.
    const QString tag = locale.script.isEmpty() ? locale.language : locale.language + u'-' + locale.script;
    if (isSupported(tag)) {
        return tag;
    }
    // Every Chinese locale maps here, whatever its script or region, so "zh-Hant-TW" also gets
    // "zh_CN".
    if (locale.language == u"zh") {
        return QStringLiteral("zh_CN");
    }
    // "en-US" falls through to "en". "sr-Cyrl" finds neither "sr-Cyrl" nor "sr" and gets nothing.
    if (isSupported(locale.language)) {
        return locale.language;
    }
    return std::nullopt;
}

QString ReaderInterfaceLanguages::normalize(const ReaderLocale &locale)
{
    return matchSupported(locale).value_or(QStringLiteral("en"));
}

QString ReaderInterfaceLanguages::resolvePreference(const QString &preference,
                                                    const QStringList &systemLocales)
{
    const QString normalized = normalizePreference(preference);
    // An explicit supported code wins over the system locales, and so does a preference reduced to
    // "system" by normalizing.
    if (normalized != systemPreference) {
        return normalized;
    }
    // For the tags ["nb-NO", "de-DE"], "nb" does not match, so "de" is returned.
    for (const QString &tag : systemLocales) {
        if (const auto locale = ReaderLocale::fromTag(tag)) {
            if (auto code = matchSupported(*locale)) {
                return *std::move(code);
            }
        }
    }
    return QStringLiteral("en");
}

ReaderLocale ReaderInterfaceLanguages::localeFor(const QString &code)
{
    // These are the two codes that are not a bare language. This reverses what matchSupported
    // gives for them.
    if (code == u"sr-Latn") {
        return {QStringLiteral("sr"), QStringLiteral("Latn"), {}};
    }
    if (code == u"zh_CN") {
        return {QStringLiteral("zh"), {}, QStringLiteral("CN")};
    }
    return {code, {}, {}};
}

bool ReaderInterfaceLanguages::isRtl(QStringView code)
{
    return code == u"ar" || code == u"ur";
}

} // namespace lunveris
