/*
 * Builds the reader's light or dark design from one set of semantic colours: eight text styles
 * indexed by role, a Qt palette and one application style sheet. The constructor picks the
 * colours, fills every style and only then builds the sheet, which reads both. Buttons are styled
 * through the lunverisButton property ("filled", "outlined" or "text") and labels through
 * lunverisTextStyle, whose values are the role names textRoleName gives. All button kinds resolve
 * to the same outer height of controlHeight.
 */
#include "design/lunveris_reader_design.h"
#include "design/lunveris_metrics.h"

#include <cmath>

namespace lunveris {

namespace {

/// The height of every styled button, whatever its kind, and its content box inside a border of 2 and
/// a vertical padding of 8 (an outlined button's border of 1 takes a padding of 9).
constexpr int styledButtonHeight = LunverisMetrics::controlHeight;
// 44 − 2×2 border − 2×8 padding = 24. The outlined kind gives the same 24: 44 − 2×1 − 2×9.
constexpr int styledButtonContentHeight = styledButtonHeight - 2 * 2 - 2 * 8;

// The enum's underlying value is the position in the eight-entry style array, so a role valued 8
// or more would index past it.
constexpr std::size_t roleIndex(LunverisTextRole role)
{
    return static_cast<std::size_t>(role);
}

QString cssColor(const QColor &color)
{
    // HexRgb writes "#rrggbb" and drops any alpha; use the other overload for translucent colours.
    return color.name(QColor::HexRgb);
}

QString cssColor(const QColor &color, double opacity)
{
    // The alpha is written as an integer from 0 to 255: an opacity of 0.12 gives lround(30.6) =
    // 31, 0.16 gives 41 and 0.38 gives 97.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(static_cast<int>(std::lround(opacity * 255)));
}

QString fontDeclarations(const LunverisTextStyle &style)
{
    // The weight goes out as its plain number, such as 700.
    QString declarations =
        QStringLiteral("font-size: %1px; font-weight: %2;").arg(style.pixelSize).arg(style.weight);
    // A style without a colour adds no color declaration, so it keeps whatever colour the
    // surrounding rule sets.
    if (style.color) {
        declarations += QStringLiteral(" color: %1;").arg(cssColor(*style.color));
    }
    return declarations;
}

QString buildStyleSheet(const LunverisSemanticColors &c, const std::array<LunverisTextStyle, 8> &styles)
{
    // Every button kind uses the large label, which has no colour, so the button rule's own color
    // is the one that applies even though the label's declarations come after it.
    const QString label = fontDeclarations(styles[roleIndex(LunverisTextRole::largeLabel)]);
    QString sheet;

    // Buttons share one control height: every kind has the same vertical border and padding around a
    // content box of the same minimum height (QSS sizes are those of the content box), so they stay
    // equal when a font's line is taller than the minimum. A focused button shows a 2-unit ring of
    // unchanged size, and no native focus frame inside it.
    sheet += QStringLiteral("QPushButton[lunverisButton] { outline: none; }\n");
    // Each chained arg replaces the lowest-numbered marker still left, so the calls must follow
    // the numbering: %1/%2 colours, %3 content height, %4 label, %5 radius. %1 paints both fill
    // and border, so the 2px border is invisible until focus recolours it.
    sheet += QStringLiteral("QPushButton[lunverisButton=\"filled\"] { background-color: %1; color: %2;"
                            " border: 2px solid %1; border-radius: %5px; padding: 8px 22px; min-height: %3px;"
                            " %4 }\n")
                 .arg(cssColor(c.accent), cssColor(c.onAccent))
                 .arg(styledButtonContentHeight)
                 .arg(label)
                 .arg(LunverisMetrics::controlRadius);
    // Hover and press lighten or darken the accent by 8%. Focus changes only the border's colour,
    // so the size stays the same. Disabled buttons use textPrimary at 31 and 97 alpha for fill and
    // text.
    sheet +=
        QStringLiteral(
            "QPushButton[lunverisButton=\"filled\"]:hover { background-color: %1; border-color: %1; }\n"
            "QPushButton[lunverisButton=\"filled\"]:pressed { background-color: %2; border-color: %2; }\n"
            "QPushButton[lunverisButton=\"filled\"]:focus { border-color: %3; }\n"
            "QPushButton[lunverisButton=\"filled\"]:disabled { background-color: %4; border-color: %4;"
            " color: %5; }\n")
            .arg(cssColor(c.accent.lighter(108)), cssColor(c.accent.darker(108)), cssColor(c.textPrimary),
                 cssColor(c.textPrimary, LunverisMetrics::disabledFillOpacity),
                 cssColor(c.textPrimary, LunverisMetrics::disabledOpacity));
    // When focused, the outlined border grows from 1 to 2 and the padding shrinks by 1 on each
    // side (1+9 = 2+8, 1+16 = 2+15), so the button's outer size does not change.
    sheet += QStringLiteral(
                 "QPushButton[lunverisButton=\"outlined\"] { background-color: transparent; color: %1;"
                 " border: 1px solid %2; border-radius: %5px; padding: 9px 16px; min-height: %3px; %4 }\n"
                 "QPushButton[lunverisButton=\"outlined\"]:focus { border: 2px solid %1;"
                 " padding: 8px 15px; }\n")
                 .arg(cssColor(c.accent), cssColor(c.outline))
                 .arg(styledButtonContentHeight)
                 .arg(label)
                 .arg(LunverisMetrics::controlRadius);
    // A transparent 2px border is reserved so that focus only recolours it, keeping the text
    // button as tall as the other kinds.
    sheet += QStringLiteral(
                 "QPushButton[lunverisButton=\"text\"] { background-color: transparent; color: %1;"
                 " border: 2px solid transparent; border-radius: %4px; padding: 8px 10px; min-height: %2px;"
                 " %3 }\n"
                 "QPushButton[lunverisButton=\"text\"]:focus { border-color: %1; }\n")
                 .arg(cssColor(c.accent))
                 .arg(styledButtonContentHeight)
                 .arg(label)
                 .arg(LunverisMetrics::controlRadius);
    // Both unfilled kinds share the accent tint at alpha 31 on hover and 41 when pressed. When
    // disabled they only dim their text.
    sheet +=
        QStringLiteral(
            "QPushButton[lunverisButton=\"outlined\"]:hover, QPushButton[lunverisButton=\"text\"]:hover"
            " { background-color: %1; }\n"
            "QPushButton[lunverisButton=\"outlined\"]:pressed, QPushButton[lunverisButton=\"text\"]:pressed"
            " { background-color: %2; }\n"
            "QPushButton[lunverisButton=\"outlined\"]:disabled, QPushButton[lunverisButton=\"text\"]:disabled"
            " { color: %3; }\n")
            .arg(cssColor(c.accent, LunverisMetrics::hoverOpacity),
                 cssColor(c.accent, LunverisMetrics::pressedOpacity),
                 cssColor(c.textPrimary, LunverisMetrics::disabledOpacity));

    // Text fields: filled with surface, a 1-unit outline, a 2-unit accent line while focused.
    sheet += QStringLiteral("QLineEdit { background-color: %1; color: %2;"
                            " border: 1px solid %3; border-radius: %6px; padding: 9px 11px;"
                            " selection-background-color: %4; selection-color: %5; }\n"
                            "QLineEdit:focus { border: 2px solid %4;"
                            " padding: 8px 10px; }\n")
                 .arg(cssColor(c.surface), cssColor(c.textPrimary), cssColor(c.outline), cssColor(c.accent),
                      cssColor(c.onAccent), QString::number(LunverisMetrics::controlRadius));

    // Linear progress: accent on a surface track. Dividers: surface lines of 1.
    sheet +=
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 2px; color: %3; }\n"
                       "QProgressBar::chunk { background-color: %2; border-radius: 2px; }\n")
            .arg(cssColor(c.surface), cssColor(c.accent), cssColor(c.textPrimary));
    // Shape values 4 and 5 are QFrame::HLine and VLine; the rules make them 1-pixel
    // surface-coloured lines instead of sunken frames.
    sheet += QStringLiteral("QFrame[frameShape=\"4\"] { background-color: %1; border: none; min-height: 1px;"
                            " max-height: 1px; }\n"
                            "QFrame[frameShape=\"5\"] { background-color: %1; border: none; min-width: 1px;"
                            " max-width: 1px; }\n")
                 .arg(cssColor(c.surface));

