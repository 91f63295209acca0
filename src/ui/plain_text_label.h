#pragma once

#include <QLabel>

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
};

} // namespace lunveris
