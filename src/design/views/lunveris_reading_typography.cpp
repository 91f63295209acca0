/*
 * Chooses reading fonts by language and builds a chapter's text style. fontFamiliesFor matches a
 * normalized language code to three font families, the first preferred. style starts from the
 * large body font of the design for the widget's visual mode, then sets those families, a pixel
 * size, regular weight and zero letter spacing.
 */
#include "design/views/lunveris_reading_typography.h"

#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace lunveris {

using namespace Qt::StringLiterals;

QStringList LunverisReadingTypography::fontFamiliesFor(QStringView languageCode)
{
    // Underscores become hyphens and letters become lower case, so "zh_CN", "ZH-cn" and "zh-CN"
    // all reach the "zh-cn" case below.
    QString code = languageCode.toString();
    code.replace(u'_', u'-');
    code = code.toLower();
    if (code == u"ar" || code == u"ur") {
        return {u"Noto Naskh Arabic"_s, u"Segoe UI"_s, u"Arial"_s};
    }
    if (code == u"bn") {
        return {u"Noto Serif Bengali"_s, u"Nirmala UI"_s, u"Segoe UI"_s};
    }
    if (code == u"ta") {
        return {u"Noto Serif Tamil"_s, u"Nirmala UI"_s, u"Segoe UI"_s};
    }
    if (code == u"hi") {
        return {u"Noto Serif Devanagari"_s, u"Nirmala UI"_s, u"Segoe UI"_s};
    }
    if (code == u"th") {
        return {u"Noto Serif Thai"_s, u"Leelawadee UI"_s, u"Segoe UI"_s};
    }
    if (code == u"ja") {
        return {u"Noto Serif CJK JP"_s, u"Yu Mincho"_s, u"Meiryo"_s};
    }
    if (code == u"ko") {
        return {u"Noto Serif CJK KR"_s, u"Batang"_s, u"Malgun Gothic"_s};
    }
    if (code == u"zh-cn" || code == u"zh") {
        return {u"Noto Serif CJK SC"_s, u"SimSun"_s, u"Microsoft YaHei"_s};
    }
    // Every other code, including an empty one or a regional form such as "en-us", gets this
    // default list.
    return {u"Georgia"_s, u"Noto Serif"_s, u"Segoe UI"_s};
}

LunverisReadingTextStyle LunverisReadingTypography::style(const QColor &colour, const QWidget *context,
                                                          QStringView languageCode, double fontSize,
                                                          double lineHeight)
{
    // Without a widget, or when the widget reports no mode, the dark theme is used.
    const std::optional<LunverisVisualMode> mode = context ? lunverisVisualModeOf(context) : std::nullopt;
    const LunverisReaderDesign design = LunverisReaderDesign::theme(mode.value_or(LunverisVisualMode::dark));
    // The widget's font is the base, so attributes that are set nowhere below come from the design
    // and the widget.
    QFont font = design.font(LunverisTextRole::largeBody, context ? context->font() : QFont());
    font.setFamilies(fontFamiliesFor(languageCode));
    // The font needs whole pixels of at least 1. For example, 17.5 rounds to 18, and 0.4 rounds to
    // 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    // The unrounded fontSize is kept, so lineSpacing uses it: with 17.5 and 1.6, lines are 28 px
    // apart while the glyphs are drawn at 18 px.
    return LunverisReadingTextStyle{font, colour, fontSize, lineHeight};
}

} // namespace lunveris
