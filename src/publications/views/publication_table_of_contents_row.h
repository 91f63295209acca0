#pragma once

#include "publications/publication_table_of_contents.h"

#include <QWidget>

class QSpacerItem;

namespace lunveris {

class PlainTextLabel;

/// One entry of a PublicationTableOfContentsView: the title, a dot leader and the page number, mirrored in
/// right-to-left layouts.
///
/// The leader is painted, not a child widget, so that assistive technology reads only the title and the
/// page number. It is shown only when the row is at least 360 wide.
class PublicationTableOfContentsRow : public QWidget {
    Q_OBJECT

public:
    /// Below this width the row has no leader.
    static constexpr int leaderMinimumRowWidth = 360;
    /// The width of the box the page number is aligned in.
    static constexpr int pageNumberWidth = 48;

    explicit PublicationTableOfContentsRow(const PublicationTableOfContentsEntry &entry,
                                           QWidget *parent = nullptr);

    /// Whether the row has room for its leader at its current width.
    bool showsLeader() const { return _leaderShown; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// Shows or hides the leader for the current width; measureAgain also after a change of font.
    void updateLeader(bool measureAgain = false);

    PlainTextLabel *_title = nullptr;
    PlainTextLabel *_pageNumber = nullptr;
    QSpacerItem *_leader = nullptr;
    bool _leaderShown = false;
};

} // namespace lunveris
