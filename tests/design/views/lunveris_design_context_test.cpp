/*
 * Checks the helpers that put the reader design onto a widget tree. applyLunverisReaderDesign
 * marks a page with a visual mode, fills its background and gives it the design's palette and
 * styling. lunverisVisualModeOf and lunverisColors read the mode from a widget's nearest marked
 * ancestor, falling back to dark. styleLunverisControl restyles a button or label by its
 * lunverisButton or lunverisTextStyle property. Most tests apply the design to the page first,
 * style the controls next, and then grab widgets as images to check the painted pixels.
 */
#include "design/views/lunveris_design_context.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "ui/overlay_host.h"
#include "ui/widget_test_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

TEST(LunverisDesignContextTest, WithoutAThemeTheColoursAreDark)
{
    QWidget page;
    QWidget child(&page);
    // A widget with no marked ancestor has no mode, and both it and a null pointer read the dark
    // set.
    EXPECT_EQ(lunverisVisualModeOf(&child), std::nullopt);
    EXPECT_EQ(lunverisColors(&child), LunverisSemanticColors::dark());
    EXPECT_EQ(lunverisColors(nullptr), LunverisSemanticColors::dark());
}

TEST(LunverisDesignContextTest, DescendantsOfAThemedPageReadItsVariant)
{
    QWidget window;
    auto *page = new QWidget(&window);
    auto *inner = new QWidget(page);
    applyLunverisReaderDesign(page, LunverisVisualMode::light);
    EXPECT_EQ(lunverisVisualModeOf(inner), LunverisVisualMode::light);
    EXPECT_EQ(lunverisColors(inner), LunverisSemanticColors::light());
    // The mode never travels upward: the window holding the light page still reads dark.
    EXPECT_EQ(lunverisColors(&window), LunverisSemanticColors::dark());

    // The nearest variant wins.
    applyLunverisReaderDesign(inner, LunverisVisualMode::dark);
    EXPECT_EQ(lunverisColors(new QWidget(inner)), LunverisSemanticColors::dark());
}

TEST(LunverisDesignContextTest, ADialogOverAPageWithoutAThemeReadsTheDarkPalette)
{
    QWidget window;
    auto *page = new QWidget(&window);
    applyLunverisReaderDesign(page, LunverisVisualMode::light);
    auto *host = new OverlayHost(&window);
    test::showActiveWindow(window);

    auto content = std::make_unique<QWidget>();
    QWidget *dialog = content.get();
    auto result = host->showDialog(std::move(content));
    // The overlay host parents the dialog on the window, not under the light page, so the dialog
    // finds no marked ancestor and reads dark.
    EXPECT_EQ(lunverisColors(dialog), LunverisSemanticColors::dark());
    host->closeAll();
}

TEST(LunverisDesignContextTest, FillsThePageWithItsBackground)
{
    QWidget page;
    applyLunverisReaderDesign(&page, LunverisVisualMode::light);
    // At 40 × 40 the centre pixel (20, 20) lies well inside the page, so it shows only the filled
    // background.
    page.resize(40, 40);
    const QImage image = page.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(20, 20)), LunverisSemanticColors::light().background);
    EXPECT_TRUE(page.autoFillBackground());
}

// Polishing first lets the style sheet shape the size hint, and resizing to that hint makes the
// grab the size the widget asks for.
QImage grabbed(QWidget &widget)
{
    widget.ensurePolished();
    widget.resize(widget.sizeHint());
    return widget.grab().toImage();
}

