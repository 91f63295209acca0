#pragma once

#include <QColor>

#include <optional>

namespace lunveris {

/// colour with its alpha set to opacity (0 to 1), for tints and veils over the palette's colours.
QColor withOpacity(QColor colour, qreal opacity);

/// The design's semantic palette: the 14 colours views use instead of raw colours, in a dark and a
/// light variant. The navigation colours are the same in both, so the navigation stays dark.
struct LunverisSemanticColors {
    QColor navigationBackground;
    QColor navigationForeground;
    QColor background;
    QColor surface;
    QColor raisedSurface;
    QColor textPrimary;
    QColor textMuted;
    QColor accent;
    QColor onAccent;
    QColor gold;
    QColor onGold;
    QColor success;
    QColor onSuccess;
    QColor outline;

    static const LunverisSemanticColors &dark();
    static const LunverisSemanticColors &light();

    /// Every colour interpolated linearly towards other's at t (0 gives this palette, 1 other's), each
    /// channel rounded and kept within 0..255; this palette itself when there is no other.
    LunverisSemanticColors lerp(const std::optional<LunverisSemanticColors> &other, double t) const;

    friend bool operator==(const LunverisSemanticColors &, const LunverisSemanticColors &) = default;
};

} // namespace lunveris
