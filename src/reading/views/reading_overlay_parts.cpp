/*
 * Builds the small widgets that the reader's overlays share: plain-text labels themed from their
 * parent's visual mode, buttons tagged with a design style, and a helper that gives overlay
 * content its opener's mode and a surface colour. When there is no parent or opener, or no mode
 * can be found for it, each of them falls back to the dark mode.
 */
#include "reading/views/reading_overlay_parts.h"

#include "design/views/lunveris_design_context.h"
#include "ui/plain_text_label.h"

#include <QPushButton>

namespace lunveris {

PlainTextLabel *readingOverlayLabel(const QString &text, LunverisTextRole role, const QColor &colour,
                                    QWidget *parent)
{
    auto *label = new PlainTextLabel(text, parent);
    const LunverisVisualMode mode = parent != nullptr
                                        ? lunverisVisualModeOf(parent).value_or(LunverisVisualMode::dark)
                                        : LunverisVisualMode::dark;
    // The role's font comes from that mode's theme, with the label's current font passed in as its
    // base.
    label->setFont(LunverisReaderDesign::theme(mode).font(role, label->font()));
    QPalette palette = label->palette();
    // The two-argument setColor sets the text colour in every colour group, so the colour holds
    // when the window is inactive or the label is disabled.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

QPushButton *readingOverlayButton(const QString &key, const QString &text, const QString &style,
                                  QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(key);
    // The style travels as a dynamic property on the button, and it is set before
    // styleLunverisControl runs on the button.
    button->setProperty("lunverisButton", style);
    // A button that is not auto-default is not pressed by Enter inside a dialog.
    button->setAutoDefault(false);
    styleLunverisControl(button);
    return button;
}

void carryReadingTheme(QWidget *content, const QWidget *opener, QColor LunverisSemanticColors::*surface)
{
    const LunverisVisualMode mode = opener != nullptr
                                        ? lunverisVisualModeOf(opener).value_or(LunverisVisualMode::dark)
                                        : LunverisVisualMode::dark;
    applyLunverisReaderDesign(content, mode);
    // surface is a pointer to a member, such as &LunverisSemanticColors::surface, and it is read
    // after the design is applied, so the colour belongs to the mode that was just set.
    const QColor colour = lunverisColors(content).*surface;
    QPalette palette = content->palette();
    // The colour is set in all three groups, so the surface does not change when the window loses
    // focus or the content is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colour);
    }
    content->setPalette(palette);
    // The overlay's layer paints the surface with its rounded corners.
    content->setAutoFillBackground(false);
}

} // namespace lunveris
