#pragma once

#include "design/lunveris_semantic_colors.h"
#include "design/lunveris_visual_mode.h"

#include <optional>

class QWidget;

namespace lunveris {

/// Applies the reader's design theme (LunverisReaderDesign) to a page and everything inside it: its
/// palette, its body font and a filled background, and marks the page as the carrier of that variant
/// for lunverisColors and styleLunverisControl. Pages that show the design apply it to themselves; the
/// application as a whole sets no theme.
void applyLunverisReaderDesign(QWidget *page, LunverisVisualMode mode = LunverisVisualMode::dark);

/// Gives one control the design's style sheet in the variant around it (dark where there is none):
/// buttons by their "lunverisButton" property, labels by "lunverisTextStyle", line edits, progress
/// bars and line frames by their type. Only controls without child widgets of their own take it: in
/// Qt a style sheet hands every descendant of its widget the application's palette instead of the
/// page's, which is also why a page never carries the sheet itself.
void styleLunverisControl(QWidget *control);

/// The variant applied to widget or its nearest ancestor that carries one, or nothing.
std::optional<LunverisVisualMode> lunverisVisualModeOf(const QWidget *widget);

/// The semantic colours of the theme around widget, else the dark palette. An overlay's content lies
/// outside the page that opened it, so a dialog or sheet reads the dark palette unless its opener
/// applies its own variant to it.
const LunverisSemanticColors &lunverisColors(const QWidget *widget);

} // namespace lunveris
