/*
 * Tests Banner: its message is a word-wrapped plain-text label, action buttons take an object name
 * and a label, and the icon label shows only for a non-null icon. A banner marked as a live region
 * announces its text through the window's live region when shown, and again on each later change
 * while shown.
 */
#include "ui/banner.h"

#include "ui/plain_text_label.h"
#include "ui/widget_test_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>

namespace lunveris {
namespace {

QString announcedIn(QWidget &window)
{
    auto *region = window.findChild<PlainTextLabel *>(QStringLiteral("lunveris-live-region"));
    // Returns an empty string when no live region exists yet, so "never announced" and "announced
    // nothing" read the same.
    return region != nullptr ? region->text() : QString();
}

TEST(BannerTest, ShowsItsMessageAsPlainText)
{
    Banner banner(QStringLiteral("<b>Update</b> available"));
    auto *message = banner.findChild<PlainTextLabel *>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner.text(), QStringLiteral("<b>Update</b> available"));
    EXPECT_TRUE(message->wordWrap());
}

TEST(BannerTest, ActionsAreButtonsWithTheirKeysAndLabelsAsGiven)
{
    Banner banner(QStringLiteral("A new version is ready."));
    // The first argument becomes the button's object name, as the lookup below shows; the second
    // is its visible label, kept unchanged in the accessible name.
    QPushButton *later = banner.addActionButton(QStringLiteral("reader-later"), QStringLiteral("Later"));
    QPushButton *update =
        banner.addActionButton(QStringLiteral("reader-update"), QStringLiteral("Save & update"));
    QSignalSpy clicks(update, &QPushButton::clicked);

    EXPECT_EQ(banner.findChild<QPushButton *>(QStringLiteral("reader-later")), later);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(update)->text(QAccessible::Name),
              QStringLiteral("Save & update"));
    update->click();
    EXPECT_EQ(clicks.count(), 1);
}

TEST(BannerTest, TheIconShowsOnlyWhenThereIsOne)
{
    QWidget window;
    auto *banner = new Banner(QStringLiteral("Offline"), &window);
    // Showing the window first matters: isVisible is false for any widget whose ancestors are
    // hidden, so without it the checks below could not tell the icon states apart.
    window.show();
    auto *icon = banner->findChild<QLabel *>(QStringLiteral("lunveris-banner-icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    banner->setIcon(banner->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    EXPECT_TRUE(icon->isVisible());
    banner->setIcon(QIcon());
    EXPECT_FALSE(icon->isVisible());
}

TEST(BannerTest, ALiveRegionAnnouncesItsMessageWhenShownAndWhenItChanges)
{
    QWidget window;
    auto *banner = new Banner(QStringLiteral("An invalid publication was removed."), &window);
    banner->setLiveRegion(true);
    banner->hide();
    window.show();

    // The banner is hidden here, so the change is not announced; showing it then announces the
    // current text.
    banner->setText(QStringLiteral("Still hidden"));
    EXPECT_EQ(announcedIn(window), QString());

    banner->show();
    EXPECT_EQ(announcedIn(window), QStringLiteral("Still hidden"));
    banner->setText(QStringLiteral("Two invalid publications were removed."));
    EXPECT_EQ(announcedIn(window), QStringLiteral("Two invalid publications were removed."));
}

TEST(BannerTest, AnOrdinaryBannerStaysQuiet)
{
    QWidget window;
    auto *banner = new Banner(QStringLiteral("Offline"), &window);
    window.show();
    banner->setText(QStringLiteral("Still offline"));
    EXPECT_EQ(announcedIn(window), QString());
}

} // namespace
} // namespace lunveris
