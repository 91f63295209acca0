#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace lunveris {

class IconTextButton;

/// The reading shell's bottom bar: the previous action, the position label and the next action, the
/// actions sharing the width the label leaves. A missing action disables its button. The chevrons
/// point to the start and end sides of the interface's direction. Element keys:
/// "reading-chapter-navigation", "reading-previous-chapter", "reading-current-position",
/// "reading-next-chapter".
class LunverisChapterNavigation : public QWidget {
    Q_OBJECT
public:
    LunverisChapterNavigation(QString previousLabel, QString nextLabel, QString positionLabel,
                              std::function<void()> onPrevious, std::function<void()> onNext,
                              QWidget *parent = nullptr);

    IconTextButton *previousAction() const { return _previous; }
    IconTextButton *nextAction() const { return _next; }
    QLabel *positionLabel() const { return _position; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcons();

    IconTextButton *_previous;
    QLabel *_position;
    IconTextButton *_next;
};

} // namespace lunveris
