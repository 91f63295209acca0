#pragma once

#include <QLabel>

#include <optional>

namespace lunveris {

/// A label for text from a package, the catalog or a server: always plain text, because QLabel's
/// automatic format would read a title such as "<b>" as markup.
class PlainTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainTextLabel(QWidget *parent = nullptr);
    explicit PlainTextLabel(const QString &text, QWidget *parent = nullptr);

    /// Whether the text can be selected and copied with the mouse and the keyboard (reader text); a
    /// selectable label takes keyboard focus.
    bool isSelectable() const;
    void setSelectable(bool selectable);

    /// Aligns the text to the start side of the layout, now and after any change of direction, with
    /// the given vertical alignment. A label otherwise aligns by its own first letters: a Latin title in
    /// an Arabic page would stand at the left while everything around it starts at the right.
    void alignToLayoutStart(Qt::Alignment vertical);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStartAlignment();

    std::optional<Qt::Alignment> _startAlignedVertically;
};

} // namespace lunveris
