#pragma once

#include "design/lunveris_reader_design.h"
#include "publications/publication_table_of_contents.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace lunveris {

/// Shows a chapter's printed table of contents as the chapter text's opening: the heading, one row per
/// entry with its page number, then the body. A stateless view: it shows what it was made with.
class PublicationTableOfContentsView : public QWidget {
    Q_OBJECT

public:
    /// Makes the view of the body text, or nothing to leave the body to the default view.
    using BodyBuilder = std::function<std::unique_ptr<QWidget>(const QString &body)>;

    /// textStyle is the view's default text style over the surrounding font and colour; without a
    /// bodyBuilder, or when it makes nothing, the body is shown as selectable plain text in that style.
    PublicationTableOfContentsView(PublicationTableOfContents tableOfContents,
                                   const LunverisTextStyle &textStyle, const BodyBuilder &bodyBuilder = {},
                                   QWidget *parent = nullptr);

    const PublicationTableOfContents &tableOfContents() const { return _tableOfContents; }
    const LunverisTextStyle &textStyle() const { return _textStyle; }

private:
    PublicationTableOfContents _tableOfContents;
    LunverisTextStyle _textStyle;
};

} // namespace lunveris
