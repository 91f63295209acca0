/*
 * Draws the demo works' cover and figure pictures as PNG bytes with QPainter. lookOf picks each
 * work's motif and colours. generatorFor seeds a random generator from text, so each picture comes
 * out identical in every process, and the paint functions lay out their scenes from that
 * generator's draws. demoCoverPng composes background, framed motif, title and language line;
 * demoFigurePng paints a full scene per figure id and caches the bytes per work and figure behind
 * a mutex. The number and order of random draws fixes every picture, so adding or moving a draw
 * changes every element drawn after it.
 */
#include "demo_artwork.h"

#include "demo_works.h"

#include "platform/errors.h"
#include "platform/sha256_hasher.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lunveris::demo {

namespace {

using namespace Qt::StringLiterals;

// Cover size in pixels; the layout constants in demoCoverPng are laid out for these numbers.
constexpr int coverWidth = 400;
constexpr int coverHeight = 600;
// Twice the figures' 320 by 200 points, for sharp pictures on dense screens.
constexpr int figureWidth = 640;
constexpr int figureHeight = 400;

enum class Motif { lighthouse, dunes, orchard, clock, rings };

/// The look of one work: its motif and the colours of its cover and scenes.
struct WorkLook {
    Motif motif = Motif::rings;
    QColor top;    ///< background at the top of a cover, the sky of a scene
    QColor bottom; ///< background at the bottom, the ground
    QColor accent; ///< frame, light, brass
    QColor ink;    ///< title and lines drawn on the background
};

// Known work ids get fixed looks; any other id gets the rings motif with colours derived from a
// hash of its id.
WorkLook lookOf(const DemoWork &work)
{
    if (work.workId == u"lantern-keeper") {
        return {Motif::lighthouse, QColor(0x14, 0x2a, 0x4f), QColor(0x1f, 0x4e, 0x6e),
                QColor(0xf2, 0xc1, 0x4e), QColor(0xf6, 0xf0, 0xe1)};
    }
    if (work.workId == u"salt-road") {
        return {Motif::dunes, QColor(0xf4, 0xc0, 0x7a), QColor(0xb8, 0x5c, 0x2e), QColor(0xfd, 0xf1, 0xd8),
                QColor(0x4a, 0x21, 0x10)};
    }
    if (work.workId == u"winter-orchard") {
        return {Motif::orchard, QColor(0xc9, 0xdc, 0xe8), QColor(0xf4, 0xf7, 0xf9), QColor(0x5b, 0x7f, 0x95),
                QColor(0x23, 0x34, 0x42)};
    }
    if (work.workId == u"clockmakers-year") {
        return {Motif::clock, QColor(0x3b, 0x24, 0x18), QColor(0x6b, 0x44, 0x2a), QColor(0xd9, 0xa4, 0x41),
                QColor(0xf7, 0xea, 0xd2)};
    }
    // Any other work: colours from its id.
    const QByteArray digest = sha256(work.workId.toUtf8());
    // Maps the first hash byte 0..255 onto hue 0..359; for example byte 128 gives 128*359/255 =
    // 180. The accent is shifted 40 degrees round the wheel.
    const int hue = static_cast<quint8>(digest[0]) * 359 / 255;
    return {Motif::rings, QColor::fromHsv(hue, 150, 90), QColor::fromHsv(hue, 120, 150),
            QColor::fromHsv((hue + 40) % 360, 110, 240), QColor::fromHsv(hue, 20, 250)};
}

/// A generator seeded from text, so that every start and every process draws the same picture.
QRandomGenerator generatorFor(const QString &seed)
{
    // Packs the first four hash bytes big-endian into the 32-bit seed, so equal text always gives
    // an equal sequence.
    const QByteArray digest = sha256(seed.toUtf8());
    quint32 value = 0;
    for (int index = 0; index < 4; ++index) {
        value = (value << 8) | static_cast<quint8>(digest[index]);
    }
    return QRandomGenerator(value);
}

double between(QRandomGenerator &random, double low, double high)
{
    return low + random.generateDouble() * (high - low);
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Writing into an in-memory QBuffer; a false return from save is the only failure reported.
    buffer.open(QIODevice::WriteOnly);
    // Every start of the vendor encodes each picture again to find its package; zlib's fastest level
    // (Qt's PNG quality 80) keeps that quick, and flat illustrations stay small with it.
    if (!image.save(&buffer, "PNG", 80)) {
        throw IoError(u"A demo picture cannot be encoded."_s);
    }
    return bytes;
}

// The ground colour fills area, then six sine lines are drawn at row centres (top +
// height*(row+0.5)/6). Amplitude grows from 2 to 6 px, and opacity and width grow down the rows,
// so lower waves look nearer. Each row consumes one random draw, for its phase.
void paintWaves(QPainter &painter, const QRectF &area, const WorkLook &look, QRandomGenerator &random)
{
    painter.fillRect(area, look.bottom);
    painter.setBrush(Qt::NoBrush);
    const int rows = 6;
    for (int row = 0; row < rows; ++row) {
        const double y = area.top() + area.height() * (row + 0.5) / rows;
        const double amplitude = 2.0 + row * 0.8;
        const double phase = between(random, 0, 2 * std::numbers::pi);
        QPainterPath wave;
        // Points every 4 px; the first point starts the path, which works because x begins exactly
        // at area.left().
        for (double x = area.left(); x <= area.right(); x += 4) {
            const QPointF point(x, y + amplitude * std::sin(phase + x / (14.0 + row * 3)));
            if (x == area.left()) {
                wave.moveTo(point);
            } else {
                wave.lineTo(point);
            }
        }
        painter.setPen(QPen(withAlpha(look.ink, 40 + row * 12), 1.2 + row * 0.25));
        painter.drawPath(wave);
    }
}

/// A lighthouse on rocks whose lamp throws two beams over the sea; base is where the rocks meet the water.
void paintLighthouse(QPainter &painter, const QPointF &base, double height, const WorkLook &look,
                     double beamAngle)
{
    // Every size is a fraction of height. The tower tapers from a half-width of 0.13*height to
    // 0.08*height, the tower top sits 0.78*height above base, and the lamp sits a further
    // 0.09*height higher.
    const double bottomHalf = height * 0.13;
    const double topHalf = height * 0.08;
    const double towerTop = base.y() - height * 0.78;
    const QPointF lamp(base.x(), towerTop - height * 0.09);

    // The beams first, so that the tower stands in front of them.
    for (const double side : {-1.0, 1.0}) {
        // The second beam points the opposite way (angle + pi). Because screen y grows downward, a
        // negative beamAngle tilts the right-hand beam upward.
        const double angle = beamAngle + (side < 0 ? std::numbers::pi : 0.0);
        const double reach = height * 2.2;
        const QPointF far(lamp.x() + reach * std::cos(angle), lamp.y() + reach * std::sin(angle));
        // Perpendicular offset of 0.16*height at the far end, turning each beam into a triangle
        // widening away from the lamp; the gradient fades it to transparent there.
        const QPointF normal(-std::sin(angle) * height * 0.16, std::cos(angle) * height * 0.16);
        QPainterPath beam;
        beam.moveTo(lamp);
        beam.lineTo(far + normal);
        beam.lineTo(far - normal);
        beam.closeSubpath();
        QLinearGradient fade(lamp, far);
        fade.setColorAt(0, withAlpha(look.accent, 150));
        fade.setColorAt(1, withAlpha(look.accent, 0));
        painter.fillPath(beam, fade);
    }
    QRadialGradient glow(lamp, height * 0.25);
    glow.setColorAt(0, withAlpha(look.accent, 220));
    glow.setColorAt(1, withAlpha(look.accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(lamp, height * 0.25, height * 0.25);

    // Rocks.
    painter.setBrush(QColor(0x1b, 0x1d, 0x22));
    painter.drawEllipse(QPointF(base.x() - bottomHalf * 1.2, base.y()), bottomHalf * 1.9, height * 0.07);
    painter.drawEllipse(QPointF(base.x() + bottomHalf * 1.4, base.y() + height * 0.01), bottomHalf * 1.5,
                        height * 0.055);

    // The tower, white with red bands.
    QPainterPath tower;
    tower.moveTo(base.x() - bottomHalf, base.y() - height * 0.02);
    tower.lineTo(base.x() + bottomHalf, base.y() - height * 0.02);
    tower.lineTo(base.x() + topHalf, towerTop);
    tower.lineTo(base.x() - topHalf, towerTop);
    tower.closeSubpath();
    painter.fillPath(tower, QColor(0xf3, 0xef, 0xe6));
    painter.save();
    // Clipping to the tower outline lets the bands be plain rectangles yet follow the taper;
    // restore drops the clip before the gallery is drawn.
    painter.setClipPath(tower);
    for (int band = 0; band < 3; ++band) {
        // Bands start at 18%, 46% and 74% of the way down from the tower top.
        const double y = towerTop + (base.y() - towerTop) * (0.18 + band * 0.28);
        painter.fillRect(QRectF(base.x() - bottomHalf, y, 2 * bottomHalf, height * 0.08),
                         QColor(0xb8, 0x32, 0x2c));
    }
    painter.restore();

    // Gallery, lamp room and roof.
    painter.setBrush(QColor(0x2b, 0x2b, 0x30));
    painter.drawRect(
        QRectF(base.x() - topHalf * 1.35, towerTop - height * 0.02, topHalf * 2.7, height * 0.025));
    painter.setBrush(look.accent.lighter(120));
    painter.drawRect(
        QRectF(base.x() - topHalf * 0.8, towerTop - height * 0.14, topHalf * 1.6, height * 0.12));
    QPainterPath roof;
    roof.moveTo(base.x() - topHalf * 1.05, towerTop - height * 0.14);
    roof.lineTo(base.x() + topHalf * 1.05, towerTop - height * 0.14);
    roof.lineTo(base.x(), towerTop - height * 0.22);
    roof.closeSubpath();
    painter.fillPath(roof, QColor(0x2b, 0x2b, 0x30));
}

/// Layered dunes under a low sun, with a caravan walking along a crest.
void paintDunes(QPainter &painter, const QRectF &area, const WorkLook &look, QRandomGenerator &random,
                bool caravan)
{
    // The sun's horizontal place is the first random draw here, so dunes and caravan layout depend
    // on it through the shared generator.
    const QPointF sun(area.left() + area.width() * between(random, 0.25, 0.75),
                      area.top() + area.height() * 0.32);
    const double sunRadius = area.width() * 0.11;
    QRadialGradient halo(sun, sunRadius * 2.6);
    halo.setColorAt(0, withAlpha(look.accent, 230));
    halo.setColorAt(1, withAlpha(look.accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(sun, sunRadius * 2.6, sunRadius * 2.6);
    painter.setBrush(look.accent);
    painter.drawEllipse(sun, sunRadius, sunRadius);

    const int layers = 4;
    for (int layer = 0; layer < layers; ++layer) {
        // Crests lie at 48%, 61%, 74% and 87% of the height. Later, lower layers are painted over
        // earlier ones, and layers alternate two and three humps.
        const double crest = area.top() + area.height() * (0.48 + layer * 0.13);
        QPainterPath dune;
        dune.moveTo(area.left(), area.bottom());
        dune.lineTo(area.left(), crest + between(random, -10, 10));
        const int humps = 2 + layer % 2;
        for (int hump = 0; hump < humps; ++hump) {
            const double x0 = area.left() + area.width() * hump / humps;
            const double x1 = area.left() + area.width() * (hump + 1) / humps;
            dune.cubicTo(QPointF(x0 + (x1 - x0) * 0.3, crest - area.height() * between(random, 0.06, 0.14)),
                         QPointF(x0 + (x1 - x0) * 0.7, crest + area.height() * between(random, -0.02, 0.05)),
                         QPointF(x1, crest + between(random, -8, 8)));
        }
        dune.lineTo(area.right(), area.bottom());
        dune.closeSubpath();
        const double depth = double(layer) / (layers - 1);
        // Blends from top toward bottom colour by 0.35 + 0.65*depth: the farthest layer is 35% of
        // the way, the nearest is the bottom colour itself.
        const QColor shade = QColor::fromRgbF(
            look.top.redF() + (look.bottom.redF() - look.top.redF()) * (0.35 + 0.65 * depth),
            look.top.greenF() + (look.bottom.greenF() - look.top.greenF()) * (0.35 + 0.65 * depth),
            look.top.blueF() + (look.bottom.blueF() - look.top.blueF()) * (0.35 + 0.65 * depth));
        painter.fillPath(dune, shade);
    }
    if (!caravan) {
        return;
    }
    // Camels as small silhouettes on the crest of the second layer.
    painter.setBrush(withAlpha(look.ink, 230));
    painter.setPen(QPen(withAlpha(look.ink, 230), area.width() * 0.006));
    const double size = area.width() * 0.05;
    // The caravan is placed at a fixed 58% of the height, not on a traced crest. Camels run from
    // 20% to 60% of the width, each set 0.12*size higher than the one before.
    const double y = area.top() + area.height() * 0.58;
    for (int camel = 0; camel < 5; ++camel) {
        const double x = area.left() + area.width() * (0.2 + camel * 0.1);
        const double rise = -camel * size * 0.12;
        painter.drawEllipse(QPointF(x, y + rise), size * 0.55, size * 0.28);
        painter.drawEllipse(QPointF(x - size * 0.05, y + rise - size * 0.25), size * 0.25, size * 0.2);
        painter.drawLine(QPointF(x + size * 0.45, y + rise - size * 0.05),
                         QPointF(x + size * 0.75, y + rise - size * 0.45));
        painter.drawEllipse(QPointF(x + size * 0.8, y + rise - size * 0.48), size * 0.13, size * 0.08);
        for (const double leg : {-0.35, -0.15, 0.2, 0.38}) {
            painter.drawLine(QPointF(x + size * leg, y + rise + size * 0.2),
                             QPointF(x + size * leg, y + rise + size * 0.75));
        }
    }
}

// Recursive binary tree: each call draws one segment and, above depth 0, two children turned by
// the same random spread either way. Depth 5 gives 63 segments per tree. The sine is subtracted
// because screen y points down, so angle pi/2 grows upward.
void paintBranch(QPainter &painter, const QPointF &from, double angle, double length, int depth,
                 QRandomGenerator &random, const QColor &colour)
{
    const QPointF to(from.x() + length * std::cos(angle), from.y() - length * std::sin(angle));
    // Pen width shrinks with depth: 6.5 px at depth 5 down to the 0.8 px floor at depth 0.
    painter.setPen(QPen(colour, std::max(0.8, depth * 1.3), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    if (depth == 0) {
        return;
    }
    const double spread = between(random, 0.35, 0.6);
    paintBranch(painter, to, angle + spread, length * between(random, 0.62, 0.78), depth - 1, random, colour);
    paintBranch(painter, to, angle - spread, length * between(random, 0.62, 0.78), depth - 1, random, colour);
}

/// Bare trees on snow; blossom instead of snowflakes when flowering.
void paintOrchard(QPainter &painter, const QRectF &area, const WorkLook &look, QRandomGenerator &random,
                  int trees, bool flowering)
{
    const double ground = area.top() + area.height() * 0.74;
    QPainterPath snow;
    snow.moveTo(area.left(), area.bottom());
    snow.lineTo(area.left(), ground);
    snow.cubicTo(QPointF(area.left() + area.width() * 0.3, ground - area.height() * 0.05),
                 QPointF(area.left() + area.width() * 0.7, ground + area.height() * 0.04),
                 QPointF(area.right(), ground - area.height() * 0.02));
    snow.lineTo(area.right(), area.bottom());
    snow.closeSubpath();
    painter.fillPath(snow, flowering ? QColor(0xc8, 0xdf, 0xa8) : look.bottom);

    const QColor bark(0x4a, 0x3b, 0x33);
    for (int tree = 0; tree < trees; ++tree) {
        // Trees are centred in equal slots, (tree+0.5)/trees of the width, with up to 8 px of
        // jitter.
        const double x = area.left() + area.width() * (tree + 0.5) / trees + between(random, -8, 8);
        const double scale = between(random, 0.8, 1.1) * area.height() * 0.14;
        const QPointF root(x, ground + between(random, -2, 6));
        // Its shadow on the ground, as Lena counts them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(look.accent, 60));
        painter.drawEllipse(QPointF(root.x() + scale * 0.6, root.y() + 4), scale * 0.8, scale * 0.08);
        paintBranch(painter, root, std::numbers::pi / 2 + between(random, -0.08, 0.08), scale, 5, random,
                    bark);
    }
    painter.setPen(Qt::NoPen);
    // Blossom is scattered only above the ground line, snowflakes over the whole area, in
    // different counts and sizes.
    const int flakes = flowering ? 160 : 120;
    for (int flake = 0; flake < flakes; ++flake) {
        const QPointF point(between(random, area.left(), area.right()),
                            between(random, area.top(), flowering ? ground : area.bottom()));
        const double radius = between(random, 1.0, flowering ? 3.2 : 2.4);
        painter.setBrush(flowering ? withAlpha(QColor(0xf7, 0xc6, 0xd4), 220) : withAlpha(Qt::white, 210));
        painter.drawEllipse(point, radius, radius);
    }
}

// The rim is traced with four points per tooth: the first two at full radius form the tooth's flat
// top, the next two at 0.86 form the gap. For 14 teeth that is 56 points. The hub circle plus
// odd-even fill cuts a hole in the middle.
void paintGear(QPainter &painter, const QPointF &centre, double radius, int teeth, const QColor &colour)
{
    QPainterPath gear;
    for (int step = 0; step < teeth * 4; ++step) {
        const double angle = 2 * std::numbers::pi * step / (teeth * 4);
        const double r = (step % 4 == 0 || step % 4 == 1) ? radius : radius * 0.86;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (step == 0) {
            gear.moveTo(point);
        } else {
            gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    gear.addEllipse(centre, radius * 0.3, radius * 0.3);
    gear.setFillRule(Qt::OddEvenFill);
    painter.fillPath(gear, colour);
}

/// A clock face with brass rim and gears behind it, its hands at hour:minute.
void paintClock(QPainter &painter, const QPointF &centre, double radius, const WorkLook &look, double hour,
                double minute)
{
    paintGear(painter, QPointF(centre.x() - radius * 0.95, centre.y() + radius * 0.7), radius * 0.55, 14,
              withAlpha(look.accent, 150));
    paintGear(painter, QPointF(centre.x() + radius * 1.0, centre.y() - radius * 0.65), radius * 0.42, 11,
              withAlpha(look.accent, 120));
    painter.setPen(Qt::NoPen);
    QRadialGradient rim(centre, radius * 1.1);
    rim.setColorAt(0.85, look.accent.lighter(130));
    rim.setColorAt(1.0, look.accent.darker(160));
    painter.setBrush(rim);
    painter.drawEllipse(centre, radius * 1.1, radius * 1.1);
    painter.setBrush(QColor(0xfb, 0xf5, 0xe6));
    painter.drawEllipse(centre, radius, radius);
    const QColor ink(0x2a, 0x1e, 0x16);
    // Ticks are measured clockwise from twelve (x by sine, y by minus cosine); every fifth is
    // longer and thicker.
    for (int tick = 0; tick < 60; ++tick) {
        const double angle = 2 * std::numbers::pi * tick / 60;
        const bool hourTick = tick % 5 == 0;
        const double inner = radius * (hourTick ? 0.8 : 0.9);
        painter.setPen(QPen(ink, hourTick ? radius * 0.04 : radius * 0.012, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(centre.x() + inner * std::sin(angle), centre.y() - inner * std::cos(angle)),
                         QPointF(centre.x() + radius * 0.95 * std::sin(angle),
                                 centre.y() - radius * 0.95 * std::cos(angle)));
    }
    const auto hand = [&](double fraction, double length, double width) {
        const double angle = 2 * std::numbers::pi * fraction;
        painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(
            centre, QPointF(centre.x() + length * std::sin(angle), centre.y() - length * std::cos(angle)));
    };
    // The hour hand moves with the minutes: at 3:17 it is at (3 + 17/60)/12, about 0.274 of a
    // turn, while the minute hand is at 17/60.
    hand((hour + minute / 60) / 12, radius * 0.5, radius * 0.07);
    hand(minute / 60, radius * 0.75, radius * 0.045);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.accent.darker(140));
    painter.drawEllipse(centre, radius * 0.07, radius * 0.07);
}

void paintRings(QPainter &painter, const QPointF &centre, double radius, const WorkLook &look)
{
    painter.setBrush(Qt::NoBrush);
    // Six rings shrink from the full radius to 0.25 of it, fading from alpha 220 to 70.
    for (int ring = 0; ring < 6; ++ring) {
        painter.setPen(QPen(withAlpha(look.accent, 220 - ring * 30), radius * 0.04));
        const double r = radius * (1.0 - ring * 0.15);
        painter.drawEllipse(centre, r, r);
    }
}

/// The motif of look inside area, as the centre piece of a cover.
void paintCoverMotif(QPainter &painter, const QRectF &area, const WorkLook &look, QRandomGenerator &random)
{
    const QPointF centre = area.center();
    const double size = std::min(area.width(), area.height());
    // Scenes sit in a plate with rounded corners, as an inset picture on a printed cover.
    QPainterPath plate;
    plate.addRoundedRect(area, 14, 14);
    // Drawn after restore, so the outline is not cut by the clip that bounds the scene.
    const auto framePlate = [&] {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(look.accent, 170), 1.5));
        painter.drawPath(plate);
    };
    switch (look.motif) {
    case Motif::lighthouse: {
        painter.save();
        painter.setClipPath(plate);
        painter.fillRect(area, look.top.lighter(115));
        paintWaves(painter,
                   QRectF(area.left(), area.top() + area.height() * 0.72, area.width(), area.height() * 0.28),
                   look, random);
        paintLighthouse(painter, QPointF(centre.x(), area.top() + area.height() * 0.76), area.height() * 0.75,
                        look, -0.18);
        painter.restore();
        framePlate();
        return;
    }
    case Motif::dunes:
        painter.save();
        painter.setClipPath(plate);
        paintDunes(painter, area, look, random, true);
        painter.restore();
        framePlate();
        return;
    case Motif::orchard:
        painter.save();
        painter.setClipPath(plate);
        painter.fillRect(area, look.top.darker(108));
        paintOrchard(painter, area, look, random, 3, false);
        painter.restore();
        framePlate();
        return;
    case Motif::clock:
        // Clock and rings are drawn without the clipped plate or its frame.
        paintClock(painter, centre, size * 0.34, look, 3, 17);
        return;
    case Motif::rings:
        paintRings(painter, centre, size * 0.4, look);
        return;
    }
}

QFont serifFont(int pixelSize, QFont::Weight weight)
{
    QFont font(u"Noto Serif"_s);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

/// QPainter needs a QGuiApplication for its fonts; without one a picture with text cannot be drawn.
void requireGuiApplication()
{
    // qobject_cast yields null both without an application object and with a plain
    // QCoreApplication.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) {
        throw StateError(u"Demo covers are drawn in a process with a QGuiApplication."_s);
    }
}

QByteArray drawFigure(const WorkLook &look, const QString &figureId)
{
    // Seeded by figure id alone, so a figure id shared by several works gives the same layout in
    // each, with that work's colours.
    QRandomGenerator random = generatorFor(figureId);
    QImage image(figureWidth, figureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, figureWidth, figureHeight);

    // Each figure at its own time of day: the sky's colours move between the work's own and dusk.
    const double dusk = between(random, 0.0, 0.6);
    QLinearGradient sky(0, 0, 0, figureHeight);
    sky.setColorAt(0, look.top.darker(100 + int(dusk * 80)));
    sky.setColorAt(0.7, look.top.lighter(110 + int((1 - dusk) * 30)));
    sky.setColorAt(1, look.bottom);
    painter.fillRect(area, sky);

    switch (look.motif) {
    case Motif::lighthouse: {
        painter.setPen(Qt::NoPen);
        for (int star = 0; star < 60; ++star) {
            // Stars fall only in the upper half of the image.
            painter.setBrush(withAlpha(look.ink, int(between(random, 60, 200))));
            const double radius = between(random, 0.6, 1.8);
            painter.drawEllipse(
                QPointF(between(random, 0, figureWidth), between(random, 0, figureHeight * 0.5)), radius,
                radius);
        }
        paintWaves(painter, QRectF(0, figureHeight * 0.68, figureWidth, figureHeight * 0.32), look, random);
        paintLighthouse(painter, QPointF(figureWidth * between(random, 0.25, 0.75), figureHeight * 0.72),
                        figureHeight * 0.6, look, between(random, -0.5, 0.3));
        break;
    }
    case Motif::dunes:
        // Whether a caravan appears and how many trees (4 to 6) grow, and whether they flower, are
        // also random draws, kept in this order.
        paintDunes(painter, area, look, random, random.bounded(2) == 0);
        break;
    case Motif::orchard:
        paintOrchard(painter, area, look, random, 4 + random.bounded(3), random.bounded(2) == 0);
        break;
    case Motif::clock: {
        // A bench under a lamp, with a clock on the wall behind it.
        const QPointF lamp(figureWidth * between(random, 0.2, 0.8), figureHeight * 0.15);
        QRadialGradient light(lamp, figureHeight * 0.8);
        light.setColorAt(0, withAlpha(look.accent, 150));
        light.setColorAt(1, withAlpha(look.accent, 0));
        painter.fillRect(area, light);
        painter.fillRect(QRectF(0, figureHeight * 0.78, figureWidth, figureHeight * 0.22),
                         look.bottom.darker(150));
        painter.fillRect(QRectF(0, figureHeight * 0.76, figureWidth, figureHeight * 0.03),
                         look.accent.darker(200));
        paintClock(painter, QPointF(figureWidth * between(random, 0.42, 0.58), figureHeight * 0.42),
                   figureHeight * 0.24, look, random.bounded(12), random.bounded(60));
        // Two smaller clocks on the wall either side, and a pocket watch on the bench.
        for (const double x : {0.12, 0.88}) {
            paintClock(painter, QPointF(figureWidth * x, figureHeight * between(random, 0.22, 0.34)),
                       figureHeight * 0.07, look, random.bounded(12), random.bounded(60));
        }
        // The pocket watch goes near one end of the bench or the other, never in the middle.
        const double watch = random.bounded(2) == 0 ? between(random, 0.2, 0.3) : between(random, 0.7, 0.8);
        paintClock(painter, QPointF(figureWidth * watch, figureHeight * 0.7), figureHeight * 0.05, look,
                   random.bounded(12), random.bounded(60));
        break;
    }
    case Motif::rings:
        paintRings(painter, area.center(), figureHeight * 0.35, look);
        break;
    }
    // A soft vignette, as on a printed plate.
    QRadialGradient vignette(area.center(), figureWidth * 0.7);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 70));
    painter.fillRect(area, vignette);
    painter.end();
    return encodePng(image);
}

} // namespace

QByteArray demoCoverPng(const DemoWork &work, const DemoEdition &edition)
{
    requireGuiApplication();
    const WorkLook look = lookOf(work);
    // Seeded per work, not per edition, so every edition of a work shares the same motif and only
    // title and language line differ.
    QRandomGenerator random = generatorFor(work.workId + u"/cover"_s);
    QImage image(coverWidth, coverHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, 0, coverHeight);
    background.setColorAt(0, look.top);
    background.setColorAt(1, look.bottom);
    painter.fillRect(image.rect(), background);
    // The spine's shade along the left edge, as on a printed cover.
    QLinearGradient spine(0, 0, 28, 0);
    spine.setColorAt(0, QColor(0, 0, 0, 90));
    spine.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, 28, coverHeight), spine);

    // The frame is inset 24 px, giving 352 by 552. The motif plate is 320 by 270 at y 210, between
    // the title block (y 56 to 196) and the language line.
    const QRectF frame(24, 24, coverWidth - 48, coverHeight - 48);
    paintCoverMotif(painter, QRectF(frame.left() + 16, 210, frame.width() - 32, 270), look, random);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(look.accent, 200), 2));
    painter.drawRect(frame);
    painter.setPen(QPen(withAlpha(look.accent, 120), 1));
    painter.drawRect(frame.adjusted(6, 6, -6, -6));

