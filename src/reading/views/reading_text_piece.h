#pragma once

#include "design/views/lunveris_reading_typography.h"
#include "reading/reading_chapter_composition.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <memory>

class QTextLayout;

namespace lunveris {

/// One selectable piece of chapter text, always plain text, laid out with QTextLayout.
///
/// Lines break at word boundaries in the reading style's font and stand one line spacing apart; each
/// paragraph (a line feed ends one) takes the direction of its own text. The text is laid out once per
/// width and the paragraphs' heights are kept; the lines themselves are kept only for the paragraphs
/// last painted or measured, since a long chapter's glyphs would take many times the memory of its
/// text, and are laid out again, the same, when a paragraph is next needed. Scrolling only paints the
/// lines inside the exposed area. Before the piece is shown
/// its height is estimated without laying the text out, so that it is laid out at the width it is shown
/// at and not at the provisional widths a page asks about while it is put together. The piece maps offsets
/// (UTF-16 code units into its text) to positions and back, paints the mouse selection and its part of
/// a marked range, and carries the range's element key on a child widget placed at the range's first
/// line, so that the reader can find it by object name and scroll to it.
class ReadingTextPiece : public QWidget {
    Q_OBJECT
public:
    ReadingTextPiece(QString text, LunverisReadingTextStyle style, QWidget *parent = nullptr);
    ~ReadingTextPiece() override;

    const QString &text() const { return _text; }
    const LunverisReadingTextStyle &textStyle() const { return _style; }

    /// Marks [start, end) of the text (clamped to it); the key names the mark's child widget when
    /// given. A highlight is drawn on gold at 35 %; a reveal shows nothing but its mark.
    void setMark(ReadingPieceMark mark, qint64 start, qint64 end, QString key = {});
    ReadingPieceMark mark() const { return _mark; }
    /// The child carrying the mark's key, or nullptr.
    QWidget *markWidget() const { return _markWidget; }

    /// The rectangle of the line holding offset (clamped to the text), at the cursor's horizontal place.
    QRectF cursorRect(qint64 offset) const;
    /// The offset nearest to point.
    qint64 offsetAt(const QPointF &point) const;

    void setSelection(qint64 anchor, qint64 position);
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// How many times the text was laid out (whole layouts, at a new width or style).
    int layoutCount() const { return _layoutCount; }
    /// How many paragraphs keep their lines at the moment; at most a bounded number, whatever the length.
    qsizetype keptParagraphLayoutCount() const { return static_cast<qsizetype>(_keptLayouts.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Paragraph {
        qint64 start = 0;
        /// Without the line feed and a carriage return before it.
        qint64 length = 0;
        double top = 0;
        double height = 0;
        /// The lines at the current width, while the paragraph is among the kept ones.
        std::unique_ptr<QTextLayout> layout;
    };

    void ensureLayout(int width) const;
    /// The paragraph's lines at the current width, laid out again when they were not kept.
    const QTextLayout &paragraphLayout(const Paragraph &paragraph) const;
    /// Lays out text in layout at width; returns the paragraph's height.
    double layOutLines(QTextLayout &layout, int width) const;
    /// The height at width from the paragraphs' lengths and the font's mean character width.
    double estimatedHeight(int width) const;
    const Paragraph *paragraphAt(qint64 offset) const;
    void placeMarkWidget();

    QString _text;
    LunverisReadingTextStyle _style;
    mutable std::vector<Paragraph> _paragraphs;
    /// The indices of the paragraphs keeping their lines, the longest kept first.
    mutable std::deque<std::size_t> _keptLayouts;
    mutable int _layoutWidth = -1;
    mutable double _height = 0;
    mutable int _layoutCount = 0;
    ReadingPieceMark _mark = ReadingPieceMark::none;
    qint64 _markStart = 0;
    qint64 _markEnd = 0;
    QPointer<QWidget> _markWidget;
    qint64 _selectionAnchor = 0;
    qint64 _selectionPosition = 0;
};

} // namespace lunveris
