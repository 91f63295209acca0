/*
 * Tests ButtonKeyActivation, which, once constructed, makes Return and keypad Enter click the
 * button that has the focus. A parameterised table runs one press-and-release per row over button
 * kinds, modifiers and enabled state. Separate tests check that auto-repeat adds no clicks, that a
 * button reached without the focus is ignored, that the button wins over a window shortcut on
 * Return, and that installing for the application twice leaves one instance.
 */
#include "ui/button_key_activation.h"

#include "ui/icon_text_button.h"
#include "ui/widget_test_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;

enum class ButtonKind { push, tool, iconText, checkBox, radio };

// Returns an unparented button; addWidget reparents it into the window, which then deletes it. The
// final nullptr is reached only for a value outside the enum.
QAbstractButton *buttonOfKind(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::push:
        return new QPushButton(u"Push"_s);
    case ButtonKind::tool:
        return new QToolButton;
    case ButtonKind::iconText:
        return new IconTextButton;
    case ButtonKind::checkBox:
        return new QCheckBox(u"Check"_s);
    case ButtonKind::radio:
        return new QRadioButton(u"Radio"_s);
    }
    return nullptr;
}

// One row: name becomes the generated test name, so it must stay a valid identifier; clicks is how
// many clicked signals one press and release should give.
struct ActivationKeyCase {
    const char *name;
    ButtonKind kind;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool enabled;
    int clicks;
};

class ButtonKeyActivationTest : public ::testing::TestWithParam<ActivationKeyCase> {};

TEST_P(ButtonKeyActivationTest, TheFocusedButtonIsClickedOncePerPress)
{
    const ActivationKeyCase &row = GetParam();
    // Constructed before the window, so it is destroyed after it and is in place for every key
    // event the test sends; nothing else refers to it.
    ButtonKeyActivation activation;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QAbstractButton *button = buttonOfKind(row.kind);
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(button);
    // A second stop, so that the focus has somewhere else to be.
    layout->addWidget(new QPushButton(u"Other"_s));
    test::showActiveWindow(window);
    button->setFocus(Qt::TabFocusReason);
    // The enabled state is applied only after the focus is set, so the ADisabledButton row
    // exercises a button that was given the focus first.
    button->setEnabled(row.enabled);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QTest::keyClick(button, row.key, row.modifiers);
    EXPECT_EQ(clicked.count(), row.clicks);
}

// Check box and radio rows expect Return to do nothing, leaving Space as their only key; Control
// or Shift held with Return or Enter gives no click; keypad Enter is sent with KeypadModifier, as
// a real keypad key would be.
INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonKeyActivationTest,
    ::testing::Values(
        ActivationKeyCase{"ReturnOnAPushButton", ButtonKind::push, Qt::Key_Return, Qt::NoModifier, true, 1},
        ActivationKeyCase{"EnterOnTheKeypad", ButtonKind::push, Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        ActivationKeyCase{"ReturnOnAToolButton", ButtonKind::tool, Qt::Key_Return, Qt::NoModifier, true, 1},
        ActivationKeyCase{"ReturnOnAnIconTextButton", ButtonKind::iconText, Qt::Key_Return, Qt::NoModifier,
                          true, 1},
        ActivationKeyCase{"SpaceAsBefore", ButtonKind::iconText, Qt::Key_Space, Qt::NoModifier, true, 1},
        ActivationKeyCase{"ControlReturn", ButtonKind::push, Qt::Key_Return, Qt::ControlModifier, true, 0},
        ActivationKeyCase{"ShiftEnter", ButtonKind::push, Qt::Key_Enter,
                          Qt::ShiftModifier | Qt::KeypadModifier, true, 0},
        ActivationKeyCase{"ADisabledButton", ButtonKind::push, Qt::Key_Return, Qt::NoModifier, false, 0},
        ActivationKeyCase{"ACheckBoxKeepsSpaceAlone", ButtonKind::checkBox, Qt::Key_Return, Qt::NoModifier,
                          true, 0},
        ActivationKeyCase{"ARadioButtonKeepsSpaceAlone", ButtonKind::radio, Qt::Key_Return, Qt::NoModifier,
                          true, 0}),
    [](const ::testing::TestParamInfo<ActivationKeyCase> &info) { return std::string(info.param.name); });

TEST(ButtonKeyActivationBehaviour, AHeldKeyClicksOnlyOnce)
{
    ButtonKeyActivation activation;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new QPushButton(u"Push"_s);
    layout->addWidget(button);
    test::showActiveWindow(window);
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QTest::keyPress(button, Qt::Key_Return);
    // The last argument marks the event as auto-repeat, as a held key produces; both repeats must
    // leave the count at the one click from the first press.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true);
    QApplication::sendEvent(button, &repeated);
    QApplication::sendEvent(button, &repeated);
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ButtonKeyActivationBehaviour, OnlyTheButtonWithTheFocusIsClicked)
{
    ButtonKeyActivation activation;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *focused = new QPushButton(u"Focused"_s);
    auto *other = new QPushButton(u"Other"_s);
    layout->addWidget(focused);
    layout->addWidget(other);
    test::showActiveWindow(window);
    focused->setFocus(Qt::TabFocusReason);
    QSignalSpy otherClicked(other, &QAbstractButton::clicked);

    // A key event that reaches a button without the focus (sent to it directly) is left alone.
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(otherClicked.count(), 0);
}

TEST(ButtonKeyActivationBehaviour, TheFocusedButtonTakesReturnBeforeAShortcutOfItsWindow)
{
    ButtonKeyActivation activation;
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new QPushButton(u"Push"_s);
    layout->addWidget(button);
    // A window shortcut on the same key is a rival for Return; the expected counts require the
    // focused button to take it and the shortcut never to fire.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Return), &window);
    QSignalSpy fired(shortcut, &QShortcut::activated);
    test::showActiveWindow(window);
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(fired.count(), 0);
}

TEST(ButtonKeyActivationBehaviour, TheApplicationGetsOneActivationThatEndsWithIt)
{
    // Calling it twice leaves one ButtonKeyActivation among the application's direct children, so
    // installation is idempotent and the application owns the instance.
    ButtonKeyActivation::installForApplication();
    ButtonKeyActivation::installForApplication();
    EXPECT_EQ(qApp->findChildren<ButtonKeyActivation *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new QPushButton(u"Push"_s);
    layout->addWidget(button);
    test::showActiveWindow(window);
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    // Later tests of this process start without it.
    qDeleteAll(qApp->findChildren<ButtonKeyActivation *>(QString(), Qt::FindDirectChildrenOnly));
}

} // namespace
} // namespace lunveris
