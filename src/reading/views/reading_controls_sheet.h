#pragma once

#include "reading/reading_control.h"
#include "ui/pending_result.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace lunveris {

class ReadingZoomGroup;

/// The chapter reader's more sheet: the publication's title and the chapter's, the seven actions of
/// readingControlEntries() as outlined buttons with icons in a wrapping group, and the zoom group.
///
/// A button closes the sheet with its control; the page runs it after the next frame. The zoom
/// buttons act at once and leave the sheet open. Element keys: "reading-context-panel", and those of
/// readingControlEntries() and of ReadingZoomGroup.
class ReadingControlsSheet : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        QString publicationTitle;
        QString chapterTitle;
        /// Whether a control can be used now; every one is when empty.
        std::function<bool(ReadingControl)> isEnabled;
        std::function<void()> onDecreaseFontSize;
        std::function<void()> onResetFontSize;
        std::function<void()> onIncreaseFontSize;
    };

    /// The texts come from context's translations; the sheet carries context's variant.
    ReadingControlsSheet(Fields fields, const QWidget *context, QWidget *parent = nullptr);

    /// Shows a new sheet over opener's window; the chosen control, or nothing when it was dismissed.
    static PendingResult<ReadingControl> open(QWidget *opener, Fields fields);

    QPushButton *button(ReadingControl control) const;
    ReadingZoomGroup *zoomGroup() const { return _zoom; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate(const QObject *context);

    QList<QPushButton *> _buttons;
    ReadingZoomGroup *_zoom = nullptr;
};

} // namespace lunveris
