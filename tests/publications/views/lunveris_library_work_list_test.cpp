/*
 * Tests that the library work list builds cards lazily as its scroll area brings them near the
 * view, and stacks them in one column with fixed spacing. It also checks that tab order follows
 * card order, including after a reorder, and that built cards are kept when the card list changes.
 * A fixture puts the list in a margined column inside a resizable scroll area, as the home holds
 * it, with 30 cards. Each card has a continue button and two selectable rows, so it has three tab
 * stops. Tests reach cards through builtCount and builtCard, or by key through card, which builds
 * the cards up to the one asked for.
 */
#include "publications/views/lunveris_library_work_list.h"

#include "publications/views/lunveris_library_work_card.h"
#include "ui/widget_test_window.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

// Enough cards that the 600-high window cannot build them all at first.
constexpr int cardCount = 30;

// Key "work-N" and title "Work N". Both rows have onSelect so both take tab focus, and "en" is the
// selected one.
PublicationLibraryWorkCard workCard(int index)
{
    PublicationLibraryWorkCard card;
    card.key = u"work-"_s + QString::number(index);
    card.content.title = u"Work "_s + QString::number(index);
    card.content.stateText = u"Installed on this device"_s;
    card.content.languagesLabel = u"Available languages"_s;
    card.content.continueLabel = u"Continue reading"_s;
    card.content.onContinue = [] {};
    for (const QString &code : {u"en"_s, u"de"_s}) {
        LunverisLibraryLanguageAction row;
        row.languageCode = code;
        row.label = code.toUpper();
        row.stateText = u"Installed on this device"_s;
        row.selected = code == u"en"_s;
        row.onSelect = [] {};
        card.content.languageRows.append(row);
    }
    return card;
}

QList<PublicationLibraryWorkCard> workCards(int count)
{
    QList<PublicationLibraryWorkCard> cards;
    for (int index = 0; index < count; ++index) {
        cards.append(workCard(index));
    }
    return cards;
}

/// The list in a scroll area of a window, as the home holds it.
class LunverisLibraryWorkListTest : public testing::Test {
protected:
    // The list is given the scroll area it watches, and receives its cards before the window is
    // shown, so the first layout already builds only the cards near the view.
    void SetUp() override
    {
        _window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        _scroll = new QScrollArea(_window.get());
        _scroll->setWidgetResizable(true);
        layout->addWidget(_scroll);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(24, 24, 24, 24);
        _list = new LunverisLibraryWorkList(content);
        _list->setScrollArea(_scroll);
        column->addWidget(_list);
        column->addStretch(1);
        _scroll->setWidget(content);
        _list->setCards(workCards(cardCount));
        test::showActiveWindow(*_window, QSize(900, 600));
        test::flushEvents();
    }

    /// The index of the card holding widget, or -1.
    int cardIndexOf(const QWidget *widget) const
    {
        // Only built cards are searched, so focus on the scroll area or elsewhere gives -1.
        for (qsizetype index = 0; index < _list->builtCount(); ++index) {
            if (_list->builtCard(index)->isAncestorOf(widget)) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }

    std::unique_ptr<QWidget> _window;
    QScrollArea *_scroll = nullptr;
    LunverisLibraryWorkList *_list = nullptr;
};

// Fewer than all cards are built at first. The first loop keeps scrolling until the bar stays at
// its end, since the maximum grows as built cards replace the estimated height. Five more passes
// follow, and then every card must be built, visible and stacked.
TEST_F(LunverisLibraryWorkListTest, BuildsTheCardsNearTheViewAndTheRestAsTheViewReachesThem)
{
    EXPECT_GT(_list->builtCount(), 0);
    EXPECT_LT(_list->builtCount(), cardCount);
    // Scrolling to the end (again while the estimated height gives way to real cards) builds them all.
    QScrollBar *bar = _scroll->verticalScrollBar();
    for (int step = 0; step < cardCount && bar->value() < bar->maximum() - 1; ++step) {
        bar->setValue(bar->maximum());
        test::flushEvents();
    }
    for (int step = 0; step < 5; ++step) {
        bar->setValue(bar->maximum());
        test::flushEvents();
    }
    ASSERT_EQ(_list->builtCount(), cardCount);
    int y = 0;
    for (qsizetype index = 0; index < cardCount; ++index) {
        LunverisLibraryWorkCard *card = _list->builtCard(index);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->content().title, u"Work "_s + QString::number(index));
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->geometry(), QRect(0, y, _list->width(), card->heightForWidth(_list->width())))
            << "card " << index;
        // The next card starts one past this card's bottom plus the spacing. The list height drops
        // the spacing after the last card.
        y = card->geometry().bottom() + 1 + LunverisLibraryWorkList::spacing;
    }
    EXPECT_EQ(_list->height(), y - LunverisLibraryWorkList::spacing);
    // The last card is in view at the end of the scroll range.
    const QRect last = _list->builtCard(cardCount - 1)->geometry();
    const QPoint bottom = _list->mapTo(_scroll->viewport(), last.bottomLeft());
    EXPECT_LE(bottom.y(), _scroll->viewport()->height());
    EXPECT_GE(bottom.y(), 0);
}

