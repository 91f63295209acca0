#pragma once

#include "reading/views/reading_column.h"

#include <QList>
#include <QString>

#include <memory>

namespace lunveris {

class PublicationChapterContent;
class ReadingFigureImageLoader;
struct LunverisReadingTextStyle;
struct ReadingChapterPiece;

/// The composed text of one chapter ("reading-publication-content"): its pieces one above the other,
/// headings larger and bold ("reading-publication-heading-<offset>"), figures through the chapter's
/// image loader. The piece where the marked range starts carries markKey as its mark's element key.
class ReadingChapterColumn final : public ReadingColumn {
public:
    ReadingChapterColumn(const PublicationChapterContent &content, const QList<ReadingChapterPiece> &pieces,
                         const LunverisReadingTextStyle &style,
                         std::shared_ptr<ReadingFigureImageLoader> images, const QString &markKey,
                         QWidget *parent = nullptr);
};

} // namespace lunveris
