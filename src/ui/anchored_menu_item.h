#pragma once

#include <QAbstractButton>

#include <optional>

namespace lunveris {

/// One entry of an AnchoredMenu: an optional leading icon, its label with an optional second line
/// below it and, when selectable, a check mark at the end while selected. Its object name is its
/// element key.
///
/// Assistive technology sees a button named by its label that reports whether it is selected
/// (checkable and checked). Choosing an item never flips its selection: the menu reports the
/// choice, and whoever opened it decides what is selected next time.
class CircularProgressIndicator;

class AnchoredMenuItem : public QAbstractButton {
    Q_OBJECT

public:
    AnchoredMenuItem(const QString &key, const QString &text, QWidget *parent = nullptr);

    /// The element key, the item's object name, which the menu closes with.
    QString key() const { return objectName(); }

    /// A second line below the label, in the palette's placeholder colour and the supporting font; an
    /// empty text shows none. Assistive technology reads it as the item's description.
    QString supportingText() const { return _supportingText; }
    void setSupportingText(const QString &text);
    /// The second line's font; by default the item's font two pixels smaller.
    void setSupportingFont(const QFont &font);

    /// While busy, a small spinning progress circle stands in place of the icon.
    bool isBusy() const;
    void setBusy(bool busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override;

private:
    QRect iconBox() const;
    void placeSpinner();

    QFont supportingFont() const;

    CircularProgressIndicator *_spinner = nullptr;
    QString _supportingText;
    std::optional<QFont> _supportingFont;
};

} // namespace lunveris
