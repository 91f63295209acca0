#pragma once

#include <QAbstractButton>

namespace lunveris {

/// A flat text button with a leading icon, or an icon button when it shows no label.
///
/// The label is cut with an ellipsis beyond its maximum width; without a shown label the button is a
/// square and its label is its tooltip. Assistive technology always hears the full label. It is drawn
/// in the palette's Highlight colour: a faint tint under the pointer, a stronger one while pressed and
/// a ring of 2 while focused, with corners rounded by 8; disabled at 38 % opacity.
class IconTextButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit IconTextButton(QWidget *parent = nullptr);

    /// The full label (text() is the same).
    QString label() const { return text(); }
    void setLabel(const QString &label);

    /// Whether the label is drawn beside the icon; otherwise it is the tooltip.
    bool showsLabel() const { return _showLabel; }
    void setShowLabel(bool show);

    /// The widest the drawn label may be; 0 for no limit.
    int maximumLabelWidth() const { return _maximumLabelWidth; }
    void setMaximumLabelWidth(int width);

    /// The label as drawn at the current size, elided where needed; empty without a shown label.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshToolTip();
    int labelRoom() const;

    bool _showLabel = true;
    int _maximumLabelWidth = 0;
    bool _ownToolTip = false;
};

} // namespace lunveris
