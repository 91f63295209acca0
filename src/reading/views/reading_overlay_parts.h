#pragma once

#include "design/lunveris_reader_design.h"
#include "design/lunveris_semantic_colors.h"

#include <QString>

class QPushButton;
class QWidget;

namespace lunveris {

class PlainTextLabel;

/// A plain-text label of the reader's overlays in a text role of the theme around parent and a colour.
PlainTextLabel *readingOverlayLabel(const QString &text, LunverisTextRole role, const QColor &colour,
                                    QWidget *parent);

/// A button of the reader's overlays in a design style ("text", "outlined" or "filled"), keyed key.
QPushButton *readingOverlayButton(const QString &key, const QString &text, const QString &style,
                                  QWidget *parent);

/// Gives an overlay's content the variant of the page that opens it (an overlay lies outside the page)
/// and the surface colour its layer paints it with.
void carryReadingTheme(QWidget *content, const QWidget *opener, QColor LunverisSemanticColors::*surface);

} // namespace lunveris
