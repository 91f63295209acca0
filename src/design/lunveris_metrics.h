#pragma once

namespace lunveris {

/// The design's one set of sizes, beside its colours and type: spacing steps, radii, the control
/// height, the opacities of tints and veils, the width breakpoints and the few fixed widths. Views take
/// these instead of numbers of their own, so that one change of the design reaches every screen.
struct LunverisMetrics {
    // Spacing steps, in pixels.
    static constexpr int spaceExtraSmall = 4;
    static constexpr int spaceSmall = 8;
    static constexpr int spaceMedium = 12;
    static constexpr int spaceLarge = 16;
    static constexpr int spaceExtraLarge = 24;
    static constexpr int spaceHuge = 32;

    /// The padding of pages, cards and dialogs; compact windows take the medium step.
    static constexpr int pagePadding = spaceExtraLarge;
    static constexpr int compactPagePadding = spaceMedium;

    // Corner radii.
    /// Buttons, fields, menu rows, focus rings.
    static constexpr int controlRadius = 8;
    /// Cards, panels and sheets.
    static constexpr int cardRadius = 18;
    /// Dialogs and the popups that hold a whole panel (settings, interface language).
    static constexpr int popupRadius = 12;

    // Elevations: how far a surface stands above what lies below it, drawn as the depth of its shadow.
    /// Cards and anchored menus.
    static constexpr int menuElevation = 4;
    /// The popups that hold a whole panel.
    static constexpr int popupElevation = 12;

    /// The height of every button, menu row and other pressable control.
    static constexpr int controlHeight = 44;

    // Opacities of a colour laid over a surface.
    /// A hovered control's tint, and a selected row's.
    static constexpr double hoverOpacity = 0.12;
    /// A pressed control's tint.
    static constexpr double pressedOpacity = 0.16;
    /// The text and icons of a disabled control.
    static constexpr double disabledOpacity = 0.38;
    /// The fill of a disabled control.
    static constexpr double disabledFillOpacity = 0.12;
    /// The shadow of cards and popups.
    static constexpr double shadowOpacity = 0.16;
    /// The deeper shadow of the interface-language menu.
    static constexpr double deepShadowOpacity = 0.48;

    // Width breakpoints: a layout changes from the given width upwards.
    /// Below it a window is compact: the reader's narrow padding, the language sheet instead of the
    /// menu, the library's narrow padding, the context bar's two rows.
    static constexpr int compactBreakpoint = 600;
    /// The work card's cover beside its text.
    static constexpr int mediumBreakpoint = 640;
    /// The compact header's labels, two recent columns.
    static constexpr int labelsBreakpoint = 720;
    /// The merge page's cards side by side.
    static constexpr int sideBySideBreakpoint = 760;
    /// The navigation rail, the work card's large cover, the context bar's full row.
    static constexpr int expandedBreakpoint = 960;
    /// The reader's table of contents as a side panel.
    static constexpr int sidePanelBreakpoint = 1100;

    /// The width of the reader's table of contents as a side panel.
    static constexpr int sidePanelWidth = 320;
    /// The widest body of a page of choices (the merge and split recovery pages).
    static constexpr int wideBodyWidth = 1100;
    /// The widest body of a page of text alone (the read-only recovery page).
    static constexpr int narrowBodyWidth = 720;
    /// The width a text column lays itself out at before it has one.
    static constexpr int unsizedLayoutWidth = 600;
};

} // namespace lunveris
