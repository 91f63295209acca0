#pragma once

#include "i18n/reader_locale.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace lunveris {

/// The 34 interface languages, how a preference and the system's locales become one of them, and
/// which of them are written right to left.
///
/// An interface language code is plain text compared exactly ("sr-Latn" with a hyphen, "zh_CN" with
/// an underscore): it names a member of the translations asset, the stored file's locale and a
/// picker key. A preference is "system" (follow the system locales) or one of the codes.
class ReaderInterfaceLanguages {
public:
    ReaderInterfaceLanguages() = delete;

    /// The preference that follows the system locales.
    static constexpr QStringView systemPreference = u"system";

    /// The 34 codes in their fixed order, which is also the picker's order.
    static const QStringList &codes();
    /// "system" followed by the 34 codes.
    static const QStringList &preferences();

    /// Whether code is one of the 34 codes, compared exactly.
    static bool isSupported(QStringView code);

    /// The preference itself when it is "system" or one of the codes, else "system".
    static QString normalizePreference(const QString &preference);

    /// The interface language for a locale: its language with its script when that is a code ("sr-Latn"),
    /// "zh_CN" for every Chinese locale, else its language alone when that is a code; the region counts
    /// only through Chinese. Nothing when none applies ("sr" and "sr-Cyrl", "nb").
    static std::optional<QString> matchSupported(const ReaderLocale &locale);

    /// matchSupported, else "en".
    static QString normalize(const ReaderLocale &locale);

    /// The code an explicit preference names, or for "system" the match of the first system locale
    /// (tags in the platform's order; unparsable ones are skipped) that has one, else "en".
    static QString resolvePreference(const QString &preference, const QStringList &systemLocales);

    /// The locale of a code: "sr-Latn" is Serbian in the Latin script, "zh_CN" Chinese in the region CN,
    /// any other code that language alone.
    static ReaderLocale localeFor(const QString &code);

    /// True for "ar" and "ur" only.
    static bool isRtl(QStringView code);
};

} // namespace lunveris
