#pragma once

#include "design/lunveris_metrics.h"
#include "publications/lunveris_library_work_card_content.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace lunveris {

/// The card of one work on the library home: its cover, title, state, reading position with progress
/// and a continue button, and one row per language edition with its state, version, download progress
/// and action. A pure view: it shows its content and calls its callbacks, nothing else.
///
/// The composition follows the width inside its padding of 24: from 640 the cover frame (148 x 210
/// from 960, else 132 x 188), the reading column and the language column (280 wide from 960, else
/// 228) stand in one row; narrower, the cover frame (120 x 174 from 480, else 96 x 144) stands beside
/// the reading column above a divider and the language rows. Before the card has a width it takes the
/// width hint it was given, else the wide composition. It mirrors in right-to-left layouts. Keyboard
/// focus inside the card stays in it when the card is rebuilt: on the control with the same key, else on
/// the nearest one that is left (see focusReplacement).
///
/// Element keys: "lunveris-book-card", "lunveris-work-cover", "lunveris-work-reading-information",
/// "lunveris-publication-languages", "lunveris-publication-language-" + code (a row),
/// "lunveris-publication-version-" + code (a row's version), "lunveris-work-continue" (the continue
/// button), "lunveris-work-progress" (the progress bar), "lunveris-publication-action-" + code (a row's
/// button) and "lunveris-publication-progress-" + code (a row's progress bar).
class LunverisLibraryWorkCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = LunverisMetrics::pagePadding;
    static constexpr int wideWidth = LunverisMetrics::mediumBreakpoint;
    static constexpr int largeWidth = LunverisMetrics::expandedBreakpoint;
    static constexpr int roomyCompactWidth = 480;

    enum class Composition { wide, compact };

    /// coverView is the cover (any view); the card takes it over and keeps it across content changes.
    /// widthHint is the card's expected width, so that it is built right the first time.
    LunverisLibraryWorkCard(LunverisLibraryWorkCardContent content, std::unique_ptr<QWidget> coverView,
                            std::optional<int> widthHint = std::nullopt, QWidget *parent = nullptr);
    ~LunverisLibraryWorkCard() override;

    const LunverisLibraryWorkCardContent &content() const { return _content; }
    /// Shows other content; rebuilt only when it shows something else (new callbacks are taken anyway).
    void setContent(LunverisLibraryWorkCardContent content);
    /// Replaces the cover view.
    void setCoverView(std::unique_ptr<QWidget> coverView);
    QWidget *coverView() const { return _coverView; }

    Composition composition() const { return _composition; }
    /// The size of the cover frame in the current composition.
    QSize coverFrameSize() const;
    /// The width of the language column's box in the wide composition; 0 in the compact one.
    int languageColumnWidth() const;

    /// The composition, cover frame size and language column width for a width inside the padding.
    static Composition compositionFor(int innerWidth);
    static QSize coverFrameSizeFor(int innerWidth);
    static int languageColumnWidthFor(int innerWidth);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(bool force);
    void rebuild(const std::optional<QString> &previouslySelected);
    QWidget *buildReadingColumn(QWidget *parent);
    QWidget *buildLanguageColumn(QWidget *parent, bool separated,
                                 const std::optional<QString> &previouslySelected);
    QWidget *buildCoverFrame(QWidget *parent);
    bool takesFocus(const QWidget *widget) const;
    /// Where the focus goes when the control with key that held it is gone: the row of the same edition
    /// for a row's action, else the continue button, else the card's first control.
    QWidget *focusReplacement(const QString &key) const;

    LunverisLibraryWorkCardContent _content;
    QPointer<QWidget> _coverView;
    QVBoxLayout *_layout = nullptr;
    QWidget *_frame = nullptr;
    std::optional<int> _innerWidth;
    Composition _composition = Composition::wide;
    QSize _coverFrameSize;
    int _languageColumnWidth = 0;
};

} // namespace lunveris