    painter.setPen(look.ink);
    // Titles longer than 18 characters drop from 40 to 34 px; word wrap in the 140 px box handles
    // the rest.
    painter.setFont(serifFont(edition.title.size() > 18 ? 34 : 40, QFont::Bold));
    painter.drawText(QRectF(frame.left() + 20, 56, frame.width() - 40, 140),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, edition.title);
    painter.setPen(QPen(withAlpha(look.accent, 220), 1.5));
    painter.drawLine(QPointF(coverWidth / 2.0 - 40, 196), QPointF(coverWidth / 2.0 + 40, 196));

    painter.setPen(withAlpha(look.ink, 220));
    QFont small = serifFont(15, QFont::Normal);
    small.setLetterSpacing(QFont::PercentageSpacing, 118);
    painter.setFont(small);
    painter.drawText(QRectF(frame.left(), frame.bottom() - 64, frame.width(), 40), Qt::AlignCenter,
                     u"LUNVERIS DEMO EDITION · "_s + edition.languageCode.toUpper());
    painter.end();
    return encodePng(image);
}

QByteArray demoFigurePng(const DemoWork &work, const QString &figureId)
{
    // Every start describes each package again to find it in the data folder, and the languages of a
    // work share their figures: each is drawn once per process.
    static QMutex drawnMutex;
    static QHash<QString, QByteArray> drawn;
    // A newline separates the work id from the figure id in the key, so the two parts don't run
    // together.
    const QString key = work.workId + u'\n' + figureId;
    {
        QMutexLocker lock(&drawnMutex);
        if (const auto found = drawn.constFind(key); found != drawn.cend()) {
            return *found;
        }
    }
    // Drawing happens outside the lock, so two threads asking for the same figure at once may both
    // draw it. Drawing is seeded, so both produce equal bytes and the second insert replaces an
    // equal value.
    QByteArray png = drawFigure(lookOf(work), figureId);
    QMutexLocker lock(&drawnMutex);
    drawn.insert(key, png);
    return png;
}

} // namespace lunveris::demo
