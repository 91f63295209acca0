#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lunveris {

class PlainTextLabel;

/// A full-width notice: an optional leading icon, a plain-text message that wraps, and action
/// buttons at the end.
///
/// The band is filled with the palette colour of its background role (QPalette::AlternateBase unless
/// changed with setBackgroundRole). A banner marked as a live region announces its message to
/// assistive technology whenever it is shown or its message changes while shown.
class Banner : public QWidget {
    Q_OBJECT

public:
    explicit Banner(QWidget *parent = nullptr);
    explicit Banner(const QString &text, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    /// The leading icon; a null icon hides it.
    void setIcon(const QIcon &icon);

    /// Appends an action button labelled text as given; key is its element key (object name).
    QPushButton *addActionButton(const QString &key, const QString &text);

    bool isLiveRegion() const { return _liveRegion; }
    void setLiveRegion(bool liveRegion);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *_icon = nullptr;
    PlainTextLabel *_message = nullptr;
    QHBoxLayout *_layout = nullptr;
    bool _liveRegion = false;
};

} // namespace lunveris
