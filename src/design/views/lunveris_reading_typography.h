#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

class QWidget;

namespace lunveris {

/// The text style of a chapter: font (families with their fallbacks, size, weight), colour and the
/// line height as a multiple of the font size.
struct LunverisReadingTextStyle {
    QFont font;
    QColor colour;
    double fontSize = 18;
    double lineHeight = 1.6;

    /// The distance between two baselines in pixels.
    double lineSpacing() const { return fontSize * lineHeight; }
};

/// The reading typography: fonts chosen by the reading language.
class LunverisReadingTypography {
public:
    /// Three font families, the first preferred, for a language code ("_" counts as "-", any case).
    static QStringList fontFamiliesFor(QStringView languageCode);
    /// The large body style of the design around context with colour, the families of languageCode,
    /// fontSize pixels, lineHeight, regular weight and no letter spacing.
    static LunverisReadingTextStyle style(const QColor &colour, const QWidget *context,
                                          QStringView languageCode, double fontSize, double lineHeight);
};

} // namespace lunveris
