#pragma once

#include "design/lunveris_metrics.h"
#include "publications/publication_library_home_model.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace lunveris {

class LunverisLibraryWorkCard;

/// The work grid of the library home: the work cards one below the other, 24 apart, each at the
/// list's width.
///
/// A card is built when the scroll area's viewport comes within one screen of it, and always together
/// with every card above it: the cards above the view are real, so their heights never shift what is
/// shown, and only the part below the last built card is an estimate (the mean height of the built
/// cards) until the view reaches it. Keyboard focus reaching the last built card builds the next one, and
/// Tab goes through the cards in the list's order, also after a new order or a card built again. Without
/// a scroll area every card is built.
///
/// The card that holds the keyboard focus is the one the user acts on: when new cards move it (an
/// installed work goes up among the installed ones), the view scrolls with it, so that it stays where
/// it stood in the viewport, and the focus stays in it.
class LunverisLibraryWorkList : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = LunverisMetrics::spaceExtraLarge;

    explicit LunverisLibraryWorkList(QWidget *parent = nullptr);
    ~LunverisLibraryWorkList() override;

    /// The scroll area that holds the list; it must outlive the list's use of it.
    void setScrollArea(QScrollArea *area);

    /// Shows these cards in this order. A card already built is kept for the same key: it takes the
    /// new content (rebuilt only when it shows something else) and a new cover only when the cover
    /// changes. widthHint is the width the cards will have, so that a card is built right the first time.
    void setCards(const QList<PublicationLibraryWorkCard> &cards,
                  std::optional<int> widthHint = std::nullopt);

    qsizetype count() const { return _entries.size(); }
    /// How many cards, from the first, are built.
    qsizetype builtCount() const { return _built; }
    /// The card of key, built now (with the cards above it) when it was not yet; nullptr for a key the
    /// list does not show.
    LunverisLibraryWorkCard *card(const QString &key);
    /// The built card at index, or nullptr.
    LunverisLibraryWorkCard *builtCard(qsizetype index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The focused card and the top of its frame in the viewport.
    struct FocusAnchor {
        QString key;
        int top = 0;
    };

    struct Entry {
        PublicationLibraryWorkCard card;
        QString coverSignature;
        QPointer<LunverisLibraryWorkCard> view;
    };

    /// Builds every card up to and including index.
    void buildThrough(qsizetype index);
    /// Builds cards until they reach one screen below the viewport's bottom.
    void fillView();
    void place();
    /// Chains the Tab order of the built cards in the list's order.
    void orderTabStops();
    void followFocus(QWidget *now);
    std::optional<FocusAnchor> focusAnchor() const;
    /// Scrolls so that the anchor's card stands where it stood before.
    void keepInView(const std::optional<FocusAnchor> &anchor);
    std::optional<int> cardWidth() const;

    QList<Entry> _entries;
    qsizetype _built = 0;
    std::optional<int> _widthHint;
    QPointer<QScrollArea> _scrollArea;
    QPointer<QWidget> _viewport; // the scroll area's viewport, which this list filters
    bool _filling = false;
};

} // namespace lunveris