    // A styled label no longer inherits its page's palette, so a style without a colour of its own
    // names textPrimary here.
    for (std::size_t index = 0; index < styles.size(); ++index) {
        // A copy, so the stored large label keeps no colour for font() and for the button rules
        // above.
        LunverisTextStyle style = styles[index];
        style.color = style.color.value_or(c.textPrimary);
        // Each role gets one selector, for example *[lunverisTextStyle="smallBody"], matching any
        // widget whose property holds that role name.
        sheet += QStringLiteral("*[lunverisTextStyle=\"%1\"] { %2 }\n")
                     .arg(LunverisReaderDesign::textRoleName(static_cast<LunverisTextRole>(index)),
                          fontDeclarations(style));
    }
    return sheet;
}

} // namespace

QFont LunverisTextStyle::font(const QFont &base) const
{
    // Starting from base keeps its family and other attributes; only pixel size and weight are
    // replaced, and the colour never enters the font.
    QFont result = base;
    result.setPixelSize(pixelSize);
    result.setWeight(static_cast<QFont::Weight>(weight));
    return result;
}

// Any mode other than dark takes the light colours.
LunverisReaderDesign::LunverisReaderDesign(LunverisVisualMode mode)
    : _mode(mode)
    , _colors(mode == LunverisVisualMode::dark ? LunverisSemanticColors::dark()
                                               : LunverisSemanticColors::light())
{
    const QColor &primary = _colors.textPrimary;
    // smallBody alone takes the muted colour; every other style except the large label names
    // textPrimary.
    _textStyles[roleIndex(LunverisTextRole::smallHeadline)] = {18, 1.2, 700, primary};
    _textStyles[roleIndex(LunverisTextRole::mediumHeadline)] = {24, 1.2, 700, primary};
    _textStyles[roleIndex(LunverisTextRole::largeTitle)] = {22, 1.3, 700, primary};
    _textStyles[roleIndex(LunverisTextRole::mediumTitle)] = {18, 1.35, 700, primary};
    _textStyles[roleIndex(LunverisTextRole::largeBody)] = {16, 1.55, 400, primary};
    _textStyles[roleIndex(LunverisTextRole::mediumBody)] = {16, 1.55, 400, primary};
    _textStyles[roleIndex(LunverisTextRole::smallBody)] = {14, 1.45, 400, _colors.textMuted};
    // The large label keeps the colour of the control it labels.
    _textStyles[roleIndex(LunverisTextRole::largeLabel)] = {15, 1.3, 600, std::nullopt};
    // Must come after all eight styles are set, because the sheet writes one rule per style.
    _styleSheet = buildStyleSheet(_colors, _textStyles);
}

