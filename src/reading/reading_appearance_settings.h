#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// The light, dark or system appearance for reading; stored by its name.
enum class ReadingAppearance {
    light,
    dark,
    system,
};

/// The name a ReadingAppearance is stored by ("light", "dark", "system").
QString readingAppearanceName(ReadingAppearance appearance);

/// Font size, line height, column width and appearance of the chapter reader, shared by every book; an
/// immutable value.
struct ReadingAppearanceSettings {
    double fontSize = 18.0;
    double lineHeight = 1.6;
    double columnWidth = 760.0;
    ReadingAppearance appearance = ReadingAppearance::system;

    // The ranges of the reader's sliders; values read from a file are clamped into them.
    static constexpr double minimumFontSize = 12.0;
    static constexpr double maximumFontSize = 32.0;
    static constexpr double minimumLineHeight = 1.0;
    static constexpr double maximumLineHeight = 2.5;
    static constexpr double minimumColumnWidth = 420.0;
    static constexpr double maximumColumnWidth = 1000.0;

    /// 18.0, 1.6, 760.0, system.
    static const ReadingAppearanceSettings &defaults();

    /// A copy in which every value not given is the current one.
    ReadingAppearanceSettings copyWith(std::optional<ReadingAppearance> appearance = std::nullopt,
                                       std::optional<double> columnWidth = std::nullopt,
                                       std::optional<double> fontSize = std::nullopt,
                                       std::optional<double> lineHeight = std::nullopt) const;

    /// The settings of a file's text. Any problem (not JSON, not an object, a size member present but not a
    /// number) gives the defaults as a whole; an absent or null size takes its default, an unknown
    /// appearance is system. Sizes are clamped into their sliders' ranges, a non-finite one takes its
    /// default, so a damaged file cannot give an invisible font or a negative width.
    static ReadingAppearanceSettings fromFileText(const QByteArray &text);
    /// {"fontSize":…,"lineHeight":…,"columnWidth":…,"appearance":…}, sizes with a fractional part.
    QByteArray toFileText() const;

    friend bool operator==(const ReadingAppearanceSettings &, const ReadingAppearanceSettings &) = default;
};

} // namespace lunveris
