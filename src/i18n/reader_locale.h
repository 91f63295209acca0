#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// A locale as the reader matches it: a BCP 47 language tag reduced to its language, script and
/// region, in canonical letter case, with deprecated codes replaced by their preferred values.
///
/// Language codes stay plain text here. QLocale cannot hold them: it has no value for many codes and
/// maps others onto its own ("no" becomes Norwegian Bokmål), so a code taken through it changes.
struct ReaderLocale {
    /// Lower case, "en"; never empty in a parsed locale.
    QString language;
    /// Title case, "Latn", or empty.
    QString script;
    /// Upper case, "US", or three digits, "419", or empty.
    QString region;

    /// Parses a tag such as "zh-Hant-TW" or "sr_Latn": hyphens and underscores both separate subtags
    /// and letter case is free. Extended language subtags, variants and extensions are left out.
    /// Nothing when the tag does not begin with a language subtag of 2, 3 or 5 to 8 letters, or has
    /// an empty or non-alphanumeric subtag ("C", "i-klingon", "x-private", "en--US").
    static std::optional<ReaderLocale> fromTag(QStringView tag);

    /// The language, script and region joined by "-", "sr-Latn-RS".
    QString toTag() const;

    friend bool operator==(const ReaderLocale &, const ReaderLocale &) = default;
};

} // namespace lunveris