// The stored mode is made dark or light too, whereas the constructor keeps whatever mode it is
// given.
LunverisReaderDesign LunverisReaderDesign::theme(LunverisVisualMode mode)
{
    return LunverisReaderDesign(mode == LunverisVisualMode::dark ? LunverisVisualMode::dark
                                                                 : LunverisVisualMode::light);
}

QPalette LunverisReaderDesign::palette() const
{
    const LunverisSemanticColors &c = _colors;
    QPalette palette;
    // Inactive matches Active, so an unfocused window looks the same. Disabled differs only in
    // muted text and an outline-coloured highlight.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor &text = disabled ? c.textMuted : c.textPrimary;
        palette.setColor(group, QPalette::Window, c.background);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, c.surface);
        palette.setColor(group, QPalette::AlternateBase, c.raisedSurface);
        palette.setColor(group, QPalette::ToolTipBase, c.raisedSurface);
        palette.setColor(group, QPalette::ToolTipText, c.textPrimary);
        palette.setColor(group, QPalette::PlaceholderText, c.textMuted);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, c.raisedSurface);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, c.onAccent);
        palette.setColor(group, QPalette::Light, c.raisedSurface);
        palette.setColor(group, QPalette::Midlight, c.raisedSurface);
        palette.setColor(group, QPalette::Mid, c.outline);
        // Dark and Shadow share the navigation background, the same colour shadowColor uses.
        palette.setColor(group, QPalette::Dark, c.navigationBackground);
        palette.setColor(group, QPalette::Shadow, c.navigationBackground);
        palette.setColor(group, QPalette::Highlight, disabled ? c.outline : c.accent);
        palette.setColor(group, QPalette::HighlightedText, c.onAccent);
        palette.setColor(group, QPalette::Link, c.accent);
        palette.setColor(group, QPalette::LinkVisited, c.accent);
    }
    return palette;
}

const LunverisTextStyle &LunverisReaderDesign::textStyle(LunverisTextRole role) const
{
    // The reference points into this design's array and is valid only as long as the design
    // exists.
    return _textStyles[roleIndex(role)];
}

QFont LunverisReaderDesign::font(LunverisTextRole role, const QFont &base) const
{
    return textStyle(role).font(base);
}

QStringView LunverisReaderDesign::textRoleName(LunverisTextRole role)
{
    // Every one of the eight roles has a case; the fallback after the switch covers a value
    // outside them, so a selector is still produced.
    switch (role) {
    case LunverisTextRole::smallHeadline:
        return u"smallHeadline";
    case LunverisTextRole::mediumHeadline:
        return u"mediumHeadline";
    case LunverisTextRole::largeTitle:
        return u"largeTitle";
    case LunverisTextRole::mediumTitle:
        return u"mediumTitle";
    case LunverisTextRole::largeBody:
        return u"largeBody";
    case LunverisTextRole::mediumBody:
        return u"mediumBody";
    case LunverisTextRole::smallBody:
        return u"smallBody";
    case LunverisTextRole::largeLabel:
        return u"largeLabel";
    }
    return u"mediumBody";
}

QColor LunverisReaderDesign::shadowColor(double opacity) const
{
    // Shadows use the navigation background at the given opacity, in either mode.
    return withOpacity(_colors.navigationBackground, opacity);
}

} // namespace lunveris