TEST(LunverisDesignContextTest, StylesButtonsByTheirProperty)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *filled = new QPushButton(QStringLiteral("Filled"));
    filled->setProperty("lunverisButton", QStringLiteral("filled"));
    auto *outlined = new QPushButton(QStringLiteral("Outlined"));
    outlined->setProperty("lunverisButton", QStringLiteral("outlined"));
    auto *text = new QPushButton(QStringLiteral("Text"));
    text->setProperty("lunverisButton", QStringLiteral("text"));
    for (QPushButton *button : {filled, outlined, text}) {
        layout->addWidget(button);
    }
    // The design goes on the page before each control is styled, the order used throughout these
    // tests.
    applyLunverisReaderDesign(&page);
    for (QPushButton *button : {filled, outlined, text}) {
        styleLunverisControl(button);
    }

    const QImage filledImage = grabbed(*filled);
    // At x = 3 on the middle row the pixel is clear of the rounded corners, which only cut into
    // the top and bottom 8 px, so it shows the accent fill.
    EXPECT_EQ(QColor(filledImage.pixel(3, filledImage.height() / 2)), LunverisSemanticColors::dark().accent);
    // Outlined and text buttons are at least a control high.
    EXPECT_GE(outlined->sizeHint().height(), LunverisMetrics::controlHeight);
    EXPECT_GE(text->sizeHint().height(), LunverisMetrics::controlHeight);
    const QImage outlinedImage = grabbed(*outlined);
    // The middle pixel of the top row lies on the outlined button's border, drawn in the outline
    // colour.
    EXPECT_EQ(QColor(outlinedImage.pixel(outlinedImage.width() / 2, 0)),
              LunverisSemanticColors::dark().outline);
}

// Each variant's page and filled button show that variant's own background and accent.
TEST(LunverisDesignContextTest, APageShowsTheColoursOfItsVariant)
{
    struct Row {
        LunverisVisualMode mode;
        QColor background;
        QColor accent;
    };
    // The expected colours are literals, so this test also pins each set's actual background and
    // accent values.
    for (const Row &row : {Row{LunverisVisualMode::dark, QColor(0x0D1726), QColor(0x5794F7)},
                           Row{LunverisVisualMode::light, QColor(0xF7F1E5), QColor(0x2869C7)}}) {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *filled = new QPushButton(QStringLiteral("Filled"));
        filled->setProperty("lunverisButton", QStringLiteral("filled"));
        layout->addWidget(filled);
        // The stretch holds the button at the top, so (100, 190) in the 200 × 200 page is bare
        // page background.
        layout->addStretch();
        applyLunverisReaderDesign(&page, row.mode);
        styleLunverisControl(filled);
        test::showActiveWindow(page, QSize(200, 200));
        const QImage pageImage = page.grab().toImage();
        EXPECT_EQ(QColor(pageImage.pixel(100, 190)), row.background);
        const QImage buttonImage = filled->grab().toImage();
        EXPECT_EQ(QColor(buttonImage.pixel(3, buttonImage.height() / 2)), row.accent);
    }
}

// Each parameter is a lunverisButton value, so both tests below run once per kind.
class LunverisButtonKindTest : public ::testing::TestWithParam<const char *> {};

// The blocking screen put a filled button of 37 beside an outlined one of 44.
TEST_P(LunverisButtonKindTest, EveryKindHasTheOneControlHeightFocusedOrNot)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *button = new QPushButton(QStringLiteral("Retry"));
    button->setProperty("lunverisButton", QString::fromLatin1(GetParam()));
    layout->addWidget(button);
    // A second button gives the page a focus target other than the button under test.
    layout->addWidget(new QPushButton(QStringLiteral("Other")));
    applyLunverisReaderDesign(&page);
    styleLunverisControl(button);
    test::showActiveWindow(page, QSize(200, 200));

    // The height must be exactly controlHeight, 44, both before and after tab focus, so focus can
    // never change a button's size.
    EXPECT_EQ(button->sizeHint().height(), LunverisMetrics::controlHeight);
    button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(button->sizeHint().height(), LunverisMetrics::controlHeight);
}

