#pragma once

#include "design/lunveris_metrics.h"

#include <QAbstractButton>
#include <QString>

namespace lunveris {

/// One row of the reader's table-of-contents panel: a title with a line below or a page number at the end,
/// tinted when selected, hovered or focused, in the accent colour when it is the reader's place.
class TableOfContentsRow final : public QAbstractButton {
public:
    /// The width of the panel beside the text, which the rows ask for.
    static constexpr int sidePanelWidth = LunverisMetrics::sidePanelWidth;

    TableOfContentsRow(QString title, QString detail, bool detailBelow, bool selected, bool active,
                       QWidget *parent = nullptr);

    bool isSelectedRow() const { return _selected; }
    bool isActiveRow() const { return _active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _detail;
    bool _detailBelow;
    bool _selected;
    bool _active;
};

} // namespace lunveris
