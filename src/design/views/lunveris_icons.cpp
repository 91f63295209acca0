/*
 * Draws the reader's icon glyphs as stroked vector paths and wraps them in a QIcon. glyphPath
 * turns each glyph into a QPainterPath on a 24-unit grid, using onCircle, circleBox and arrowArc
 * for round shapes. GlyphIconEngine scales that path into whatever rectangle Qt asks for and dims
 * it when disabled. It caches the rendered pixmaps in the global QPixmapCache. Paths are never
 * filled, only outlined with a round-capped pen, so closed shapes appear as rings.
 */
#include "design/views/lunveris_icons.h"
#include "design/lunveris_metrics.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

#include <utility>

namespace lunveris {

namespace {

// Every glyph coordinate is in this grid. paint scales the grid to the target's smaller side, so a
// 48-pixel icon draws each unit as 2 pixels.
constexpr qreal grid = 24.0;
// Pen width in grid units, so it thickens with the icon: 2 units become 4 pixels at 48 pixels.
constexpr qreal stroke = 2.0;
constexpr qreal disabledOpacity = LunverisMetrics::disabledOpacity;

// Example: centre (12, 12), radius 9.5 and 135 degrees give about (5.28, 5.28), the upper left of
// the circle, because the sine is subtracted from y.
QPointF onCircle(const QPointF &centre, qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    // Angles run counter-clockwise from three o'clock, with y pointing down.
    return {centre.x() + radius * qCos(radians), centre.y() - radius * qSin(radians)};
}

// The bounding square that QPainterPath's arc functions take for a circle.
QRectF circleBox(const QPointF &centre, qreal radius)
{
    return {centre.x() - radius, centre.y() - radius, radius * 2, radius * 2};
}

/// An arc around centre from one angle over sweep degrees, ending in an arrowhead along its direction.
void arrowArc(QPainterPath &path, const QPointF &centre, qreal radius, qreal start, qreal sweep)
{
    // Qt's arc angles follow the same convention as onCircle, so the tip computed below lands on
    // the arc's end.
    path.arcMoveTo(circleBox(centre, radius), start);
    path.arcTo(circleBox(centre, radius), start, sweep);
    const qreal end = start + sweep;
    const QPointF tip = onCircle(centre, radius, end);
    // The tangent at the end, in the direction of travel.
    const qreal direction = sweep >= 0 ? end + 90.0 : end - 90.0;
    const QPointF along = onCircle(QPointF(0, 0), 1.0, direction);
    // along turned by 90 degrees. Each stroke of the head starts 3.2 units back and 3.2 units to
    // one side, so the two strokes meet at the tip at a right angle.
    const QPointF across(-along.y(), along.x());
    const qreal size = 3.2;
    path.moveTo(tip - along * size + across * size);
    path.lineTo(tip);
    path.lineTo(tip - along * size - across * size);
}

QPainterPath glyphPath(LunverisIconGlyph glyph)
{
    QPainterPath path;
    const QPointF middle(12, 12);
    // There is no default case: a glyph missing from the switch gives an empty path and draws
    // nothing.
    switch (glyph) {
    case LunverisIconGlyph::personCircle:
        path.addEllipse(middle, 9.5, 9.5);
        path.addEllipse(QPointF(12, 9.5), 3.2, 3.2);
        path.moveTo(6.2, 18.6);
        path.cubicTo(7.6, 15.6, 9.6, 14.6, 12, 14.6);
        path.cubicTo(14.4, 14.6, 16.4, 15.6, 17.8, 18.6);
        break;
    case LunverisIconGlyph::error:
        path.addEllipse(middle, 9.5, 9.5);
        path.moveTo(12, 7);
        path.lineTo(12, 13);
        // A 0.2-unit segment that the round cap turns into the exclamation mark's dot.
        path.moveTo(12, 16.4);
        path.lineTo(12, 16.6);
        break;
    case LunverisIconGlyph::sync:
        // Two clockwise 150-degree arcs whose starts lie 180 degrees apart, each ending in an
        // arrowhead.
        arrowArc(path, middle, 7.5, 160, -150);
        arrowArc(path, middle, 7.5, -20, -150);
        break;
    case LunverisIconGlyph::signOut:
        path.moveTo(11, 4);
        path.lineTo(6, 4);
        path.quadTo(4, 4, 4, 6);
        path.lineTo(4, 18);
        path.quadTo(4, 20, 6, 20);
        path.lineTo(11, 20);
        path.moveTo(10, 12);
        path.lineTo(20, 12);
        path.moveTo(16.5, 8.5);
        path.lineTo(20, 12);
        path.lineTo(16.5, 15.5);
        break;
    case LunverisIconGlyph::blocked:
        path.addEllipse(middle, 9.5, 9.5);
        // The slash joins opposite points of the ring, from upper left to lower right.
        path.moveTo(onCircle(middle, 9.5, 135));
        path.lineTo(onCircle(middle, 9.5, -45));
        break;
    case LunverisIconGlyph::cloudOff:
        path.moveTo(17, 18.5);
        path.lineTo(7, 18.5);
        // The three arcs trace the cloud's lobes clockwise from the bottom left: a small left one,
        // a large top one and a small right one. arcTo draws a line from the current point to each
        // arc's start, and the last arc ends back at (17, 18.5).
        path.arcTo(circleBox(QPointF(7, 15), 3.5), 270, -180);
        path.arcTo(circleBox(QPointF(12, 10.5), 5.2), 190, -200);
        path.arcTo(circleBox(QPointF(17, 15), 3.5), 90, -180);
        path.moveTo(4, 4);
        path.lineTo(20, 20);
        break;
    case LunverisIconGlyph::refresh:
        // A single counter-clockwise arc of 290 degrees, which leaves a 70-degree gap between its
        // end at 350 and its start at 60.
        arrowArc(path, middle, 7.5, 60, 290);
        break;
    case LunverisIconGlyph::language:
        path.addEllipse(middle, 9.5, 9.5);
        // A narrower ellipse on the same centre is the globe's meridian.
        path.addEllipse(middle, 4, 9.5);
        path.moveTo(2.5, 12);
        path.lineTo(21.5, 12);
        path.moveTo(4, 7.5);
        path.lineTo(20, 7.5);
        path.moveTo(4, 16.5);
        path.lineTo(20, 16.5);
        break;
    case LunverisIconGlyph::settings: {
        // Eight teeth around a ring, and the axle.
        QPolygonF outline;
        // Each tooth has four points: two on the inner radius 7 at ±15 degrees and two on the
        // outer radius 9.8 at ±9 degrees, giving a tapered tooth. Consecutive teeth join along the
        // inner circle.
        for (int tooth = 0; tooth < 8; ++tooth) {
            const qreal angle = tooth * 45.0;
            outline << onCircle(middle, 7.0, angle - 15) << onCircle(middle, 9.8, angle - 9)
                    << onCircle(middle, 9.8, angle + 9) << onCircle(middle, 7.0, angle + 15);
        }
        // Repeats the first point because addPolygon adds the polygon as an unclosed subpath.
        outline << outline.first();
        path.addPolygon(outline);
        path.addEllipse(middle, 3, 3);
        break;
    }
    case LunverisIconGlyph::library:
        path.addRoundedRect(QRectF(8, 3, 13, 14), 1.5, 1.5);
        path.moveTo(4, 7);
        path.lineTo(4, 19.5);
        path.quadTo(4, 21, 5.5, 21);
        path.lineTo(17, 21);
        path.moveTo(11.5, 7.5);
        path.lineTo(17.5, 7.5);
        path.moveTo(11.5, 11);
        path.lineTo(17.5, 11);
        break;
    case LunverisIconGlyph::expandMore:
        path.moveTo(7, 9.5);
        path.lineTo(12, 14.5);
        path.lineTo(17, 9.5);
        break;
    case LunverisIconGlyph::arrowBack:
        path.moveTo(19, 12);
        path.lineTo(5, 12);
        path.moveTo(11, 6);
        path.lineTo(5, 12);
        path.lineTo(11, 18);
        break;
    case LunverisIconGlyph::book:
        path.moveTo(12, 7);
        path.cubicTo(10, 5.5, 6.5, 5, 3, 5.5);
        path.lineTo(3, 18.5);
        path.cubicTo(6.5, 18, 10, 18.5, 12, 20);
        path.cubicTo(14, 18.5, 17.5, 18, 21, 18.5);
        path.lineTo(21, 5.5);
        path.cubicTo(17.5, 5, 14, 5.5, 12, 7);
        path.lineTo(12, 20);
        break;
    case LunverisIconGlyph::search:
        path.addEllipse(QPointF(10.5, 10.5), 6, 6);
        path.moveTo(15, 15);
        path.lineTo(20, 20);
        break;
    case LunverisIconGlyph::moreHorizontal:
        // Tiny circles that the two-unit pen turns into solid dots.
        for (const qreal x : {6.0, 12.0, 18.0}) {
            path.addEllipse(QPointF(x, 12), 1.1, 1.1);
        }
        break;
    case LunverisIconGlyph::chevronLeft:
        path.moveTo(14.5, 7);
        path.lineTo(9.5, 12);
        path.lineTo(14.5, 17);
        break;
    case LunverisIconGlyph::chevronRight:
        path.moveTo(9.5, 7);
        path.lineTo(14.5, 12);
        path.lineTo(9.5, 17);
        break;
    case LunverisIconGlyph::brokenImage:
        path.moveTo(4, 13);
        path.lineTo(4, 4);
        path.lineTo(20, 4);
        path.lineTo(20, 11);
        path.lineTo(16, 14);
        path.lineTo(12, 11);
        path.lineTo(8, 14);
        path.lineTo(4, 11);
        path.moveTo(4, 16);
        path.lineTo(8, 18.5);
        path.lineTo(12, 15.5);
        path.lineTo(16, 18.5);
        path.lineTo(20, 15.5);
        path.lineTo(20, 20);
        path.lineTo(4, 20);
        path.lineTo(4, 16);
        break;
    case LunverisIconGlyph::checkCircle:
        path.addEllipse(middle, 9.5, 9.5);
        path.moveTo(7.8, 12.2);
        path.lineTo(10.6, 15);
        path.lineTo(16.4, 9.2);
        break;
    case LunverisIconGlyph::offlinePin:
        path.addEllipse(middle, 9.5, 9.5);
        path.moveTo(8, 17);
        path.lineTo(16, 17);
        path.moveTo(12, 6.5);
        path.lineTo(12, 13.5);
        path.moveTo(8.8, 10.5);
        path.lineTo(12, 13.7);
        path.lineTo(15.2, 10.5);
        break;
    case LunverisIconGlyph::cloudDownload:
        path.moveTo(17, 19);
        path.lineTo(7, 19);
        path.arcTo(circleBox(QPointF(7, 15.5), 3.5), 270, -180);
        path.arcTo(circleBox(QPointF(12, 11), 5.2), 190, -200);
        path.arcTo(circleBox(QPointF(17, 15.5), 3.5), 90, -180);
        path.moveTo(12, 10.5);
        path.lineTo(12, 16);
        path.moveTo(9.6, 13.6);
        path.lineTo(12, 16);
        path.lineTo(14.4, 13.6);
        break;
    case LunverisIconGlyph::download:
        path.moveTo(12, 4);
        path.lineTo(12, 15);
        path.moveTo(7.5, 10.5);
        path.lineTo(12, 15);
        path.lineTo(16.5, 10.5);
        path.moveTo(5, 19.5);
        path.lineTo(19, 19.5);
        break;
    case LunverisIconGlyph::closedBook:
        path.moveTo(6, 3.5);
        path.lineTo(19, 3.5);
        path.lineTo(19, 20.5);
        path.lineTo(6, 20.5);
        path.quadTo(4.5, 20.5, 4.5, 19);
        path.lineTo(4.5, 5);
        path.quadTo(4.5, 3.5, 6, 3.5);
        path.moveTo(4.5, 17.5);
        path.lineTo(19, 17.5);
        path.moveTo(10, 3.5);
        path.lineTo(10, 10.5);
        path.lineTo(12, 9);
        path.lineTo(14, 10.5);
        path.lineTo(14, 3.5);
        break;
    case LunverisIconGlyph::radioChecked:
        path.addEllipse(middle, 9, 9);
        path.addEllipse(middle, 2.6, 2.6);
        path.addEllipse(middle, 1.2, 1.2);
        break;
    case LunverisIconGlyph::locationTarget:
        path.addEllipse(middle, 7, 7);
        path.addEllipse(middle, 2.5, 2.5);
        path.moveTo(12, 2);
        path.lineTo(12, 5);
        path.moveTo(12, 19);
        path.lineTo(12, 22);
        path.moveTo(2, 12);
        path.lineTo(5, 12);
        path.moveTo(19, 12);
        path.lineTo(22, 12);
        break;
    case LunverisIconGlyph::bookmarks:
        path.moveTo(6, 21);
        path.lineTo(6, 7);
        path.lineTo(16, 7);
        path.lineTo(16, 21);
        path.lineTo(11, 17.5);
        // Draws the notch's second half, from its middle at (11, 17.5) back to the lower left
        // corner.
        path.closeSubpath();
        // The bookmark behind shows only its top and right edges.
        path.moveTo(9, 4);
        path.lineTo(19, 4);
        path.lineTo(19, 17);
        break;
    case LunverisIconGlyph::bookmarkAdd:
        path.moveTo(13, 4);
        path.lineTo(6, 4);
        path.lineTo(6, 21);
        path.lineTo(11.5, 17);
        path.lineTo(17, 21);
        path.lineTo(17, 12);
        path.moveTo(18, 2.5);
        path.lineTo(18, 8.5);
        path.moveTo(15, 5.5);
        path.lineTo(21, 5.5);
        break;
    case LunverisIconGlyph::tune:
        // Each slider's line stops at its knob, which is drawn as a ring.
        for (const auto &[row, knob] : {std::pair{6.0, 15.0}, std::pair{12.0, 8.0}, std::pair{18.0, 16.0}}) {
            path.moveTo(3, row);
            // The 2-unit gap on each side equals the ring's radius, so each line meets the ring
            // without crossing it.
            path.lineTo(knob - 2, row);
            path.moveTo(knob + 2, row);
            path.lineTo(21, row);
            path.addEllipse(QPointF(knob, row), 2, 2);
        }
        break;
    case LunverisIconGlyph::check:
        path.moveTo(4.5, 12.5);
        path.lineTo(9.5, 17.5);
        path.lineTo(19.5, 7);
        break;
    }
    return path;
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(LunverisIconGlyph glyph, QColor colour) : _glyph(glyph), _colour(std::move(colour)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The glyph stays square: it takes the smaller side and is centred along the other.
        // Example: a 40×24 rect gives side 24, shifted 8 to the right.
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0) {
            return;
        }
        QColor colour = _colour;
        // The colour's own alpha is scaled rather than replaced, so a translucent colour becomes
        // fainter still.
        if (mode == QIcon::Disabled) {
            colour.setAlphaF(colour.alphaF() * disabledOpacity);
        }
        // save and restore keep the caller's painter state intact for whatever it draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / grid, side / grid);
        painter->setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(glyphPath(_glyph));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Goes through scaledPixmap at ratio 1, so both entry points share one cache.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Screens show the same few glyphs many times over (every row of every work card): each is drawn
        // once per size, colour and mode.
        const QString key = QStringLiteral("lunveris-glyph-%1-%2-%3x%4@%5-%6")
                                .arg(int(_glyph))
                                .arg(_colour.rgba(), 0, 16)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(int(mode));
        // The key holds every input that changes the drawing except state, which paint ignores.
        // Writing the colour's rgba in hex keeps different alphas apart.
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap)) {
            return pixmap;
        }
        // The buffer has size × scale device pixels while paint still works in logical units,
        // because the device pixel ratio scales the painter. At scale 2, a 24×24 request gives a
        // 48×48 pixmap.
        pixmap = QPixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        // QPixmapCache may evict entries when it is full; the glyph is then drawn again on the
        // next request.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // Glyph and colour are the engine's only state, so a clone needs nothing else.
    QIconEngine *clone() const override { return new GlyphIconEngine(_glyph, _colour); }

private:
    LunverisIconGlyph _glyph;
    QColor _colour;
};

} // namespace

// The QIcon takes ownership of the engine.
QIcon lunverisIcon(LunverisIconGlyph glyph, const QColor &colour)
{
    return QIcon(new GlyphIconEngine(glyph, colour));
}

} // namespace lunveris
