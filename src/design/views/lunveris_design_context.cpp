/*
 * Ties the design theme to widgets. Applying a variant stamps the page with a dynamic property,
 * sets its palette and font, and fills its background. The other functions walk up the parent
 * chain to the nearest stamp and fall back to dark when none is found.
 */
#include "design/views/lunveris_design_context.h"

#include "design/lunveris_reader_design.h"
#include "platform/errors.h"

#include <QVariant>
#include <QWidget>

namespace lunveris {

namespace {

// The dynamic property that marks a widget as carrying a variant of the theme.
constexpr const char *visualModeProperty = "lunverisVisualMode";

} // namespace

void applyLunverisReaderDesign(QWidget *page, LunverisVisualMode mode)
{
    if (page == nullptr) {
        throw StateError(QStringLiteral("The design needs a widget to apply to."));
    }
    const LunverisReaderDesign design = LunverisReaderDesign::theme(mode);
    // Stored as an int; lunverisVisualModeOf reads it back by comparing it with light's value.
    page->setProperty(visualModeProperty, static_cast<int>(design.mode()));
    page->setPalette(design.palette());
    // The body style's size and weight go over the page's current font, so the page keeps its font
    // family.
    page->setFont(design.font(LunverisTextRole::mediumBody, page->font()));
    // Without this, the palette's window colour is not painted behind the page.
    page->setAutoFillBackground(true);
}

void styleLunverisControl(QWidget *control)
{
    if (control == nullptr) {
        throw StateError(QStringLiteral("The design needs a widget to apply to."));
    }
    // With no stamped ancestor, the control gets the dark sheet.
    const LunverisVisualMode mode = lunverisVisualModeOf(control).value_or(LunverisVisualMode::dark);
    control->setStyleSheet(LunverisReaderDesign::theme(mode).styleSheet());
}

std::optional<LunverisVisualMode> lunverisVisualModeOf(const QWidget *widget)
{
    // The first widget carrying the property wins, so an inner page that applies its own variant
    // overrides an outer one.
    for (const QWidget *current = widget; current != nullptr; current = current->parentWidget()) {
        const QVariant mode = current->property(visualModeProperty);
        if (mode.isValid()) {
            // Any stored value other than light's reads as dark.
            return mode.toInt() == static_cast<int>(LunverisVisualMode::light) ? LunverisVisualMode::light
                                                                               : LunverisVisualMode::dark;
        }
    }
    return std::nullopt;
}

const LunverisSemanticColors &lunverisColors(const QWidget *widget)
{
    return lunverisVisualModeOf(widget) == LunverisVisualMode::light ? LunverisSemanticColors::light()
                                                                     : LunverisSemanticColors::dark();
}

} // namespace lunveris
