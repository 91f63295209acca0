#pragma once

#include "reading/reading_appearance_settings.h"
#include "ui/pending_result.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QSlider;
class QVBoxLayout;

namespace lunveris {

class PlainTextLabel;

/// The chapter reader's reading settings sheet: the heading "reader.reading_settings", continuous
/// sliders for the font size (12 to 32), the line height (1 to 2.5) and the reading width (420 to
/// 1000), each under its label with its value, and the appearance drop-down (light, dark, system).
///
/// Each change hands a copy of the settings with that one field changed to onChange; the page applies
/// it and calls refresh, so that the sheet shows the settings as they are. Element keys:
/// "reading-settings-panel", "reading-settings-font-size", "reading-settings-line-height",
/// "reading-settings-reading-width", "reading-settings-appearance".
class ReadingSettingsSheet : public QWidget {
    Q_OBJECT

public:
    using ChangeAction = std::function<void(const ReadingAppearanceSettings &)>;

    /// The texts come from context's translations, and from the window's once the sheet is shown: they
    /// follow a change of the interface language. The sheet carries context's variant.
    ReadingSettingsSheet(ReadingAppearanceSettings settings, ChangeAction onChange, const QWidget *context,
                         QWidget *parent = nullptr);

    /// Shows a new sheet over opener's window; it closes without a result. The sheet is returned in
    /// shown so that its opener can refresh it.
    static PendingResult<bool> open(QWidget *opener, ReadingAppearanceSettings settings,
                                    ChangeAction onChange, ReadingSettingsSheet **shown = nullptr);

    /// Shows settings (the page's after a change).
    void refresh(const ReadingAppearanceSettings &settings);
    const ReadingAppearanceSettings &settings() const { return _settings; }

    QSlider *fontSizeSlider() const { return _fontSize; }
    QSlider *lineHeightSlider() const { return _lineHeight; }
    QSlider *readingWidthSlider() const { return _readingWidth; }
    QComboBox *appearanceField() const { return _appearance; }

    /// A slider's steps per unit of its setting: the sliders are continuous to a hundredth.
    static constexpr int sliderScale = 100;

private:
    QSlider *addSlider(const QString &key, double minimum, double maximum, PlainTextLabel **titleLabel,
                       PlainTextLabel **valueLabel);
    void retranslate(const QObject *context);
    void sliderMoved(QSlider *slider, int value);

    ReadingAppearanceSettings _settings;
    ChangeAction _onChange;
    QVBoxLayout *_column = nullptr;
    PlainTextLabel *_heading = nullptr;
    PlainTextLabel *_fontSizeLabel = nullptr;
    PlainTextLabel *_lineHeightLabel = nullptr;
    PlainTextLabel *_readingWidthLabel = nullptr;
    QSlider *_fontSize = nullptr;
    QSlider *_lineHeight = nullptr;
    QSlider *_readingWidth = nullptr;
    PlainTextLabel *_fontSizeValue = nullptr;
    PlainTextLabel *_lineHeightValue = nullptr;
    PlainTextLabel *_readingWidthValue = nullptr;
    QComboBox *_appearance = nullptr;
    bool _refreshing = false;
};

} // namespace lunveris
