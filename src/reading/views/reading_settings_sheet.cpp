/*
 * A sheet of reading settings, shown over the window through an overlay host: three sliders for
 * font size, line height and reading width, and an appearance combo box, inside a vertical scroll
 * area. The sliders work in integer positions, sliderScale of them per unit. Each user change
 * passes onChange a copy of the stored settings with one field changed, and the sheet stores and
 * shows settings only when refresh is called. While refresh sets the controls, the _refreshing
 * flag mutes both change handlers, so showing settings never echoes back as a change. retranslate
 * sets the texts, first from context and later from the sheet itself through Retranslator.
 */
#include "reading/views/reading_settings_sheet.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "reading/views/reading_overlay_parts.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int settingsSheetPadding = LunverisMetrics::pagePadding;
constexpr int settingsSheetSpacing = LunverisMetrics::spaceSmall;

// lround avoids truncation: 1.15 * 100 can land just below 115 in binary, and a plain cast would
// give 114.
int sliderPosition(double value)
{
    return static_cast<int>(std::lround(value * ReadingSettingsSheet::sliderScale));
}

// Fixed-point text with the given number of decimals, for example 1.5 with 2 decimals gives
// "1.50".
QString shownValue(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

ReadingSettingsSheet::ReadingSettingsSheet(ReadingAppearanceSettings settings, ChangeAction onChange,
                                           const QWidget *context, QWidget *parent)
    : QWidget(parent), _settings(settings), _onChange(std::move(onChange))
{
    setObjectName(u"reading-settings-panel"_s);
    // The theme is carried over before the colours are read on the next line, so those colours
    // belong to the opener's mode.
    carryReadingTheme(this, context, &LunverisSemanticColors::surface);
    const LunverisSemanticColors &colours = lunverisColors(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content follows the viewport's width, so only vertical scrolling can occur.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes no focus itself, so Tab moves straight between the sliders and the
    // combo box.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Neither the viewport nor the content fills its background, so the surface painted by the
    // overlay's layer shows through.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(settingsSheetPadding, settingsSheetPadding, settingsSheetPadding,
                                settingsSheetPadding);
    _column->setSpacing(settingsSheetSpacing);
    // The heading starts empty and is filled by retranslate.
    _heading = readingOverlayLabel({}, LunverisTextRole::largeTitle, colours.textPrimary, this);
    _column->addWidget(_heading);

    // The sliders are created in this order, which is also their order from top to bottom in the
    // column.
    _fontSize = addSlider(u"reading-settings-font-size"_s, ReadingAppearanceSettings::minimumFontSize,
                          ReadingAppearanceSettings::maximumFontSize, &_fontSizeLabel, &_fontSizeValue);
    _lineHeight =
        addSlider(u"reading-settings-line-height"_s, ReadingAppearanceSettings::minimumLineHeight,
                  ReadingAppearanceSettings::maximumLineHeight, &_lineHeightLabel, &_lineHeightValue);
    _readingWidth =
        addSlider(u"reading-settings-reading-width"_s, ReadingAppearanceSettings::minimumColumnWidth,
                  ReadingAppearanceSettings::maximumColumnWidth, &_readingWidthLabel, &_readingWidthValue);

    _appearance = new QComboBox(this);
    _appearance->setObjectName(u"reading-settings-appearance"_s);
    for (const ReadingAppearance appearance :
         {ReadingAppearance::light, ReadingAppearance::dark, ReadingAppearance::system}) {
        // Each item stores the enum value as its data, and both the handler and refresh look items
        // up by that data. retranslate names the items by index 0, 1 and 2, so it relies on this
        // order of light, dark and system.
        _appearance->addItem(QString(), static_cast<int>(appearance));
    }
    _column->addSpacing(settingsSheetSpacing);
    _column->addWidget(_appearance, 0, Qt::AlignLeading);
    // The stretch keeps the controls at the top when the sheet is taller than its content.
    _column->addStretch(1);
    scroll->setWidget(content);

    connect(_appearance, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A change to no value is ignored.
        if (_refreshing || index < 0 || !_onChange) {
            return;
        }
        // The appearance is copyWith's first argument; the other fields keep their stored values.
        _onChange(_settings.copyWith(static_cast<ReadingAppearance>(_appearance->itemData(index).toInt())));
    });
    retranslate(context);
    // Refreshing with the stored settings places the sliders, value texts and combo selection
    // without calling onChange, because _refreshing is set during it.
    refresh(_settings);
    // Once shown, the texts follow the window's interface language.
    new Retranslator(this, [this] { retranslate(this); });
}

void ReadingSettingsSheet::retranslate(const QObject *context)
{
    _heading->setText(readerText(context, u"reader.reading_settings"));
    for (const auto &[label, slider, key] :
         {std::tuple{_fontSizeLabel, _fontSize, u"reader.font_size"},
          std::tuple{_lineHeightLabel, _lineHeight, u"reader.line_height"},
          std::tuple{_readingWidthLabel, _readingWidth, u"reader.reading_width"}}) {
        label->setText(readerText(context, key));
        // A slider's accessible name copies the translated text of its label.
        slider->setAccessibleName(label->text());
    }
    // The blocker holds the combo box's signals until retranslate returns.
    const QSignalBlocker blocker(_appearance);
    _appearance->setItemText(0, readerText(context, u"reader.light"));
    _appearance->setItemText(1, readerText(context, u"reader.dark"));
    _appearance->setItemText(2, readerText(context, u"reader.system"));
}

