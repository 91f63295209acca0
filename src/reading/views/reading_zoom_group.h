#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace lunveris {

/// One button of the zoom group: a bold label in the palette's gold and, when the window is at least
/// 600 wide, a shortcut badge after it: a "CTRL" keycap, a bold "+" and a keycap of its key, always laid
/// out left to right. Its tooltip is the command's text followed by " (Ctrl+<key>)".
class ReadingZoomCommand : public QAbstractButton {
    Q_OBJECT

public:
    ReadingZoomCommand(const QString &label, const QString &key, const QString &toolTipText,
                       QWidget *parent = nullptr);

    const QString &shortcutKey() const { return _key; }
    /// The tip and accessible name: toolTipText followed by the shortcut.
    void setToolTipText(const QString &toolTipText);
    /// Whether the shortcut badge is drawn (the window is at least 600 wide).
    bool showsShortcutBadge() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int badgeWidth() const;

    QString _key;
};

/// The zoom group of the more sheet: "A−" (smaller), "A" (reset) and "A+" (larger) in a thin rounded
/// border. The commands run at once; the sheet stays open.
///
/// Element keys: "reading-zoom-group", "reading-zoom-decrease", "reading-zoom-reset",
/// "reading-zoom-increase".
class ReadingZoomGroup : public QWidget {
    Q_OBJECT

public:
    /// The texts come from context's translations.
    ReadingZoomGroup(const QWidget *context, std::function<void()> onDecrease, std::function<void()> onReset,
                     std::function<void()> onIncrease, QWidget *parent = nullptr);

    ReadingZoomCommand *decreaseButton() const { return _decrease; }
    ReadingZoomCommand *resetButton() const { return _reset; }
    ReadingZoomCommand *increaseButton() const { return _increase; }
    /// Takes the tips again from context's translations.
    void retranslate(const QObject *context);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReadingZoomCommand *_decrease = nullptr;
    ReadingZoomCommand *_reset = nullptr;
    ReadingZoomCommand *_increase = nullptr;
};

} // namespace lunveris
