#pragma once

#include "design/lunveris_metrics.h"

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lunveris {

/// The chapter reader's search bar: the search field, then a row at the end with "reader.previous",
/// "reader.next", the counter ("active / count") and "reader.cancel", on the raised surface.
///
/// From 600 of its own width field and row stand side by side (gap 12), the field taking the free
/// width; narrower, the field stands above the row (gap 8). It only shows and reports: the reader
/// page runs the search and steps through the matches.
///
/// Element keys: "reading-search-panel", "reading-search-field", "reading-search-previous",
/// "reading-search-next", "reading-search-counter", "reading-search-cancel".
class ReadingSearchBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideBySideWidth = LunverisMetrics::compactBreakpoint;

    /// The texts come from context's translations.
    explicit ReadingSearchBar(const QWidget *context, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QPushButton *previousButton() const { return _previous; }
    QPushButton *nextButton() const { return _next; }
    QPushButton *cancelButton() const { return _cancel; }
    QLabel *counter() const { return _counter; }
    bool isSideBySide() const { return _sideBySide; }

    /// The counter's text ("active / count").
    void setCounter(const QString &text);

signals:
    /// The field's text changed (typed or set).
    void textChanged(const QString &text);
    /// Enter in the field, or "reader.next": one match on (+1); "reader.previous": one back (-1).
    void stepRequested(int delta);
    void cancelRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(bool sideBySide);

    QBoxLayout *_layout = nullptr;
    QHBoxLayout *_row = nullptr;
    QLineEdit *_field = nullptr;
    QPushButton *_previous = nullptr;
    QPushButton *_next = nullptr;
    QLabel *_counter = nullptr;
    QPushButton *_cancel = nullptr;
    bool _sideBySide = true;
};

} // namespace lunveris
