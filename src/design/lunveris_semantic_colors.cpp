/*
 * Holds the design's two fixed semantic palettes and the blending between them. dark() and light()
 * each build their palette once, on the first call, in a function-local static and hand out a
 * reference to it. lerp mixes a palette channel by channel towards another, which lets a caller
 * fade from one variant to the other. withOpacity gives a colour a chosen alpha for tints.
 */
#include "design/lunveris_semantic_colors.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace lunveris {

QColor withOpacity(QColor colour, qreal opacity)
{
    // The alpha is replaced, not multiplied, so a colour that was already translucent ends up with
    // exactly opacity.
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

namespace {

// Blends in double and rounds to the nearest integer. The clamp matters when t lies outside 0..1:
// from 100 to 200 at t 0.25 gives 125, at t 1.5 gives 250, and at t 2 gives 300, kept to 255.
int lerpChannel(int from, int to, double t)
{
    const double value = from + (to - from) * t;
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

// Alpha is blended too, so mixing a translucent colour with an opaque one fades its opacity as
// well. The result is built from RGB channels whatever spec the inputs had.
QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

} // namespace

const LunverisSemanticColors &LunverisSemanticColors::dark()
{
    // Initialised once on the first call, and the returned reference stays valid for the rest of
    // the program. Designated initialisers must follow the struct's field order.
    static const LunverisSemanticColors colors{
        .navigationBackground = QColor(0x0D, 0x17, 0x26),
        .navigationForeground = QColor(0xF5, 0xF7, 0xFA),
        .background = QColor(0x0D, 0x17, 0x26),
        .surface = QColor(0x14, 0x21, 0x36),
        .raisedSurface = QColor(0x1B, 0x2A, 0x40),
        .textPrimary = QColor(0xF5, 0xF7, 0xFA),
        .textMuted = QColor(0xAA, 0xB5, 0xC4),
        .accent = QColor(0x57, 0x94, 0xF7),
        .onAccent = QColor(0x0D, 0x17, 0x26),
        .gold = QColor(0xD5, 0xA9, 0x4F),
        .onGold = QColor(0x0D, 0x17, 0x26),
        .success = QColor(0x5F, 0xA8, 0x75),
        .onSuccess = QColor(0x0D, 0x17, 0x26),
        .outline = QColor(0x60, 0x71, 0x8A),
    };
    return colors;
}

// Same pattern as dark(). A field left out of this list would stay a default, invalid QColor.
const LunverisSemanticColors &LunverisSemanticColors::light()
{
    static const LunverisSemanticColors colors{
        .navigationBackground = QColor(0x0D, 0x17, 0x26),
        .navigationForeground = QColor(0xF5, 0xF7, 0xFA),
        .background = QColor(0xF7, 0xF1, 0xE5),
        .surface = QColor(0xF7, 0xF1, 0xE5),
        .raisedSurface = QColor(0xFF, 0xF9, 0xEE),
        .textPrimary = QColor(0x20, 0x25, 0x2D),
        .textMuted = QColor(0x64, 0x6F, 0x7F),
        .accent = QColor(0x28, 0x69, 0xC7),
        .onAccent = QColor(0xFF, 0xF9, 0xEE),
        .gold = QColor(0xA9, 0x78, 0x27),
        .onGold = QColor(0x0D, 0x17, 0x26),
        .success = QColor(0x33, 0x77, 0x48),
        .onSuccess = QColor(0xF5, 0xF7, 0xFA),
        .outline = QColor(0x91, 0x86, 0x72),
    };
    return colors;
}

LunverisSemanticColors LunverisSemanticColors::lerp(const std::optional<LunverisSemanticColors> &other,
                                                    double t) const
{
    // Without another palette, t is ignored and an unchanged copy comes back.
    if (!other) {
        return *this;
    }
    // Each of the fourteen fields is blended on its own. A field added to the struct but not
    // listed here would come out as a default, invalid QColor.
    return LunverisSemanticColors{
        .navigationBackground = lerpColor(navigationBackground, other->navigationBackground, t),
        .navigationForeground = lerpColor(navigationForeground, other->navigationForeground, t),
        .background = lerpColor(background, other->background, t),
        .surface = lerpColor(surface, other->surface, t),
        .raisedSurface = lerpColor(raisedSurface, other->raisedSurface, t),
        .textPrimary = lerpColor(textPrimary, other->textPrimary, t),
        .textMuted = lerpColor(textMuted, other->textMuted, t),
        .accent = lerpColor(accent, other->accent, t),
        .onAccent = lerpColor(onAccent, other->onAccent, t),
        .gold = lerpColor(gold, other->gold, t),
        .onGold = lerpColor(onGold, other->onGold, t),
        .success = lerpColor(success, other->success, t),
        .onSuccess = lerpColor(onSuccess, other->onSuccess, t),
        .outline = lerpColor(outline, other->outline, t),
    };
}

} // namespace lunveris
