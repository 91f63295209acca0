/*
 * Reads and writes the chapter reader's appearance settings as JSON, falling back to the defaults
 * on damaged input. sizeOf decides for each size member whether to use it, clamp it, fall back to
 * its default, or reject the whole file. fromFileText combines the three sizes with the appearance
 * name. toFileText writes all four members, naming the appearance through readingAppearanceName.
 */
#include "reading/reading_appearance_settings.h"

#include "platform/json_reader.h"
#include "platform/json_value.h"
#include "platform/json_writer.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

/// The member as a size: nothing for a member present but not a number (the file is then not used).
std::optional<double> sizeOf(const JsonObject &object, QStringView key, double fallback, double minimum,
                             double maximum)
{
    // Three outcomes: an absent or null member gives the fallback; a non-number gives nothing,
    // which makes fromFileText reject the file; a number is used.
    const JsonValue *value = object.value(key);
    if (value == nullptr || value->isNull()) {
        return fallback;
    }
    if (!value->isNumber()) {
        return std::nullopt;
    }
    const double number = value->toDouble();
    // NaN and infinities take the fallback before clamping. Example: fontSize 40 becomes 32, and 5
    // becomes 12.
    return std::isfinite(number) ? std::clamp(number, minimum, maximum) : fallback;
}

} // namespace

QString readingAppearanceName(ReadingAppearance appearance)
{
    // system, and any value outside the listed cases, falls through to "system".
    switch (appearance) {
    case ReadingAppearance::light:
        return u"light"_s;
    case ReadingAppearance::dark:
        return u"dark"_s;
    case ReadingAppearance::system:
        break;
    }
    return u"system"_s;
}

const ReadingAppearanceSettings &ReadingAppearanceSettings::defaults()
{
    // Built once from the member initializers.
    static const ReadingAppearanceSettings settings;
    return settings;
}

ReadingAppearanceSettings ReadingAppearanceSettings::copyWith(std::optional<ReadingAppearance> appearance,
                                                              std::optional<double> columnWidth,
                                                              std::optional<double> fontSize,
                                                              std::optional<double> lineHeight) const
{
    // The braces follow the field order (fontSize, lineHeight, columnWidth, appearance), which
    // differs from the parameter order.
    return ReadingAppearanceSettings{fontSize.value_or(this->fontSize), lineHeight.value_or(this->lineHeight),
                                     columnWidth.value_or(this->columnWidth),
                                     appearance.value_or(this->appearance)};
}

ReadingAppearanceSettings ReadingAppearanceSettings::fromFileText(const QByteArray &text)
{
    JsonValue document;
    try {
        // Only FormatError is caught here; other exceptions from parsing propagate.
        document = parseJson(text);
    } catch (const FormatError &) {
        return defaults();
    }
    if (!document.isObject()) {
        return defaults();
    }
    const JsonObject &object = document.toObject();
    const ReadingAppearanceSettings &fallback = defaults();
    const auto fontSize = sizeOf(object, u"fontSize", fallback.fontSize, minimumFontSize, maximumFontSize);
    const auto lineHeight =
        sizeOf(object, u"lineHeight", fallback.lineHeight, minimumLineHeight, maximumLineHeight);
    const auto columnWidth =
        sizeOf(object, u"columnWidth", fallback.columnWidth, minimumColumnWidth, maximumColumnWidth);
    // One rejected size discards the valid ones as well.
    if (!fontSize || !lineHeight || !columnWidth) {
        return defaults();
    }
    // A missing, non-string or unknown name keeps system; only exact "light" or "dark" change it.
    ReadingAppearance appearance = ReadingAppearance::system;
    if (const JsonValue *name = object.value(u"appearance"); name != nullptr && name->isString()) {
        for (const ReadingAppearance candidate : {ReadingAppearance::light, ReadingAppearance::dark}) {
            if (name->toString() == readingAppearanceName(candidate)) {
                appearance = candidate;
            }
        }
    }
    return ReadingAppearanceSettings{*fontSize, *lineHeight, *columnWidth, appearance};
}

QByteArray ReadingAppearanceSettings::toFileText() const
{
    return writeJson(JsonObject{{u"fontSize"_s, fontSize},
                                {u"lineHeight"_s, lineHeight},
                                {u"columnWidth"_s, columnWidth},
                                {u"appearance"_s, readingAppearanceName(appearance)}});
}

} // namespace lunveris
