#pragma once

#include <QString>
#include <QWidget>

namespace lunveris {

/// A thin bar of the reading progress, gold on the surface colour, 2 high. Assistive technology hears
/// its label and the progress as a whole percentage ("33%"). Element key "reading-progress".
class LunverisReadingProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LunverisReadingProgressBar(QString label, QWidget *parent = nullptr);

    /// Clamped to 0..1; repaints only when the value changes.
    void setProgress(double progress);
    double progress() const { return _progress; }
    /// round(progress x 100) followed by "%", halves away from zero.
    static QString percentText(double progress);

    QSize sizeHint() const override { return {100, 2}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    double _progress = 0;
};

} // namespace lunveris