QSlider *ReadingSettingsSheet::addSlider(const QString &key, double minimum, double maximum,
                                         PlainTextLabel **titleLabel, PlainTextLabel **valueLabel)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *row = new QHBoxLayout;
    // The title and value labels start empty: retranslate fills the titles and refresh fills the
    // values.
    auto *title = readingOverlayLabel({}, LunverisTextRole::largeLabel, colours.textPrimary, this);
    *titleLabel = title;
    row->addWidget(title, 1);
    *valueLabel = readingOverlayLabel({}, LunverisTextRole::largeLabel, colours.textMuted, this);
    (*valueLabel)->setWordWrap(false);
    row->addWidget(*valueLabel);
    _column->addSpacing(settingsSheetSpacing);
    _column->addLayout(row);
    auto *slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(key);
    // The range is in hundredths of the setting, for example a setting range of 1 to 2.5 becomes
    // positions 100 to 250.
    slider->setRange(sliderPosition(minimum), sliderPosition(maximum));
    // An arrow key moves a tenth of a unit (10 positions), and Page Up or Page Down moves one
    // whole unit.
    slider->setSingleStep(sliderScale / 10);
    slider->setPageStep(sliderScale);
    // The title's buddy receives focus through the title's mnemonic.
    title->setBuddy(slider);
    _column->addWidget(slider);
    // The lambda captures the slider, so one handler can tell which setting moved.
    connect(slider, &QSlider::valueChanged, this, [this, slider](int value) { sliderMoved(slider, value); });
    return slider;
}

void ReadingSettingsSheet::sliderMoved(QSlider *slider, int value)
{
    if (_refreshing || !_onChange) {
        return;
    }
    // The position converts back to the setting, for example 1625 becomes 16.25. The clamp keeps
    // the result within the setting's bounds even where the rounded ends of the range overshoot
    // them.
    const double setting = static_cast<double>(value) / sliderScale;
    if (slider == _fontSize) {
        // copyWith is positional: the second argument is the column width, the third the font size
        // and the fourth the line height, and nullopt keeps a field as it is.
        _onChange(_settings.copyWith(std::nullopt, std::nullopt,
                                     std::clamp(setting, ReadingAppearanceSettings::minimumFontSize,
                                                ReadingAppearanceSettings::maximumFontSize)));
    } else if (slider == _lineHeight) {
        _onChange(_settings.copyWith(std::nullopt, std::nullopt, std::nullopt,
                                     std::clamp(setting, ReadingAppearanceSettings::minimumLineHeight,
                                                ReadingAppearanceSettings::maximumLineHeight)));
    } else if (slider == _readingWidth) {
        _onChange(_settings.copyWith(std::nullopt,
                                     std::clamp(setting, ReadingAppearanceSettings::minimumColumnWidth,
                                                ReadingAppearanceSettings::maximumColumnWidth)));
    }
}

PendingResult<bool> ReadingSettingsSheet::open(QWidget *opener, ReadingAppearanceSettings settings,
                                               ChangeAction onChange, ReadingSettingsSheet **shown)
{
    // A StateError is thrown before any sheet is built when there is no opener or when
    // OverlayHost::of finds no host for it.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(u"The reading settings need a window with an overlay host."_s);
    }
    // The sheet is built without a parent, and the unique_ptr hands it to the host through
    // showSheet.
    auto sheet = std::make_unique<ReadingSettingsSheet>(settings, std::move(onChange), opener);
    ReadingSettingsSheet *sheetShown = sheet.get();
    // The raw pointer is taken before the move, so the caller can later call refresh on the sheet.
    if (shown != nullptr) {
        *shown = sheetShown;
    }
    PendingResult<bool> result = host->showSheet<bool>(std::move(sheet), SheetOptions{.openedFrom = opener});
    // Focus goes to the font size slider once the host has been given the sheet.
    sheetShown->_fontSize->setFocus(Qt::PopupFocusReason);
    return result;
}

void ReadingSettingsSheet::refresh(const ReadingAppearanceSettings &settings)
{
    // The settings are stored first, so later changes copy from the page's settings rather than
    // from older ones.
    _settings = settings;
    _refreshing = true;
    // A slider keeps its place while it is dragged; only a setting it does not show moves it.
    for (const auto &[slider, value] :
         {std::pair{_fontSize, settings.fontSize}, std::pair{_lineHeight, settings.lineHeight},
          std::pair{_readingWidth, settings.columnWidth}}) {
        // Comparing positions also moves a slider that the page's settings put elsewhere, for
        // example when the page clamped the value.
        if (slider->value() != sliderPosition(value)) {
            slider->setValue(sliderPosition(value));
        }
    }
    // Each value has its own precision: a width of 640.4 with 0 decimals shows "640".
    _fontSizeValue->setText(shownValue(settings.fontSize, 1));
    _lineHeightValue->setText(shownValue(settings.lineHeight, 2));
    _readingWidthValue->setText(shownValue(settings.columnWidth, 0));
    // The item is found by its enum data. If none matches, index -1 clears the selection, and the
    // handler ignores that.
    _appearance->setCurrentIndex(_appearance->findData(static_cast<int>(settings.appearance)));
    _refreshing = false;
}

} // namespace lunveris
