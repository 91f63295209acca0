#pragma once

#include "design/lunveris_metrics.h"
#include "ui/plain_text_label.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace lunveris {

class IconTextButton;

/// The reading shell's top bar: the library action, the publication's title over the reading-language
/// control, and the table-of-contents, search and more actions.
///
/// It arranges itself by its own width: below 600 the title and language stand above a row of the
/// library and more actions, each half the width; from 600 everything stands in one row; from 960 the
/// table-of-contents and search actions join it. The title is plain text on one line, cut with an
/// ellipsis. Element keys: "lunveris-reading-context-bar", "reading-library-action",
/// "reading-toc-action", "reading-search-action", "reading-more-action", "reading-publication-title".
class LunverisReadingContextBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoRowWidth = LunverisMetrics::compactBreakpoint;
    static constexpr int fullWidth = LunverisMetrics::expandedBreakpoint;
    enum class Arrangement { twoRows, oneRow, oneRowWithActions };

    struct Fields {
        QString libraryLabel;
        QString title;
        QString tableOfContentsLabel;
        QString searchLabel;
        QString moreLabel;
        std::function<void()> onLibrary;
        std::function<void()> onToggleTableOfContents;
        std::function<void()> onSearch;
        std::function<void()> onMore;
    };

    /// Takes languageControl over.
    LunverisReadingContextBar(Fields fields, QWidget *languageControl, QWidget *parent = nullptr);

    Arrangement arrangement() const { return _arrangement; }
    /// Shows new labels of the four actions (another interface language).
    void setLabels(const QString &library, const QString &tableOfContents, const QString &search,
                   const QString &more);

    IconTextButton *libraryAction() const { return _library; }
    IconTextButton *tableOfContentsAction() const { return _tableOfContents; }
    IconTextButton *searchAction() const { return _search; }
    IconTextButton *moreAction() const { return _more; }
    QLabel *titleLabel() const { return _title; }
    QWidget *languageControl() const { return _languageControl; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange(Arrangement arrangement);
    void refreshIcons();

    Fields _fields;
    IconTextButton *_library;
    IconTextButton *_tableOfContents;
    IconTextButton *_search;
    IconTextButton *_more;
    PlainTextLabel *_title;
    QWidget *_languageControl;
    QWidget *_identity;
    Arrangement _arrangement = Arrangement::oneRow;
    bool _arranged = false;
};

} // namespace lunveris