// A focused button drew the style's own focus frame inside its ring once the keyboard had moved the focus.
TEST_P(LunverisButtonKindTest, AButtonFocusedByTheKeyboardDrawsOnlyItsOwnRing)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *button = new QPushButton(QStringLiteral("Retry"));
    button->setProperty("lunverisButton", QString::fromLatin1(GetParam()));
    layout->addWidget(button);
    layout->addWidget(new QPushButton(QStringLiteral("Other")));
    applyLunverisReaderDesign(&page);
    styleLunverisControl(button);
    test::showActiveWindow(page, QSize(200, 200));
    // Focus comes without the tab reason, and the page's keyboard-focus-change flag is turned off
    // and then on; the style draws its own focus frame only while that flag is set, so equal grabs
    // mean the button paints only its own ring.
    button->setFocus(Qt::OtherFocusReason);
    page.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage focused = grabbed(*button);
    page.setAttribute(Qt::WA_KeyboardFocusChange, true);
    EXPECT_EQ(grabbed(*button), focused);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LunverisButtonKindTest, ::testing::Values("filled", "outlined", "text"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

TEST(LunverisDesignContextTest, StylesLabelsByTheirTextRole)
{
    QWidget page;
    auto *title = new QLabel(QStringLiteral("Title"), &page);
    title->setProperty("lunverisTextStyle", QStringLiteral("mediumTitle"));
    auto *muted = new QLabel(QStringLiteral("Muted"), &page);
    muted->setProperty("lunverisTextStyle", QStringLiteral("smallBody"));
    auto *label = new QLabel(QStringLiteral("Label"), &page);
    label->setProperty("lunverisTextStyle", QStringLiteral("largeLabel"));
    auto *body = new QLabel(QStringLiteral("Body"), &page);
    applyLunverisReaderDesign(&page);
    for (QLabel *styled : {title, muted, label}) {
        styleLunverisControl(styled);
    }
    for (QLabel *each : {title, muted, label, body}) {
        each->ensurePolished();
    }
    EXPECT_EQ(title->font().pixelSize(), 18);
    // mediumTitle's weight of 700 is QFont::Bold.
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(muted->font().pixelSize(), 14);
    EXPECT_EQ(muted->palette().color(QPalette::WindowText), LunverisSemanticColors::dark().textMuted);
    // The label style has no colour of its own: the text stays textPrimary.
    EXPECT_EQ(label->font().pixelSize(), 15);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), LunverisSemanticColors::dark().textPrimary);
    // The unstyled body label shows the page's defaults: 16 px and textPrimary from the design's
    // palette.
    EXPECT_EQ(body->font().pixelSize(), 16);
    EXPECT_EQ(body->palette().color(QPalette::WindowText), LunverisSemanticColors::dark().textPrimary);
}

// Guards against a style sheet cutting the page's children off from its palette: widgets that paint
// from palette roles (progress indicators, menu items, banners) must still see the design's colours,
// next to styled controls too.
TEST(LunverisDesignContextTest, WidgetsInsideAThemedPageKeepItsPalette)
{
    QWidget page;
    auto *inner = new QWidget(&page);
    auto *deeper = new QWidget(inner);
    auto *button = new QPushButton(QStringLiteral("Go"), inner);
    button->setProperty("lunverisButton", QStringLiteral("filled"));
    applyLunverisReaderDesign(&page, LunverisVisualMode::light);
    styleLunverisControl(button);
    // Showing the page and flushing events lets polishing and palette propagation reach the
    // grandchild before its palette and font are read.
    page.show();
    test::flushEvents();
    const LunverisSemanticColors &light = LunverisSemanticColors::light();
    EXPECT_EQ(deeper->palette().color(QPalette::Highlight), light.accent);
    EXPECT_EQ(deeper->palette().color(QPalette::Base), light.surface);
    EXPECT_EQ(deeper->palette().color(QPalette::Mid), light.outline);
    EXPECT_EQ(deeper->font().pixelSize(), 16);
}

TEST(LunverisDesignContextTest, AControlTakesTheVariantAroundIt)
{
    QWidget page;
    auto *button = new QPushButton(QStringLiteral("Go"), &page);
    button->setProperty("lunverisButton", QStringLiteral("filled"));
    applyLunverisReaderDesign(&page, LunverisVisualMode::light);
    styleLunverisControl(button);
    const QImage light = grabbed(*button);
    EXPECT_EQ(QColor(light.pixel(3, light.height() / 2)), LunverisSemanticColors::light().accent);

    // A button with no marked ancestor gets the dark set's accent.
    QPushButton bare(QStringLiteral("Go"));
    bare.setProperty("lunverisButton", QStringLiteral("filled"));
    styleLunverisControl(&bare);
    const QImage dark = grabbed(bare);
    EXPECT_EQ(QColor(dark.pixel(3, dark.height() / 2)), LunverisSemanticColors::dark().accent);
}

} // namespace
} // namespace lunveris
