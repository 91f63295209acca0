#pragma once

#include <QScrollArea>

namespace lunveris {

/// The chapter reader's scroll view ("reading-content-scroll-view"): vertical only, without a frame or a
/// background of its own, showing a ring when Tab brings the focus to it.
class ReadingScrollView final : public QScrollArea {
public:
    explicit ReadingScrollView(QWidget *parent = nullptr);

    /// Where the view stands in its scroll range, from 0 to 1 (0 without a range).
    double scrollFraction() const;
    /// Scrolls the content's child named key to alignment of the viewport's height (its middle beyond
    /// 0.1), animated over durationMs unless motion is reduced; nothing without such a child.
    void scrollToMark(const QString &key, double alignment, int durationMs);
};

} // namespace lunveris
