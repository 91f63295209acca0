#pragma once

#include "design/lunveris_semantic_colors.h"
#include "design/lunveris_visual_mode.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace lunveris {

/// The text styles of the design.
enum class LunverisTextRole {
    smallHeadline,
    mediumHeadline,
    largeTitle,
    mediumTitle,
    largeBody,
    mediumBody,
    smallBody,
    largeLabel,
};

/// One text style: size in pixels, line height as a multiple of the size, weight (100..900) and
/// colour; a style without a colour keeps the one around it.
struct LunverisTextStyle {
    int pixelSize = 16;
    double lineHeight = 1.0;
    int weight = 400;
    std::optional<QColor> color;

    /// base with this style's size and weight.
    QFont font(const QFont &base = QFont()) const;

    friend bool operator==(const LunverisTextStyle &, const LunverisTextStyle &) = default;
};

/// The reader's theme in one variant: its semantic palette, the Qt palette built from it, the text
/// styles and a style sheet for the controls the palette cannot describe.
///
/// Views never name raw colours: pages that carry the design apply a theme to themselves (see
/// applyLunverisReaderDesign) and read the semantic colours back through lunverisColors. The style
/// sheet is for single controls (styleLunverisControl): buttons by their "lunverisButton" property
/// ("filled", "outlined", "text"), labels by "lunverisTextStyle" (a role name such as "mediumTitle"),
/// line edits, progress bars and line frames by their type. Cards paint themselves from
/// raisedSurface, with corners of 18 and a shadow of shadowColor(0.16).
class LunverisReaderDesign {
public:
    /// The dark palette with a dark theme for dark, the light ones for light.
    static LunverisReaderDesign theme(LunverisVisualMode mode = LunverisVisualMode::dark);

    LunverisVisualMode mode() const { return _mode; }
    const LunverisSemanticColors &colors() const { return _colors; }

    /// Window background, texts textPrimary (textMuted when disabled and for placeholders), fields
    /// surface, raised parts raisedSurface, highlight and links accent, mid (outlines) outline.
    QPalette palette() const;

    const LunverisTextStyle &textStyle(LunverisTextRole role) const;

    /// The font of a text style over base.
    QFont font(LunverisTextRole role, const QFont &base = QFont()) const;

    /// The role's name as the style sheet knows it, "mediumTitle".
    static QStringView textRoleName(LunverisTextRole role);

    const QString &styleSheet() const { return _styleSheet; }

    /// The shadow of cards and popups: navigationBackground at the given opacity.
    QColor shadowColor(double opacity) const;

private:
    explicit LunverisReaderDesign(LunverisVisualMode mode);

    LunverisVisualMode _mode;
    LunverisSemanticColors _colors;
    std::array<LunverisTextStyle, 8> _textStyles;
    QString _styleSheet;
};

} // namespace lunveris
