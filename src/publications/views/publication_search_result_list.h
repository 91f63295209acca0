#pragma once

#include "publications/publication_search_result.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QTextLayout>
#include <QWidget>

#include <optional>

class QPainter;
class QScrollArea;

namespace lunveris {

/// A search result's excerpt in three runs: the text before the match, the match in weight 700 on
/// yellow, and the text after it. The excerpt is plain text; the runs are format ranges over it.
///
/// Not a widget: its row lays it out and paints it. Shaping is most of an excerpt's cost, so the text is
/// shaped once per width it is laid out at and the shaped lines are kept for painting.
class PublicationSearchExcerpt {
public:
    PublicationSearchExcerpt(QString excerpt, qint64 matchStart, qint64 matchLength);

    const QString &text() const { return _text; }
    /// The three runs in order; the match's run is empty when the match lies outside the excerpt.
    const QList<QTextLayout::FormatRange> &runs() const { return _runs; }

    /// The excerpt's height at width in font, standing at the start side of direction.
    int heightForWidth(int width, const QFont &font, Qt::LayoutDirection direction) const;
    /// Draws the excerpt laid out at width with its top left corner at position.
    void draw(QPainter &painter, QPointF position, int width, const QFont &font,
              Qt::LayoutDirection direction) const;
    /// Forgets the shaped text and the heights, after a change of font or direction.
    void invalidate() const;

private:
    /// Lays the text out at width; returns its height.
    int layOut(int width, const QFont &font, Qt::LayoutDirection direction) const;

    QString _text;
    QList<QTextLayout::FormatRange> _runs;
    mutable QTextLayout _layout;
    mutable bool _prepared = false;
    mutable int _laidOutWidth = -1;
    mutable int _laidOutHeight = 0;
    /// The heights at the last few widths asked for: a layout pass asks at several widths, and each
    /// new width shapes the text again.
    mutable QList<std::pair<int, int>> _heights;
};

/// One search result: the chapter content's title over the excerpt, the whole row one button.
///
/// The row paints its title and excerpt itself, as a label and a text layout would, so that a row is one
/// widget with no layout of its own: a common word makes thousands of rows.
class PublicationSearchResultRow : public QAbstractButton {
    Q_OBJECT

public:
    /// titleFont is the font of the chapter title, which the list works out once for all its rows.
    PublicationSearchResultRow(const PublicationSearchResult &result, const QFont &titleFont,
                               QWidget *parent = nullptr);

    const PublicationSearchExcerpt *excerpt() const { return &_excerpt; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    /// The title's font: the list's title font over the row's own.
    QFont titleFont() const;
    /// The title's alignment, at the start side of the row's direction, wrapping at words.
    int titleAlignment() const;
    int titleHeight(int width) const;

    QFont _titleFont;
    PublicationSearchExcerpt _excerpt;
    mutable int _cachedWidth = -1;
    mutable int _cachedHeight = 0;
    mutable int _cachedTitleHeight = 0;
};

/// The search results one below the other, each at the list's width.
///
/// A common word finds thousands of places, so a row is built only when the scroll area's viewport
/// comes within one screen of it (the rows in view at once, those ahead right after), and always together
/// with every row above it: the rows above the view are real, and only the part below the last built row is
/// an estimate (the mean height of the built rows). Keyboard focus reaching the last built row builds the
/// next one, so Tab walks the whole list. Without a scroll area every row is built.
class PublicationSearchResultList : public QWidget {
    Q_OBJECT

public:
    explicit PublicationSearchResultList(QWidget *parent = nullptr);
    ~PublicationSearchResultList() override;

    /// The scroll area that holds the list; it must outlive the list's use of it.
    void setScrollArea(QScrollArea *area);
    /// Shows these results, replacing every row.
    void setResults(QList<PublicationSearchResult> results);

    qsizetype count() const { return _results.size(); }
    /// How many rows, from the first, are built.
    qsizetype builtCount() const { return _rows.size(); }
    /// The built row at index, or nullptr.
    PublicationSearchResultRow *row(qsizetype index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// The row of result index was clicked or pressed.
    void activated(qsizetype index);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildNext();
    /// Builds rows until they reach the viewport's bottom, or one screen below it with ahead; the rows
    /// ahead follow on a later turn of the event loop, so that the first frame waits only for the rows
    /// it shows.
    void fillView(bool ahead = false);
    void place();
    void followFocus(QWidget *now);

    QList<PublicationSearchResult> _results;
    QList<QPointer<PublicationSearchResultRow>> _rows;
    QPointer<QScrollArea> _scrollArea;
    QPointer<QWidget> _viewport;
    std::optional<QFont> _titleFont;
    bool _filling = false;
    bool _aheadPending = false;
};

} // namespace lunveris