TEST_F(LunverisLibraryWorkListTest, TabGoesThroughTheCardsInTheirOrder)
{
    auto *first = _list->builtCard(0)->findChild<QAbstractButton *>(u"lunveris-work-continue"_s);
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    int card = 0;
    // Three stops a card: the continue button and the two rows.
    for (int press = 0; press < 3 * cardCount - 1; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const int now = cardIndexOf(QApplication::focusWidget());
        ASSERT_GE(now, card) << "press " << press;
        ASSERT_LE(now, card + 1) << "press " << press;
        card = now;
    }
    EXPECT_EQ(card, cardCount - 1);
    EXPECT_EQ(_list->builtCount(), cardCount);
}

// After a new order the cards kept their old places in the focus chain: Tab went to the second card
// shown, then the first, then the third.
TEST_F(LunverisLibraryWorkListTest, TabFollowsANewOrderOfTheBuiltCards)
{
    // The first three cards must be built, so the swap reorders built widgets rather than
    // estimated ones.
    ASSERT_GE(_list->builtCount(), 3);
    QList<PublicationLibraryWorkCard> cards = workCards(cardCount);
    cards.swapItemsAt(0, 1);
    _list->setCards(cards);
    test::flushEvents();
    ASSERT_EQ(_list->builtCard(0)->content().title, u"Work 1"_s);

    // From the stop before the list, three stops a card.
    _scroll->setFocus(Qt::TabFocusReason);
    QList<int> reached;
    // Nine presses from the scroll area pass the three stops of each of the first three cards.
    // Each stop is indexed by the card's place in the new order.
    for (int press = 0; press < 9; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(cardIndexOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(reached, (QList<int>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
}

// Prepending key "work-30" must build it at index 0 and keep the old first card widget at index 1,
// with at most one card built beyond the earlier count. Asking for the last key builds all 31
// cards, and an unknown key returns null.
TEST_F(LunverisLibraryWorkListTest, KeepsBuiltCardsAndBuildsOneAddedAboveThem)
{
    LunverisLibraryWorkCard *kept = _list->builtCard(0);
    const qsizetype built = _list->builtCount();
    QList<PublicationLibraryWorkCard> cards = workCards(cardCount);
    cards.prepend(workCard(cardCount));
    _list->setCards(cards);
    test::flushEvents();
    ASSERT_GE(_list->builtCount(), 2);
    EXPECT_EQ(_list->builtCard(0)->content().title, u"Work "_s + QString::number(cardCount));
    EXPECT_EQ(_list->builtCard(1), kept);
    EXPECT_LE(_list->builtCount(), built + 1);
    // A card asked for by key is built with the cards above it.
    LunverisLibraryWorkCard *last = _list->card(u"work-"_s + QString::number(cardCount - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(_list->builtCount(), cardCount + 1);
    EXPECT_EQ(_list->card(u"unknown"_s), nullptr);
}

} // namespace
} // namespace lunveris
