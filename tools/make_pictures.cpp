// Draws every built-in picture of Tavelo with QPainter.
//
//   make_pictures OUTDIR
//
// Writes into OUTDIR:
//   puzzle.jpg                       the puzzle picture (final file)
//   finish.png, mascot0..5.png       faces that make_pictures.sh encodes as GIF
//   tavelo32.png, tavelo16.png       the two images of tavelo.ico
//   mailbox32.png                    the image of mailbox.ico
//   icons/16.png .. icons/256.png    desktop icons (final files)
//   lists/*16.png, lists/*32.png     the chooser's drive and folder icons (final files)
//
// and each picture the windows show, drawn again at twice its size for screens that
// show two pixels for each of the picture's (final for JPEG and PNG, encoded by the
// script otherwise): puzzle@2x.jpg, finish@2x.png, mascot0..5@2x.png, tavelo64.png
// (tavelo@2x.ico, beside tavelo.ico's 32 for its 16) and mailbox64.png (mailbox@2x.ico).
//
// Everything is drawn from shapes and gradients: no fonts and no outside
// images. Run it with QT_QPA_PLATFORM=offscreen.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Renders a set of pictures with QPainter and writes them to a directory named on the command
// line. One parametrised face routine serves finish picture, mascots and larger icons; a pixel map
// and grid-based drawings supply the rest. Anti-aliased faces and icons meant for formats without
// partial transparency have their edges hardened first and, for 16-colour icons, their colours
// reduced second. The landscape is painted back to front by helpers sharing one painter, so call
// order decides what covers what, and each helper leaves its own pen and brush set. A failed write
// is reported, the rest still run, and the exit code records it.
constexpr double kPi = 3.14159265358979323846;

// A tiny fixed-seed generator: grass, leaves and pebbles land in the same
// places on every run, so the committed pictures can be regenerated exactly.
class Scatter {
public:
    // Each routine that scatters details builds its own generator from its own seed, so an extra
    // draw in one moves nothing in the others. Within a routine, adding, dropping or reordering a
    // draw shifts everything placed after it.
    explicit Scatter(std::uint32_t seed) : state_(seed) {}
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The multiplier is
        // one more than a multiple of 4 and the increment is odd, so the state runs through all
        // 2^32 values before repeating, whatever the seed, zero included.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest 8 are dropped.
        // The result lies in [0, 1) and never reaches 1. Seed 7 gives state 1025555898, shifted to
        // 4006077, which is about 0.239.
        return double(state_ >> 8) / double(1u << 24);
    }
    // Can return lo but stops short of hi, because next() stays below 1.
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t state_;
};

QImage blankImage(int w, int h)
{
    // QPainter blends fastest in the premultiplied layout. Results are converted to plain ARGB32
    // before their pixels are inspected or saved.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    img.fill(Qt::transparent);
    return img;
}

// GIF and ICO only know "shown" or "not shown" for a pixel. A pixel that is
// at least half covered becomes fully opaque in its own colour, the rest
// becomes fully transparent. The face rims are black, so the kept edge
// pixels are black too and the cut stays clean.
QImage hardenEdges(const QImage& soft)
{
    // The conversion undoes premultiplication, and that must come before alpha is forced to 255. A
    // half-covered red pixel is stored premultiplied as about (128, 0, 0) and comes back here as
    // full red; without this step the kept edges would turn dark. The caller's image is left as it
    // was.
    QImage img = soft.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xff000000u) : 0u;
    }
    return img;
}

// The two icons are 16-colour files. Rather than leave the choice of colours
// to the encoder, every opaque pixel is moved to the nearest colour of a
// palette picked for the icon, so the encoder has nothing left to reduce.
QImage limitColours(const QImage& img, const std::vector<QRgb>& palette)
{
    // Expects hardened input: any pixel whose alpha is not zero comes out opaque, so a faint edge
    // pixel of alpha 10 would turn solid and thicken the shape.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            // The palette must hold at least one colour, since front() on an empty vector is
            // undefined.
            QRgb best = palette.front();
            // A negative distance means that no candidate has been measured yet, so the first
            // palette entry is accepted whatever its distance.
            long bestDistance = -1;
            for (QRgb c : palette) {
                const long dr = qRed(c) - qRed(line[x]);
                const long dg = qGreen(c) - qGreen(line[x]);
                const long db = qBlue(c) - qBlue(line[x]);
                // Squared distance with green weighted most, as the eye notices green differences
                // most. The largest possible value, 9 * 255 * 255 = 585225, fits easily even in a
                // 32-bit long.
                const long d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
                // The strict comparison lets the earlier palette entry win a tie.
                if (bestDistance < 0 || d < bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
            line[x] = best | 0xff000000u;
        }
    }
    return out;
}

// Takes radians. Picture y grows downwards, so growing angles turn clockwise on screen, whereas
// the degree angles passed to QPainterPath arcs turn anticlockwise.
QPointF polar(QPointF c, double r, double angle)
{
    return c + QPointF(r * std::cos(angle), r * std::sin(angle));
}

// ---------------------------------------------------------------------------
// The smiley: icon, finish picture, mascot frames and desktop icons.

enum class Mood { Resting, Blinking, Beaming, Annoyed, Yawning, Laughing };

// Filled by position, as in FaceLook{rim, shaded, snap}, so reordering the fields silently changes
// what the callers ask for.
struct FaceLook {
    double rim = 2.0;     // black outline, in pixels
    bool shaded = true;   // soft gradient and shine; flat colour for 16-colour icons
    bool snap = false;    // put small features on whole pixels (tiny icons)
};

const QColor kInk(0, 0, 0);
const QColor kFaceYellow(0xff, 0xd8, 0x2a);

// Centre of a feature of the given pixel extent, moved so that it covers
// whole pixels when that extent is a whole number.
double snapped(double centre, double extent)
{
    // Whether a feature is an even or odd number of pixels wide decides where its centre must sit.
    // A width of 3.68 rounds to 4, so a centre of 10.72 moves to the pixel boundary 11 and the
    // feature spans 9 to 13. A width of 7.36 rounds to 7, so a centre of 21.44 moves to the pixel
    // middle 21.5.
    const long cells = std::lround(extent);
    if (cells % 2 == 0)
        return std::round(centre);
    return std::floor(centre) + 0.5;
}

// Paints one face inside the ellipse of radii rx and ry around c, in layers: black disk, yellow
// disk, shine, eyes, mouth. Both radii must be larger than look.rim. Everything on the face is
// placed in fractions of the radii, so the same numbers serve a 32-pixel icon and the large finish
// picture.
void drawSmiley(QPainter& p, QPointF c, double rx, double ry, Mood mood, const FaceLook& look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Strokes and eyes scale with the smaller radius, so they keep their shape when the face is
    // stretched; positions made by at() stretch with the face.
    const double r = std::min(rx, ry);
    auto at = [&](double ux, double uy) { return QPointF(c.x() + ux * rx, c.y() + uy * ry); };

    // Rim and face.
    p.setBrush(kInk);
    // The rim is not stroked: it is the part of this black disk that the smaller yellow disk
    // leaves uncovered, so the outer edge lies exactly on rx and ry.
    p.drawEllipse(c, rx, ry);
    const double fx = rx - look.rim;
    const double fy = ry - look.rim;
    if (look.shaded) {
        // The focal point sits up and to the left of the centre, which shifts the bright spot
        // there while the dark stops still follow the rim. It must stay inside the gradient's
        // circle.
        QRadialGradient g(c, std::max(fx, fy), at(-0.35, -0.45));
        g.setColorAt(0.0, QColor(0xff, 0xf6, 0xb0));
        g.setColorAt(0.5, kFaceYellow);
        g.setColorAt(0.92, QColor(0xf7, 0xb8, 0x10));
        g.setColorAt(1.0, QColor(0xe8, 0x9c, 0x00));
        p.setBrush(g);
    } else {
        p.setBrush(kFaceYellow);
    }
    p.drawEllipse(c, fx, fy);

    if (look.shaded && r > 20) {
        // A soft shine on the upper left of the face.
        p.save();
        // The shine is built around the origin and then moved, tilted and flattened to 55 percent.
        // The gradient is flattened together with the ellipse, so it still fades to nothing
        // exactly at the edge. The inner save and restore keep this transform away from the
        // features drawn next.
        p.translate(at(-0.40, -0.52));
        p.rotate(-35);
        QRadialGradient shine(QPointF(0, 0), 0.30 * r);
        shine.setColorAt(0.0, QColor(255, 255, 255, 150));
        shine.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(shine);
        p.scale(1.0, 0.55);
        p.drawEllipse(QPointF(0, 0), 0.30 * r, 0.30 * r);
        p.restore();
    }

    // The lower limits keep lines and eyes visible on small faces. With r = 16 the stroke is 1.76,
    // and the eyes have radii 1.84 and 3.2; the limits of 1.0 and 1.5 take over only on smaller
    // faces.
    const double stroke = std::max(1.0, 0.11 * r);
    const double eyeRx = std::max(1.0, 0.115 * r);
    const double eyeRy = std::max(1.5, 0.20 * r);
    QPointF eyes[2] = {at(-0.33, -0.27), at(0.33, -0.27)};
    if (look.snap) {
        // At radius 16 in a 32-pixel image the eyes move from x = 10.72 and 21.28 to 11 and 21,
        // which keeps them symmetric about the centre at 16.
        for (QPointF& e : eyes)
            e = QPointF(snapped(e.x(), 2 * eyeRx), snapped(e.y(), 2 * eyeRy));
    }

    QPen line(kInk, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Eyes.
    switch (mood) {
    // The pen is still off from the start of the routine, so these ellipses get no outline and
    // keep exactly their given radii.
    case Mood::Resting:
    case Mood::Beaming:
        p.setBrush(kInk);
        for (const QPointF& e : eyes)
            p.drawEllipse(e, eyeRx, eyeRy);
        break;
    case Mood::Blinking:
    case Mood::Annoyed: {
        // Straight lids; an annoyed face tilts them down towards the nose.
        const double half = 1.6 * eyeRx;
        // A zero tilt makes the same two lines below horizontal, so blinking needs no code of its
        // own.
        const double tilt = mood == Mood::Annoyed ? 0.35 * eyeRx : 0.0;
        QPen lid = line;
        lid.setWidthF(0.9 * stroke);
        p.setPen(lid);
        p.setBrush(Qt::NoBrush);
        const QPointF l = eyes[0] + QPointF(0, 0.2 * eyeRy);
        const QPointF rr = eyes[1] + QPointF(0, 0.2 * eyeRy);
        // With y growing downwards, the left lid starts high at the outer end and finishes low at
        // the nose. The right lid swaps the signs to mirror it.
        p.drawLine(l + QPointF(-half, -tilt), l + QPointF(half, tilt));
        p.drawLine(rr + QPointF(-half, tilt), rr + QPointF(half, -tilt));
        break;
    }
    case Mood::Yawning:
    case Mood::Laughing: {
        // Squeezed eyes: drowsy curves for a yawn, tight arches for a laugh.
        const double half = 1.7 * eyeRx;
        // This is the height of the curve's middle, negative for upwards. A quadratic curve
        // reaches half way to its control point, so the control point below is placed at twice
        // this value.
        const double bend = (mood == Mood::Laughing ? -1.3 : 0.9) * eyeRx;
        QPen lid = line;
        lid.setWidthF(0.9 * stroke);
        p.setPen(lid);
        p.setBrush(Qt::NoBrush);
        for (const QPointF& e0 : eyes) {
            const QPointF e = e0 + QPointF(0, 0.25 * eyeRy);
            QPainterPath arch;
            arch.moveTo(e + QPointF(-half, 0));
            arch.quadTo(e + QPointF(0, 2 * bend), e + QPointF(half, 0));
            p.drawPath(arch);
        }
        break;
    }
    }

    // Mouth.
    p.setBrush(Qt::NoBrush);
    switch (mood) {
    case Mood::Resting:
    case Mood::Blinking: {
        // The smile is the lower part of this ellipse, whose lowest point is at 0.52. Arc angles
        // run anticlockwise from three o'clock with 270 at the bottom, so the sweep from 205 to
        // 335 is symmetric.
        const QRectF bowl(at(-0.56, -0.48), at(0.56, 0.52));
        QPainterPath smile;
        // Starting with arcMoveTo matters: arcTo on an empty path would first draw a line from the
        // origin to the start of the arc.
        smile.arcMoveTo(bowl, 205);
        smile.arcTo(bowl, 205, 130);
        QPen pen = line;
        pen.setWidthF(1.1 * stroke);
        p.setPen(pen);
        p.drawPath(smile);
        break;
    }
    case Mood::Beaming: {
        // A wide crescent grin.
        const QRectF outer(at(-0.66, -0.62), at(0.66, 0.58));
        // The two ellipses share their width, and their heights are matched so that they meet at
        // 195 and 345 degrees. The outer one is there at -0.02 + 0.60 * 0.2588 = 0.135, the inner
        // one at 0.042 + 0.36 * 0.2588 = 0.135. Changing one box without the other puts a step
        // into the corners of the mouth.
        const QRectF inner(at(-0.66, -0.318), at(0.66, 0.402));
        QPainterPath grin;
        grin.arcMoveTo(outer, 195);
        grin.arcTo(outer, 195, 150);
        // The inner arc runs back from right to left, so the outline goes once around the crescent
        // instead of crossing itself.
        grin.arcTo(inner, 345, -150);
        grin.closeSubpath();
        QPen pen = line;
        pen.setWidthF(0.6 * stroke);
        p.setPen(pen);
        p.setBrush(kInk);
        p.drawPath(grin);
        break;
    }
    case Mood::Annoyed: {
        QPen pen = line;
        pen.setWidthF(1.1 * stroke);
        p.setPen(pen);
        p.drawLine(at(-0.30, 0.45), at(0.30, 0.45));

        // A little red vein mark on the forehead.
        const QPointF m = at(0.42, -0.60);
        const double s = 0.16 * r;
        QPen vein(QColor(0xe0, 0x12, 0x12), std::max(1.0, 0.085 * r), Qt::SolidLine, Qt::RoundCap);
        p.setPen(vein);
        for (int q = 0; q < 4; ++q) {
            // The two bits of q pick the four corners around m: 0 is upper left, 1 upper right, 2
            // lower left and 3 lower right.
            const double dx = (q & 1) ? 1.0 : -1.0;
            const double dy = (q & 2) ? 1.0 : -1.0;
            const QPointF hub = m + QPointF(dx * s, dy * s);
            // The y sign is turned because arc angles count with y upwards. For q = 0 the result
            // is atan2(-1, 1) = -45 degrees, which points down and right from the upper left
            // corner, and the arc covers 50 degrees either side of it.
            const double facing = std::atan2(dy, -dx) * 180.0 / kPi; // towards the mark's centre
            const QRectF box(hub - QPointF(0.85 * s, 0.85 * s), hub + QPointF(0.85 * s, 0.85 * s));
            QPainterPath piece;
            piece.arcMoveTo(box, facing - 50);
            piece.arcTo(box, facing - 50, 100);
            p.drawPath(piece);
        }
        break;
    }
    case Mood::Yawning: {
        QPen pen = line;
        pen.setWidthF(0.9 * stroke);
        p.setPen(pen);
        p.setBrush(QColor(0x6a, 0x0c, 0x10));
        p.drawEllipse(at(0, 0.46), 0.17 * rx, 0.21 * ry);
        break;
    }
    case Mood::Laughing: {
        // A wide open laugh: straight top edge, round bottom, teeth and tongue.
        const double top = 0.14;
        // The box is centred on the straight top edge, so the arc starts exactly where the line
        // before it ended, at angle 0, and its negative sweep runs clockwise through the bottom
        // back to the left corner.
        const QRectF bowl(at(-0.58, top - 0.60), at(0.58, top + 0.60));
        QPainterPath mouth;
        mouth.moveTo(at(-0.58, top));
        mouth.lineTo(at(0.58, top));
        mouth.arcTo(bowl, 0, -180);
        mouth.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe3, 0x1c, 0x23));
        p.drawPath(mouth);
        p.save();
        // Tongue and teeth are drawn larger than the opening and cut to its shape. The tongue
        // reaches down to top + 0.74 while the mouth ends at top + 0.60.
        p.setClipPath(mouth);
        p.setBrush(QColor(0xff, 0x80, 0x8c));
        p.drawEllipse(at(0, top + 0.56), 0.30 * rx, 0.18 * ry);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at(-0.6, top - 0.02), at(0.6, top + 0.11)));
        p.restore();
        // The outline follows after the clip is lifted. Under the clip the outer half of its width
        // would be lost, and drawn earlier it would be covered by the teeth.
        QPen pen = line;
        pen.setWidthF(0.9 * stroke);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(mouth);
        break;
    }
    }
    // Returns pen, brush, render hints and transform to the caller as they were.
    p.restore();
}

// Returns soft anti-aliased edges; a caller that needs fully opaque or fully clear pixels must
// pass the result through hardenEdges. A radius of size / 2 makes the face touch all four sides.
QImage smileyImage(int size, double radius, double rim, bool shaded, bool snap)
{
    QImage img = blankImage(size, size);
    QPainter p(&img);
    const QPointF c(size / 2.0, size / 2.0);
    drawSmiley(p, c, radius, radius, Mood::Resting, FaceLook{rim, shaded, snap});
    return img;
}

// At 16 x 16 a drawn circle turns to mush, so the smallest icon is laid
// out pixel by pixel: '#' rim and features, 'Y' face.
QImage tinySmiley()
{
    // The map must stay at 16 rows of 16 characters, since the loops read exactly that many. Any
    // character other than '#' and 'Y' leaves the pixel transparent.
    static const char* const rows[16] = {
        ".....######.....",
        "...##YYYYYY##...",
        "..#YYYYYYYYYY#..",
        ".#YYYYYYYYYYYY#.",
        ".#YY##YYYY##YY#.",
        "#YYY##YYYY##YYY#",
        "#YYY##YYYY##YYY#",
        "#YYYYYYYYYYYYYY#",
        "#YYYYYYYYYYYYYY#",
        "#YY#YYYYYYYY#YY#",
        "#YYY#YYYYYY#YYY#",
        ".#YYY######YYY#.",
        ".#YYYYYYYYYYYY#.",
        "..#YYYYYYYYYY#..",
        "...##YYYYYY##...",
        ".....######.....",
    };
    // Whole-pixel fills without anti-aliasing give pixels that are either opaque or clear, in two
    // colours, so this image needs neither hardening nor colour reduction.
    QImage img = blankImage(16, 16);
    QPainter p(&img);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            switch (rows[y][x]) {
            case '#': p.fillRect(x, y, 1, 1, kInk); break;
            case 'Y': p.fillRect(x, y, 1, 1, kFaceYellow); break;
            default: break;
            }
        }
    }
    return img;
}

// The faces are drawn at `scale` pixels for each pixel of their size: 2 for a 2x screen.
QImage finishPicture(int scale)
{
    // Centre 99 and radius 95 leave a 4-pixel margin. Size, centre, radii and rim are all
    // multiplied by scale, so the doubled picture is really drawn in finer detail and not
    // enlarged.
    QImage img = blankImage(198 * scale, 198 * scale);
    QPainter p(&img);
    drawSmiley(p, QPointF(99, 99) * scale, 95 * scale, 95 * scale, Mood::Resting, FaceLook{6.0 * scale, true, false});
    // Ending the painter finishes the drawing before the image is read for hardening.
    p.end();
    return hardenEdges(img);
}

// The six mascot frames share one centre. The laughing face is the largest
// disk and every other face lies inside it, so it hides whichever frame it
// is drawn over.
QImage mascotFrame(int index, int scale)
{
    // The index must be 0 to 5; nothing checks it. The order here is also the numbering of the
    // mascot files that main writes.
    static const Mood moods[6] = {Mood::Resting, Mood::Blinking, Mood::Beaming,
                                  Mood::Annoyed, Mood::Yawning, Mood::Laughing};
    double rx = 23.0;
    double ry = 23.0;
    // Radii 22 and 24.5 still fit inside the laughing face's circle of 24.5, which the covering
    // rule above depends on. That circle around centre 25 leaves half a pixel to the edge of the
    // 50-pixel frame, so no face can grow further.
    if (index == 2) { // stretched upwards with delight
        rx = 22.0;
        ry = 24.5;
    } else if (index == 5) {
        rx = ry = 24.5;
    }
    QImage img = blankImage(50 * scale, 50 * scale);
    QPainter p(&img);
    drawSmiley(p, QPointF(25, 25) * scale, rx * scale, ry * scale, moods[index], FaceLook{2.0 * scale, true, false});
    p.end();
    return hardenEdges(img);
}

// The face yellow, black, and seven steps between them for smooth edges.
std::vector<QRgb> smileyIconColours()
{
    std::vector<QRgb> colours;
    for (int k = 0; k <= 8; ++k) {
        // Nine entries from full yellow at k = 0 to pure black at k = 8. Integer division rounds
        // down: with keep = 6 the colour is (191, 162, 31).
        const int keep = 8 - k;
        colours.push_back(qRgb(kFaceYellow.red() * keep / 8, kFaceYellow.green() * keep / 8,
                               kFaceYellow.blue() * keep / 8));
    }
    return colours;
}

// ---------------------------------------------------------------------------
// The mailbox icon: a rural letter box in three-quarter view, flag up.

QImage mailboxImage(int size)
{
    QImage img = blankImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32-unit grid whatever the output size, and pen widths scale
    // with them.
    p.scale(size / 32.0, size / 32.0);

    const QColor edge(0x3a, 0x3a, 0x3a);

    // Post: a front face and a darker side face.
    p.setPen(QPen(QColor(0x33, 0x33, 0x00), 0.7));
    p.setBrush(QColor(0x80, 0x80, 0x00));
    // The post comes first so that the box, painted next, covers its top end.
    p.drawRect(QRectF(12.5, 19.5, 4.5, 11.8));
    p.setBrush(QColor(0x55, 0x55, 0x00));
    p.drawPolygon(QPolygonF({QPointF(17, 19.5), QPointF(19.4, 18.6), QPointF(19.4, 30.4), QPointF(17, 31.3)}));

    // Box body: the door arch swept back along the box.
    const QPointF front(7.0, 14.0);
    const double rad = 5.0;
    // Everything that runs along the box uses this offset of 15 right and 4 up. The ribs below
    // repeat it as numbers, so the two must change together.
    const QPointF back = front + QPointF(15.0, -4.0);
    const QRectF frontDome(front - QPointF(rad, rad), front + QPointF(rad, rad));
    const QRectF backDome(back - QPointF(rad, rad), back + QPointF(rad, rad));
    QPainterPath body;
    body.moveTo(front + QPointF(-rad, 8.0));
    body.lineTo(front + QPointF(-rad, 0.0));
    // The outline leaves the front dome at 105 degrees and enters the back dome at the same angle.
    // The offset (15, -4) rises at about 15 degrees, and a circle's tangent at 105 degrees has
    // that same slope, so the joining line runs on smoothly. A different offset needs a different
    // angle.
    body.arcTo(frontDome, 180, -75);
    body.arcTo(backDome, 105, -105);
    body.lineTo(back + QPointF(rad, 8.0));
    body.lineTo(front + QPointF(rad, 8.0));
    body.closeSubpath();
    QLinearGradient side(QPointF(5.5, 9.0), QPointF(9.5, 22.0));
    side.setColorAt(0.0, QColor(0xc8, 0xc8, 0xc8));
    side.setColorAt(0.2, QColor(0xf2, 0xf2, 0xf2));
    side.setColorAt(0.55, QColor(0xa0, 0xa0, 0xa0));
    side.setColorAt(1.0, QColor(0x60, 0x60, 0x60));
    p.setPen(QPen(edge, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(side);
    p.drawPath(body);

    // Ribs pressed into the sheet metal.
    p.setPen(QPen(QColor(0x86, 0x86, 0x86), 0.6));
    p.setBrush(Qt::NoBrush);
    for (double t : {0.4, 0.75}) {
        // Each rib is the front dome moved a fraction of the way along the box, so it follows the
        // curve of the metal at that depth.
        const QPointF o = QPointF(15.0, -4.0) * t;
        QPainterPath rib;
        rib.arcMoveTo(frontDome.translated(o), 175);
        rib.arcTo(frontDome.translated(o), 175, -110);
        p.drawPath(rib);
    }

    // Door.
    QPainterPath door;
    // The door shares the front dome with the body and is drawn over it, hiding the body's front
    // edge.
    door.moveTo(front + QPointF(-rad, 8.0));
    door.lineTo(front + QPointF(-rad, 0.0));
    door.arcTo(frontDome, 180, -180);
    door.lineTo(front + QPointF(rad, 8.0));
    door.closeSubpath();
    QLinearGradient doorShade(QPointF(3.0, 9.0), QPointF(11.0, 22.0));
    doorShade.setColorAt(0.0, QColor(0xf0, 0xf0, 0xf0));
    doorShade.setColorAt(1.0, QColor(0xa8, 0xa8, 0xa8));
    p.setPen(QPen(QColor(0x2c, 0x2c, 0x2c), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(doorShade);
    p.drawPath(door);
    // Handle near the top of the door.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRoundedRect(QRectF(5.7, 12.6, 2.6, 1.6), 0.6, 0.6);

    // The flag, raised.
    const QColor red(0xd8, 0x10, 0x10);
    p.setPen(QPen(QColor(0x70, 0x00, 0x00), 0.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(red);
    p.drawRect(QRectF(23.2, 2.0, 1.6, 12.0));
    p.drawPolygon(QPolygonF({QPointF(24.8, 2.0), QPointF(29.8, 2.0), QPointF(29.8, 6.6), QPointF(24.8, 6.6)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QPointF(24.0, 13.2), 0.8, 0.8);
    p.end();
    // Hardened here, so callers may go straight on to limitColours.
    return hardenEdges(img);
}

std::vector<QRgb> mailboxColours()
{
    // Fourteen entries, within the sixteen of the icon format. The even ladder of greys takes up
    // the metal gradients: a grey of 0xc8 lands on 0xc2, 6 away, rather than on 0xdc, 20 away. The
    // remaining entries serve the flag, the post and blended edges.
    return {
        qRgb(0x24, 0x24, 0x24), qRgb(0x48, 0x48, 0x48), qRgb(0x68, 0x68, 0x68), qRgb(0x88, 0x88, 0x88),
        qRgb(0xa6, 0xa6, 0xa6), qRgb(0xc2, 0xc2, 0xc2), qRgb(0xdc, 0xdc, 0xdc), qRgb(0xf4, 0xf4, 0xf4),
        qRgb(0xd8, 0x10, 0x10), qRgb(0x8a, 0x08, 0x08), qRgb(0x80, 0x80, 0x00), qRgb(0x55, 0x55, 0x00),
        qRgb(0x33, 0x33, 0x00), qRgb(0x60, 0x30, 0x30),
    };
}

// ---------------------------------------------------------------------------
// The chooser's list icons: a drive, and a folder closed, open and as a link. Drawn on a
// grid of 16 units, outlines one unit wide on the middle of a unit, so that at 16 and at
// 32 pixels every line covers whole pixels.

const QColor kListEdge(0x40, 0x40, 0x40);
const QColor kFolderEdge(0x8a, 0x64, 0x12);

// Sizes should be multiples of 16; at other sizes the lines would fall between pixels and blur.
QImage driveIcon(int size)
{
    QImage img = blankImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    // The case, lit from above, and its lighter top edge.
    QLinearGradient metal(QPointF(0, 5), QPointF(0, 12));
    metal.setColorAt(0.0, QColor(0xf4, 0xf4, 0xf4));
    metal.setColorAt(1.0, QColor(0xa8, 0xa8, 0xa8));
    p.setPen(QPen(kListEdge, 1.0));
    p.setBrush(metal);
    // Half-unit coordinates with a one-unit pen cover whole units. This outline spans 1 to 15
    // across and 5 to 12 down, the same height over which the gradient runs.
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.0, 1.0);
    p.setPen(QPen(Qt::white, 1.0));
    // The default pen cap is square and adds half a unit at each end, so this line covers 2 to 14
    // and just meets the inside of the outline.
    p.drawLine(QPointF(2.5, 6.5), QPointF(13.5, 6.5));
    // The slot and the lamp.
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.0));
    p.drawLine(QPointF(3.5, 9.5), QPointF(8.5, 9.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0xc0, 0x30));
    // Filled without a pen, so this rectangle uses whole coordinates instead of half ones.
    p.drawRect(QRectF(11, 9, 2, 1));
    return img;
}

enum class FolderLook { Closed, Open, Link };

// Paints back to front on the 16-unit grid: the back with its tab for every look, then the front,
// then the link card on top. Open differs from the other two in its front, and Link is the closed
// folder with the card added.
QImage folderIcon(int size, FolderLook look)
{
    QImage img = blankImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(kFolderEdge, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The back with its tab.
    p.setBrush(QColor(0xe2, 0xb0, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(5.5, 3.5), QPointF(6.5, 4.5), QPointF(14.5, 4.5),
                             QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
    if (look == FolderLook::Open) {
        // A sheet inside, and the front swung forward.
        p.setBrush(Qt::white);
        // The sheet reaches down to 10.5, but the front drawn next covers it from row 7, so just
        // its top shows above the front.
        p.drawRect(QRectF(3.5, 5.5, 9, 5));
        p.setBrush(QColor(0xf8, 0xd8, 0x70));
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    } else {
        p.setBrush(QColor(0xf6, 0xcc, 0x5a));
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    if (look == FolderLook::Link) {
        // A small white card with an arrow bending up and out, in the lower left.
        p.setPen(QPen(kListEdge, 1.0));
        p.setBrush(Qt::white);
        // With its pen the card covers 0 to 7 across and 9 to 16 down, so it sits flush in the
        // corner of the image.
        p.drawRect(QRectF(0.5, 9.5, 6, 6));
        QPainterPath bend;
        bend.moveTo(2.0, 14.0);
        // The control point is level with the end point, so the curve arrives horizontally. It
        // ends at x = 4.5, inside the arrowhead that begins at 4.0, which leaves no gap between
        // the two.
        bend.quadTo(2.0, 11.5, 4.5, 11.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(bend);
        p.setPen(Qt::NoPen);
        p.setBrush(kListEdge);
        p.drawPolygon(QPolygonF({QPointF(4.0, 10.0), QPointF(6.0, 11.5), QPointF(4.0, 13.0)}));
    }
    return img;
}

// ---------------------------------------------------------------------------
// The puzzle picture: a summer valley, 350 x 474. Each ninth of the 3 x 3 cut
// has its own subject:
//   sun              | cloud and birds | hot-air balloon
//   house            | snowy peak, lake| apple tree
//   fence and flowers| the path        | duck pond

void drawSun(QPainter& p, QPointF c, double r)
{
    QRadialGradient glow(c, 3.2 * r);
    // The glow fades to zero alpha at exactly the radius of the ellipse that carries it, so no
    // edge shows against the sky.
    glow.setColorAt(0.0, QColor(255, 244, 170, 230));
    glow.setColorAt(0.35, QColor(255, 226, 120, 110));
    glow.setColorAt(1.0, QColor(255, 226, 120, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 3.2 * r, 3.2 * r);

    for (int i = 0; i < 16; ++i) {
        const double a = i * kPi / 8 + 0.1;
        const bool longRay = i % 2 == 0;
        const double len = (longRay ? 2.05 : 1.6) * r;
        const double hw = longRay ? 0.13 : 0.09;
        // Each ray is a triangle whose base sits at 1.08 r, just outside the disc, with hw as the
        // half-width of that base in radians. Sixteen rays at steps of kPi / 8 fill the circle,
        // alternately long and short.
        QPolygonF ray({polar(c, 1.08 * r, a - hw), polar(c, len, a), polar(c, 1.08 * r, a + hw)});
        QLinearGradient g(c, polar(c, len, a));
        g.setColorAt(0.4, QColor(0xff, 0xd5, 0x4f));
        g.setColorAt(1.0, QColor(0xff, 0x9e, 0x00, 200));
        p.setBrush(g);
        p.drawPolygon(ray);
    }

    QRadialGradient disc(c, r, c - QPointF(0.3 * r, 0.3 * r));
    disc.setColorAt(0.0, QColor(0xff, 0xfd, 0xe7));
    disc.setColorAt(0.45, QColor(0xff, 0xeb, 0x3b));
    disc.setColorAt(0.88, QColor(0xff, 0xb3, 0x00));
    disc.setColorAt(1.0, QColor(0xfb, 0x8c, 0x00));
    p.setBrush(disc);
    p.drawEllipse(c, r, r);
}

void drawCloud(QPainter& p, QPointF c, double s)
{
    static const double puffs[][3] = {
        {-1.00, 0.12, 0.40}, {-0.55, -0.15, 0.55}, {0.02, -0.38, 0.66}, {0.58, -0.12, 0.56},
        {1.02, 0.14, 0.40},  {-0.40, 0.18, 0.45},  {0.40, 0.18, 0.48},  {0.0, 0.08, 0.55},
    };
    // The puffs are merged into one outline before filling, so a single gradient runs over the
    // whole cloud and no inner circles show. Table rows hold x offset, y offset and radius in
    // units of s.
    QPainterPath shape;
    for (const auto& pf : puffs) {
        QPainterPath puff;
        puff.addEllipse(c + QPointF(pf[0] * s, pf[1] * s), pf[2] * s, pf[2] * s);
        shape = shape.united(puff);
    }
    QPainterPath above;
    // Cuts the cloud flat at 0.42 s below the centre: the rectangle starts at -2 s and is 2.42 s
    // high. The lowest puff would otherwise reach 0.66 s. The gradient below ends at the same 0.42
    // s, so the base gets its darkest tone.
    above.addRect(QRectF(c.x() - 2 * s, c.y() - 2 * s, 4 * s, 2.42 * s));
    shape = shape.intersected(above);

    QLinearGradient g(c.x(), c.y() - 1.05 * s, c.x(), c.y() + 0.42 * s);
    g.setColorAt(0.0, QColor(255, 255, 255));
    g.setColorAt(0.55, QColor(0xf3, 0xf7, 0xff));
    g.setColorAt(1.0, QColor(0xc2, 0xd0, 0xe6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
}

void drawBird(QPainter& p, QPointF c, double s)
{
    QPainterPath b;
    b.moveTo(c + QPointF(-s, -0.25 * s));
    // Each wing is one curve, and both meet in a point at c. The pen width is fixed, so smaller
    // birds look heavier.
    b.quadTo(c + QPointF(-0.5 * s, -0.85 * s), c);
    b.quadTo(c + QPointF(0.5 * s, -0.85 * s), c + QPointF(s, -0.25 * s));
    p.setPen(QPen(QColor(0x26, 0x32, 0x38), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(b);
}

void drawBalloon(QPainter& p, QPointF c, double r)
{
    const double neckY = c.y() + 1.62 * r;
    const double neckHalf = 0.30 * r;
    QPainterPath envelope;
    envelope.moveTo(c.x() - neckHalf, neckY);
    // The second control point lies straight below the side of the dome, so the curve joins the
    // half circle without a kink. The right side mirrors the same numbers.
    envelope.cubicTo(QPointF(c.x() - 0.75 * r, c.y() + 1.15 * r), QPointF(c.x() - r, c.y() + 0.65 * r),
                     QPointF(c.x() - r, c.y()));
    envelope.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
    envelope.cubicTo(QPointF(c.x() + r, c.y() + 0.65 * r), QPointF(c.x() + 0.75 * r, c.y() + 1.15 * r),
                     QPointF(c.x() + neckHalf, neckY));
    envelope.closeSubpath();

    // Ropes and basket first, so the envelope overlaps their tops.
    const QRectF basket(c.x() - 0.27 * r, neckY + 0.42 * r, 0.54 * r, 0.36 * r);
    p.setPen(QPen(QColor(0x5d, 0x40, 0x37), 1.1));
    p.drawLine(QPointF(c.x() - neckHalf + 1, neckY), basket.topLeft() + QPointF(1, 0));
    p.drawLine(QPointF(c.x() + neckHalf - 1, neckY), basket.topRight() + QPointF(-1, 0));
    p.drawLine(QPointF(c.x() - 0.08 * r, neckY), QPointF(c.x() - 0.08 * r, basket.top()));
    p.drawLine(QPointF(c.x() + 0.08 * r, neckY), QPointF(c.x() + 0.08 * r, basket.top()));
    QLinearGradient wicker(basket.topLeft(), basket.bottomLeft());
    wicker.setColorAt(0.0, QColor(0xbc, 0x8a, 0x5f));
    wicker.setColorAt(1.0, QColor(0x6d, 0x4c, 0x41));
    p.setPen(QPen(QColor(0x4e, 0x34, 0x2e), 0.9));
    p.setBrush(wicker);
    p.drawRoundedRect(basket, 1.5, 1.5);
    p.setPen(QPen(QColor(0x5d, 0x40, 0x37, 160), 0.8));
    p.drawLine(QPointF(basket.left(), basket.center().y()), QPointF(basket.right(), basket.center().y()));

    p.save();
    p.setClipPath(envelope);
    p.setPen(Qt::NoPen);
    const QColor bands[] = {QColor(0xd3, 0x2f, 0x2f), QColor(0xff, 0xca, 0x28), QColor(0x1e, 0x88, 0xe5),
                            QColor(0xff, 0xca, 0x28), QColor(0xd3, 0x2f, 0x2f)};
    // The widths must go down: each narrower ellipse is painted over the one before, leaving
    // stripes that bulge like the panels of a round envelope. The first, at 1.3 r, is wide enough
    // to colour the whole clipped shape.
    const double widths[] = {1.3, 0.80, 0.52, 0.26, 0.07};
    const QPointF mid(c.x(), c.y() + 0.35 * r);
    for (int i = 0; i < 5; ++i) {
        p.setBrush(bands[i]);
        p.drawEllipse(mid, widths[i] * r, 1.45 * r);
    }
    QRadialGradient shade(c + QPointF(-0.35 * r, -0.4 * r), 2.0 * r);
    shade.setColorAt(0.0, QColor(255, 255, 255, 120));
    shade.setColorAt(0.3, QColor(255, 255, 255, 0));
    shade.setColorAt(0.75, QColor(0, 0, 0, 40));
    shade.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.setBrush(shade);
    p.drawRect(QRectF(c.x() - 2 * r, c.y() - 2 * r, 4 * r, 4 * r));
    p.restore();
    p.setPen(QPen(QColor(0x7f, 0x1d, 0x1d), 0.9));
    p.setBrush(Qt::NoBrush);
    // Drawn after the clip is lifted, so the outline keeps its full width. The dark collar below
    // then hides where the ropes meet the neck.
    p.drawPath(envelope);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6d, 0x4c, 0x41));
    p.drawRect(QRectF(c.x() - neckHalf, neckY - 2.5, 2 * neckHalf, 3.0));
}

struct MountainPoint {
    double x, y;
};

void drawMountains(QPainter& p)
{
    // Valleys and peaks must alternate, beginning and ending with a valley, because the loop below
    // treats odd indices as peaks and reads a neighbour on either side. The outer points lie
    // beyond the picture so that no end of the range is seen.
    const std::vector<MountainPoint> ridge = {
        {-10, 236}, {36, 204}, {80, 230}, {122, 194}, {148, 208}, {180, 160}, {226, 212},
        {262, 188}, {298, 222}, {334, 196}, {362, 216},
    };
    QPolygonF range;
    for (const auto& m : ridge)
        range << QPointF(m.x, m.y);
    // Closes the range along a base at 280, which the far meadow painted later covers.
    range << QPointF(362, 280) << QPointF(-10, 280);
    QLinearGradient haze(0, 160, 0, 275);
    haze.setColorAt(0.0, QColor(0x6f, 0x7f, 0xc4));
    haze.setColorAt(0.6, QColor(0x98, 0xa6, 0xd8));
    haze.setColorAt(1.0, QColor(0xb8, 0xc6, 0xe6));
    p.setPen(Qt::NoPen);
    p.setBrush(haze);
    p.drawPolygon(range);

    // Shadowed east flanks and snow on the peaks (odd indices are peaks).
    for (size_t i = 1; i + 1 < ridge.size(); i += 2) {
        const MountainPoint peak = ridge[i];
        const MountainPoint right = ridge[i + 1];
        const MountainPoint left = ridge[i - 1];
        p.setBrush(QColor(0x2a, 0x2f, 0x6a, 55));
        // The lower corner of the shadow lies 30 percent of the way across to the next valley and
        // 45 percent of the way from that valley down to the base.
        const QPointF foot(peak.x + 0.3 * (right.x - peak.x), right.y + 0.45 * (280 - right.y));
        p.drawPolygon(QPolygonF({QPointF(peak.x, peak.y), QPointF(right.x, right.y), foot}));
        const double depth = 232 - peak.y; // how far the peak rises above the snow line
        if (depth <= 8)
            continue;
        // The fraction of each slope that carries snow, more for higher peaks up to a limit. The
        // peak at y = 160 has depth 72, and 0.48 + 0.12 = 0.60 is held at 0.45; the one at y = 204
        // has depth 28 and gets about 0.31.
        const double snow = std::min(0.45, depth / 150.0 + 0.12);
        auto along = [&](const MountainPoint& to, double t) {
            return QPointF(peak.x + (to.x - peak.x) * t, peak.y + (to.y - peak.y) * t);
        };
        QPolygonF cap;
        cap << QPointF(peak.x, peak.y) << along(right, snow);
        const int teeth = 5;
        for (int k = 1; k < teeth; ++k) {
            const double u = double(k) / teeth;
            const QPointF a = along(right, snow);
            const QPointF b = along(left, snow);
            const QPointF q = a + (b - a) * u;
            // The lower edge zigzags from right to left, odd steps hanging down and even steps
            // drawn up. For the highest peak the factor is 72 / 60 + 0.4 = 1.6, so the teeth reach
            // 8 down and 3.2 up.
            cap << q + QPointF(0, (k % 2 ? 5.0 : -2.0) * (depth / 60.0 + 0.4));
        }
        cap << along(left, snow);
        QLinearGradient ice(peak.x - 20, peak.y, peak.x + 20, peak.y);
        ice.setColorAt(0.0, QColor(255, 255, 255));
        ice.setColorAt(0.5, QColor(0xf5, 0xf8, 0xff));
        // Two stops almost on top of each other make a sharp change of tone below the peak, which
        // reads as a lit west side and a shaded east side.
        ice.setColorAt(0.51, QColor(0xc8, 0xd4, 0xf0));
        ice.setColorAt(1.0, QColor(0xb0, 0xc0, 0xe8));
        p.setBrush(ice);
        p.drawPolygon(cap);
    }
}

void drawHouse(QPainter& p)
{
    const QColor outline(0x5d, 0x40, 0x37);
    // Side wall, in shade.
    p.setPen(QPen(outline, 0.9));
    QLinearGradient sideWall(0, 240, 0, 292);
    sideWall.setColorAt(0.0, QColor(0xe8, 0xd9, 0xb8));
    sideWall.setColorAt(1.0, QColor(0xd2, 0xbf, 0x98));
    p.setBrush(sideWall);
    p.drawRect(QRectF(58, 242, 44, 50));
    // Gable front, in the sun.
    QPolygonF gable({QPointF(18, 292), QPointF(18, 242), QPointF(38, 214), QPointF(58, 242), QPointF(58, 292)});
    QLinearGradient frontWall(18, 230, 58, 292);
    frontWall.setColorAt(0.0, QColor(0xff, 0xf8, 0xe6));
    frontWall.setColorAt(1.0, QColor(0xf2, 0xe2, 0xc0));
    p.setBrush(frontWall);
    p.drawPolygon(gable);

    // Chimney, then roof over its foot.
    p.setBrush(QColor(0x8d, 0x3a, 0x2a));
    p.drawRect(QRectF(80, 196, 9, 22));
    p.setBrush(QColor(0x5d, 0x2a, 0x20));
    p.drawRect(QRectF(78.5, 194, 12, 4));

    QPolygonF roof({QPointF(38, 211), QPointF(84, 211), QPointF(108, 246), QPointF(60, 246)});
    QLinearGradient tiles(60, 211, 84, 246);
    tiles.setColorAt(0.0, QColor(0xe6, 0x4a, 0x19));
    tiles.setColorAt(1.0, QColor(0xb7, 0x2d, 0x0f));
    p.setPen(QPen(QColor(0x7f, 0x1d, 0x08), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(tiles);
    p.drawPolygon(roof);
    p.setPen(QPen(QColor(0x9c, 0x26, 0x0c), 0.8));
    for (int k = 1; k < 5; ++k) {
        const double t = k / 5.0;
        // The factors are the slants of the roof's two sides, 22 and 24 across for 35 down, so
        // each tile line ends on the roof's edges. At k = 1 it runs from (42.4, 218) to (88.8,
        // 218). Moving a roof corner means changing these numbers too.
        p.drawLine(QPointF(38 + 22 * t, 211 + 35 * t), QPointF(84 + 24 * t, 211 + 35 * t));
    }
    // Barge boards along the gable.
    p.setPen(QPen(QColor(0xa3, 0x2a, 0x0e), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(15, 246), QPointF(38, 211), QPointF(61, 246)}));

    // Round window in the gable.
    p.setPen(QPen(Qt::white, 1.6));
    QRadialGradient glass(QPointF(36, 230), 6);
    glass.setColorAt(0.0, QColor(0xe1, 0xf5, 0xfe));
    glass.setColorAt(1.0, QColor(0x4f, 0xa3, 0xd9));
    p.setBrush(glass);
    p.drawEllipse(QPointF(38, 232), 5, 5);

    // Door.
    p.setPen(QPen(QColor(0x3e, 0x27, 0x23), 0.9));
    QLinearGradient wood(30, 0, 46, 0);
    wood.setColorAt(0.0, QColor(0x2e, 0x6d, 0xb4));
    wood.setColorAt(1.0, QColor(0x1f, 0x4f, 0x8a));
    p.setBrush(wood);
    QPainterPath door;
    door.moveTo(30, 292);
    door.lineTo(30, 266);
    // The arch box is centred at y = 266, the height where the straight jamb ends, so the arch
    // continues the jamb without a step.
    door.arcTo(QRectF(30, 259, 16, 14), 180, -180);
    door.lineTo(46, 292);
    door.closeSubpath();
    p.drawPath(door);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(43, 280), 1.3, 1.3);

    // Two windows in the side wall, shutters open.
    for (double x : {64.0, 84.0}) {
        const QRectF pane(x, 254, 12, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x7d, 0x32));
        p.drawRect(QRectF(x - 4, 254, 3.5, 14));
        p.drawRect(QRectF(x + 12.5, 254, 3.5, 14));
        QLinearGradient sky(pane.topLeft(), pane.bottomRight());
        sky.setColorAt(0.0, QColor(0xe3, 0xf2, 0xfd));
        sky.setColorAt(1.0, QColor(0x64, 0xb5, 0xf6));
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(sky);
        p.drawRect(pane);
        p.setPen(QPen(Qt::white, 1.0));
        p.drawLine(pane.center() - QPointF(0, 7), pane.center() + QPointF(0, 7));
        p.drawLine(pane.center() - QPointF(6, 0), pane.center() + QPointF(6, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd3, 0x2f, 0x2f));
        p.drawRect(QRectF(x - 1, 268.5, 14, 3)); // window box
        p.setBrush(QColor(0xff, 0xee, 0x58));
        for (int k = 0; k < 4; ++k)
            p.drawEllipse(QPointF(x + 1.5 + k * 3, 268), 1.3, 1.3);
    }

    // Smoke from the chimney.
    p.setPen(Qt::NoPen);
    const double puffs[][3] = {{85, 190, 4.0}, {89, 181, 5.0}, {96, 172, 6.0}, {106, 165, 7.0}};
    for (const auto& s : puffs) {
        QRadialGradient g(QPointF(s[0], s[1]), s[2]);
        g.setColorAt(0.0, QColor(250, 250, 250, 230));
        g.setColorAt(0.7, QColor(225, 228, 235, 200));
        g.setColorAt(1.0, QColor(210, 214, 225, 0));
        p.setBrush(g);
        p.drawEllipse(QPointF(s[0], s[1]), s[2], s[2]);
    }

    // Bushes along the foot of the walls.
    const double bushes[][3] = {{16, 292, 7}, {58, 293, 6}, {72, 292, 8}, {92, 293, 7}, {104, 292, 6}};
    for (const auto& b : bushes) {
        QRadialGradient g(QPointF(b[0] - 2, b[1] - 3), b[2] * 1.3);
        g.setColorAt(0.0, QColor(0x8b, 0xc3, 0x4a));
        g.setColorAt(1.0, QColor(0x2e, 0x6b, 0x1f));
        p.setBrush(g);
        p.drawEllipse(QPointF(b[0], b[1]), b[2] * 1.2, b[2]);
    }
}

void drawLake(QPainter& p)
{
    const QPointF c(184, 283);
    QRadialGradient water(c + QPointF(-10, -6), 66);
    water.setColorAt(0.0, QColor(0x8f, 0xd8, 0xff));
    water.setColorAt(1.0, QColor(0x1e, 0x7c, 0xc8));
    p.setPen(QPen(QColor(0xd7, 0xcc, 0xa0), 1.5));
    p.setBrush(water);
    p.save();
    p.scale(1.0, 0.25);
    // A circle of radius 60 under a vertical scale of 0.25 becomes an ellipse 60 wide and 15 high
    // from its centre. The y coordinate is multiplied by 4 to cancel the scale: 283 * 4 = 1132
    // lands on 283 again. The pen is squashed as well, which thins the shore line at top and
    // bottom.
    p.drawEllipse(QPointF(c.x(), c.y() * 4), 60, 60);
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 280), QPointF(168, 280));
    p.drawLine(QPointF(200, 288), QPointF(222, 288));
    p.drawLine(QPointF(160, 291), QPointF(176, 291));

    // A little sailing boat.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8d, 0x5a, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(196, 282), QPointF(216, 282), QPointF(212, 287), QPointF(200, 287)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(206, 262), QPointF(206, 280), QPointF(216, 280)}));
    p.setBrush(QColor(0xef, 0x53, 0x50));
    p.drawPolygon(QPolygonF({QPointF(204, 266), QPointF(204, 280), QPointF(197, 280)}));
    p.setPen(QPen(QColor(0x4e, 0x34, 0x2e), 0.8));
    p.drawLine(QPointF(205, 261), QPointF(205, 282));
}

void drawAppleTree(QPainter& p)
{
    // Shadow on the grass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1b, 0x4d, 0x12, 90));
    p.drawEllipse(QPointF(300, 300), 38, 6);

    // Trunk with two branches.
    QPainterPath trunk;
    trunk.moveTo(282, 302);
    trunk.quadTo(291, 296, 291, 280);
    trunk.lineTo(292, 228);
    trunk.lineTo(300, 228);
    trunk.lineTo(301, 280);
    trunk.quadTo(302, 296, 312, 302);
    trunk.closeSubpath();
    QLinearGradient bark(284, 0, 310, 0);
    bark.setColorAt(0.0, QColor(0x8d, 0x6e, 0x63));
    bark.setColorAt(0.5, QColor(0x6d, 0x4c, 0x41));
    bark.setColorAt(1.0, QColor(0x3e, 0x27, 0x23));
    p.setBrush(bark);
    p.drawPath(trunk);
    p.setPen(QPen(QColor(0x5d, 0x40, 0x37), 4.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(295, 252), QPointF(276, 232));
    p.drawLine(QPointF(297, 246), QPointF(318, 226));

    // Crown: overlapping leafy clumps.
    const double clumps[][3] = {{268, 214, 24}, {296, 190, 30}, {324, 210, 24}, {282, 232, 22},
                                {312, 232, 22}, {296, 214, 28}, {276, 194, 20}, {318, 190, 20}};
    // Merged into one outline so the gradient, the edge and the clip below treat the crown as a
    // single shape.
    QPainterPath crown;
    for (const auto& k : clumps) {
        QPainterPath blob;
        blob.addEllipse(QPointF(k[0], k[1]), k[2], k[2]);
        crown = crown.united(blob);
    }
    QRadialGradient leaves(QPointF(282, 184), 70);
    leaves.setColorAt(0.0, QColor(0xa5, 0xd6, 0x6a));
    leaves.setColorAt(0.5, QColor(0x5d, 0x9b, 0x35));
    leaves.setColorAt(1.0, QColor(0x2b, 0x5e, 0x1c));
    p.setPen(QPen(QColor(0x2b, 0x5a, 0x1a), 1.0));
    p.setBrush(leaves);
    p.drawPath(crown);

    p.save();
    p.setClipPath(crown);
    p.setPen(Qt::NoPen);
    Scatter rng(7);
    for (int i = 0; i < 140; ++i) {
        const QPointF at(rng.between(240, 352), rng.between(158, 258));
        // The draw stands before the height test, so every pass takes five numbers from the
        // generator wherever the leaf falls. With the tests swapped, dark leaves low in the crown
        // would skip a draw and move all later ones. Light leaves stay above y = 215, on the sunny
        // side.
        const bool light = rng.next() < 0.45 && at.y() < 215;
        p.setBrush(light ? QColor(0xc5, 0xe1, 0x8a, 150) : QColor(0x1f, 0x4a, 0x14, 90));
        p.drawEllipse(at, rng.between(2.0, 4.5), rng.between(1.5, 3.0));
    }
    // Restoring also brings back the crown's thin green pen, so the apples below are outlined with
    // it.
    p.restore();

    const double apples[][2] = {{270, 206}, {288, 182}, {306, 200}, {326, 214}, {282, 226},
                                {300, 236}, {316, 186}, {262, 222}, {318, 236}, {296, 212}};
    for (const auto& a : apples) {
        QRadialGradient g(QPointF(a[0] - 1.2, a[1] - 1.2), 4.2);
        g.setColorAt(0.0, QColor(0xff, 0x8a, 0x80));
        g.setColorAt(0.5, QColor(0xe5, 0x39, 0x35));
        g.setColorAt(1.0, QColor(0x9a, 0x0f, 0x0f));
        p.setBrush(g);
        p.drawEllipse(QPointF(a[0], a[1]), 3.6, 3.6);
    }
}

void drawFence(QPainter& p)
{
    const QColor wood(0xfa, 0xfa, 0xf5);
    const QColor line(0x90, 0xa4, 0xae);
    p.setPen(QPen(line, 0.8));
    p.setBrush(QColor(0xe8, 0xec, 0xee));
    p.drawRect(QRectF(-2, 346, 114, 5));
    p.drawRect(QRectF(-2, 366, 114, 5));
    for (int k = 0; k < 9; ++k) {
        // Pickets are 8 wide at a step of 12, leaving gaps of 4 through which the rails drawn
        // before them show. The last one covers 100 to 108, inside the rails' end at 112.
        const double x = 4 + 12 * k;
        QPolygonF picket({QPointF(x, 382), QPointF(x, 338), QPointF(x + 4, 332), QPointF(x + 8, 338),
                          QPointF(x + 8, 382)});
        QLinearGradient g(x, 0, x + 8, 0);
        g.setColorAt(0.0, wood);
        g.setColorAt(0.7, wood);
        g.setColorAt(1.0, QColor(0xcf, 0xd8, 0xdc));
        p.setBrush(g);
        p.drawPolygon(picket);
    }
}

void drawTulip(QPainter& p, QPointF base, double h, const QColor& colour)
{
    // base is the foot of the stem on the ground; h is the stem's length. The cup rises up to 11
    // units further, so a tulip stands up to h + 11 high.
    const QPointF head = base - QPointF(0, h);
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(base, head);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x43, 0xa0, 0x47));
    QPainterPath leaf;
    leaf.moveTo(base);
    leaf.quadTo(base + QPointF(-10, -h * 0.4), base + QPointF(-5, -h * 0.7));
    leaf.quadTo(base + QPointF(-2, -h * 0.35), base);
    p.drawPath(leaf);

    QPainterPath cup;
    cup.moveTo(head + QPointF(-6, -10));
    cup.lineTo(head + QPointF(-3, -6));
    cup.lineTo(head + QPointF(0, -11));
    cup.lineTo(head + QPointF(3, -6));
    cup.lineTo(head + QPointF(6, -10));
    cup.cubicTo(head + QPointF(7, -2), head + QPointF(4, 2), head);
    cup.cubicTo(head + QPointF(-4, 2), head + QPointF(-7, -2), head + QPointF(-6, -10));
    QLinearGradient g(head + QPointF(-6, 0), head + QPointF(6, 0));
    // The shading and outline are derived from the one colour passed in, so a new tulip colour
    // needs nothing else.
    g.setColorAt(0.0, colour.lighter(135));
    g.setColorAt(1.0, colour.darker(125));
    p.setPen(QPen(colour.darker(170), 0.7));
    p.setBrush(g);
    p.drawPath(cup);
}

void drawDaisy(QPainter& p, QPointF c, double r, const QColor& petals)
{
    p.setPen(QPen(QColor(0xb0, 0xbe, 0xc5), 0.5));
    p.setBrush(petals);
    for (int i = 0; i < 10; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 36.0);
        // Petals reach from 0.14 r to 1.10 r out from the centre. The yellow middle, of radius
        // 0.27 r, is drawn last to cover their inner ends. Ten turns of 36 degrees close the
        // circle.
        p.drawEllipse(QPointF(0.62 * r, 0), 0.48 * r, 0.18 * r);
        p.restore();
    }
    QRadialGradient g(c - QPointF(0.1 * r, 0.1 * r), 0.3 * r);
    g.setColorAt(0.0, QColor(0xff, 0xee, 0x58));
    g.setColorAt(1.0, QColor(0xf5, 0x7f, 0x17));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 0.27 * r, 0.27 * r);
}

void drawFlowerBed(QPainter& p)
{
    // The fence goes first, so soil and flowers stand in front of it.
    drawFence(p);
    // Dark soil strip under the tulips.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5d, 0x40, 0x37, 120));
    p.drawEllipse(QPointF(56, 412), 62, 9);

    const QColor tulips[] = {QColor(0xe5, 0x39, 0x35), QColor(0xec, 0x40, 0x7a), QColor(0xfd, 0xd8, 0x35),
                             QColor(0xab, 0x47, 0xbc), QColor(0xff, 0x70, 0x43), QColor(0xe5, 0x39, 0x35),
                             QColor(0xfd, 0xd8, 0x35)};
    for (int k = 0; k < 7; ++k)
        drawTulip(p, QPointF(10 + 16 * k, 414 + (k % 2) * 3), 26 + (k % 3) * 4, tulips[k]);
    drawDaisy(p, QPointF(20, 446), 11, Qt::white);
    drawDaisy(p, QPointF(52, 456), 12, Qt::white);
    drawDaisy(p, QPointF(86, 444), 10, QColor(0xf8, 0xbb, 0xd0));
    drawDaisy(p, QPointF(106, 462), 9, Qt::white);
    // Forget-me-nots.
    Scatter rng(11);
    for (int i = 0; i < 26; ++i) {
        // These petals have no outline because the last daisy left the pen off; a drawing call put
        // between them that sets a pen would have to switch it off again.
        const QPointF at(rng.between(4, 114), rng.between(428, 472));
        p.setBrush(QColor(0x64, 0x9d, 0xf0));
        for (int k = 0; k < 5; ++k)
            p.drawEllipse(polar(at, 1.6, k * 2 * kPi / 5), 1.3, 1.3);
        p.setBrush(QColor(0xff, 0xf1, 0x76));
        p.drawEllipse(at, 0.8, 0.8);
    }
}

// The path's centre line and width: narrow at the lake, wide at the bottom edge.
QPointF pathCentre(double t)
{
    const QPointF a(181, 296), b(150, 350), c(222, 398), d(178, 478);
    const double u = 1 - t;
    // A cubic Bezier curve, with t = 0 at the lake and t = 1 at y = 478, just below the picture's
    // edge. At t = 0.5 it passes through about (184.4, 377.3).
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// Grows from 9 at the lake to 121 at the bottom. The power of 1.5 keeps the far part narrow for
// longer, as perspective would: half way along, the width is about 48.6 and not 65.
double pathWidth(double t) { return 9 + 112 * std::pow(t, 1.5); }

QPainterPath pathShape()
{
    QPolygonF left, right;
    const int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const QPointF here = pathCentre(t);
        // The direction is taken from two nearby points, held to the ends of the curve. The
        // control points' y values keep rising, so the two points differ and len is not zero.
        const QPointF ahead = pathCentre(std::min(1.0, t + 0.01)) - pathCentre(std::max(0.0, t - 0.01));
        const double len = std::hypot(ahead.x(), ahead.y());
        // The direction turned by a quarter. For a path running straight down, (0, 1), this gives
        // (-1, 0), which is left on screen and matches the names of the two lists.
        const QPointF normal(-ahead.y() / len, ahead.x() / len);
        const double w = pathWidth(t) / 2;
        left << here + normal * w;
        right << here - normal * w;
    }
    QPainterPath shape;
    shape.moveTo(left.first());
    for (const QPointF& q : left)
        shape.lineTo(q);
    // The right side is walked backwards, from the bottom up to the lake. In forward order the
    // outline would cross itself like a bow tie.
    for (auto it = right.crbegin(); it != right.crend(); ++it)
        shape.lineTo(*it);
    shape.closeSubpath();
    return shape;
}

void drawPath(QPainter& p)
{
    const QPainterPath shape = pathShape();
    QLinearGradient sand(0, 296, 0, 474);
    sand.setColorAt(0.0, QColor(0xe6, 0xd3, 0xa8));
    sand.setColorAt(1.0, QColor(0xd9, 0xb2, 0x74));
    p.setPen(QPen(QColor(0xa6, 0x80, 0x4c), 1.4));
    p.setBrush(sand);
    p.drawPath(shape);

    p.save();
    // Pebbles are offset straight sideways while the path's width is measured across its
    // direction, so where it bends some would land on the grass without this clip.
    p.setClipPath(shape);
    Scatter rng(23);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 160; ++i) {
        const double t = rng.between(0.2, 1.0);
        const QPointF at = pathCentre(t) + QPointF(rng.between(-0.5, 0.5) * pathWidth(t), 0);
        // Pebbles and stones grow with t, so they appear larger towards the viewer. The stones
        // below use 4 + 16 * t: at t = 0.42 one is 10.72 across from its centre, at 0.93 it is
        // 18.88.
        const double s = 0.6 + 1.8 * t;
        p.setBrush(rng.next() < 0.5 ? QColor(0xb8, 0x93, 0x5c, 150) : QColor(0xf6, 0xe7, 0xc4, 170));
        p.drawEllipse(at, s, 0.6 * s);
    }
    p.restore();

    // Flat stepping stones down the middle.
    for (double t : {0.42, 0.56, 0.69, 0.81, 0.93}) {
        // The stones at 0.69 and 0.81 sit right of the centre line and the other three left of it,
        // by 12 percent of the width at that place.
        const QPointF at = pathCentre(t) + QPointF((t > 0.6 && t < 0.85 ? 1 : -1) * 0.12 * pathWidth(t), 0);
        const double s = 4 + 16 * t;
        QRadialGradient g(at - QPointF(0.3 * s, 0.3 * s), 1.3 * s);
        g.setColorAt(0.0, QColor(0xd5, 0xd8, 0xdc));
        g.setColorAt(1.0, QColor(0x78, 0x84, 0x8c));
        p.setPen(QPen(QColor(0x5f, 0x69, 0x70), 0.8));
        p.setBrush(g);
        p.drawEllipse(at, s, 0.55 * s);
    }
}

void drawButterfly(QPainter& p, QPointF c, double s)
{
    p.setPen(QPen(QColor(0x4e, 0x34, 0x2e), 0.6));
    // The sign mirrors the wings about the body, which is drawn afterwards and covers the place
    // where they meet.
    for (int side : {-1, 1}) {
        QRadialGradient g(c + QPointF(side * 0.6 * s, -0.4 * s), 0.9 * s);
        g.setColorAt(0.0, QColor(0xff, 0xe0, 0x82));
        g.setColorAt(0.7, QColor(0xff, 0x8f, 0x00));
        g.setColorAt(1.0, QColor(0xbf, 0x36, 0x0c));
        p.setBrush(g);
        p.drawEllipse(c + QPointF(side * 0.55 * s, -0.35 * s), 0.55 * s, 0.45 * s);
        p.drawEllipse(c + QPointF(side * 0.42 * s, 0.35 * s), 0.38 * s, 0.32 * s);
    }
    p.setPen(QPen(QColor(0x3e, 0x27, 0x23), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(0, -0.5 * s), c + QPointF(0, 0.6 * s));
    p.setPen(QPen(QColor(0x3e, 0x27, 0x23), 0.6));
    p.drawLine(c + QPointF(0, -0.5 * s), c + QPointF(-0.35 * s, -1.0 * s));
    p.drawLine(c + QPointF(0, -0.5 * s), c + QPointF(0.35 * s, -1.0 * s));
}

void drawMushrooms(QPainter& p, QPointF c, double s)
{
    for (int k = 0; k < 2; ++k) {
        // The second mushroom is 70 percent of the first and stands to the right and slightly
        // lower, so it is painted later as the nearer one. For s = 11 it lies 12.1 right and 2.75
        // down, with m = 7.7.
        const QPointF at = c + QPointF(k * 1.1 * s, k * 0.25 * s);
        const double m = k == 0 ? s : 0.7 * s;
        p.setPen(QPen(QColor(0xa1, 0x88, 0x7f), 0.6));
        p.setBrush(QColor(0xf5, 0xf0, 0xe1));
        p.drawRoundedRect(QRectF(at.x() - 0.22 * m, at.y() - 0.6 * m, 0.44 * m, 0.75 * m), 0.15 * m, 0.15 * m);
        QPainterPath cap;
        cap.moveTo(at + QPointF(-0.75 * m, -0.5 * m));
        cap.cubicTo(at + QPointF(-0.7 * m, -1.3 * m), at + QPointF(0.7 * m, -1.3 * m), at + QPointF(0.75 * m, -0.5 * m));
        cap.closeSubpath();
        QRadialGradient g(at + QPointF(-0.2 * m, -1.0 * m), 0.9 * m);
        g.setColorAt(0.0, QColor(0xff, 0x6e, 0x5a));
        g.setColorAt(1.0, QColor(0xb7, 0x1c, 0x1c));
        p.setPen(QPen(QColor(0x7f, 0x10, 0x10), 0.7));
        p.setBrush(g);
        p.drawPath(cap);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(at + QPointF(-0.3 * m, -0.82 * m), 0.1 * m, 0.08 * m);
        p.drawEllipse(at + QPointF(0.15 * m, -0.95 * m), 0.12 * m, 0.09 * m);
        p.drawEllipse(at + QPointF(0.45 * m, -0.68 * m), 0.08 * m, 0.07 * m);
    }
}

void drawPond(QPainter& p)
{
    const QPointF c(296, 424);
    const double rx = 57, ry = 34;

    // Stones around the water.
    Scatter rng(31);
    for (int i = 0; i < 26; ++i) {
        const double a = i * 2 * kPi / 26 + rng.between(-0.05, 0.05);
        // Stones are centred 3 units outside the water's edge, and the water is painted over their
        // inner parts, so they look sunk into the bank. Angles are spaced evenly and then shifted
        // by at most 0.05, well below the step of about 0.24, so no gap opens in the ring.
        const QPointF at = c + QPointF((rx + 3) * std::cos(a), (ry + 3) * std::sin(a));
        const double s = rng.between(4.0, 6.5);
        QRadialGradient g(at - QPointF(1.5, 1.5), s * 1.3);
        g.setColorAt(0.0, QColor(0xe0, 0xe0, 0xdc));
        g.setColorAt(1.0, QColor(0x80, 0x84, 0x80));
        p.setPen(QPen(QColor(0x60, 0x64, 0x60), 0.6));
        p.setBrush(g);
        p.drawEllipse(at, s, 0.7 * s);
    }
    QRadialGradient water(c + QPointF(-14, -10), 70);
    water.setColorAt(0.0, QColor(0x9b, 0xe2, 0xff));
    water.setColorAt(0.6, QColor(0x2f, 0x9c, 0xe0));
    water.setColorAt(1.0, QColor(0x0d, 0x5c, 0xa6));
    p.setPen(QPen(QColor(0x0d, 0x47, 0xa1), 1.0));
    p.setBrush(water);
    p.drawEllipse(c, rx, ry);

    p.save();
    QPainterPath inside;
    inside.addEllipse(c, rx, ry);
    p.setClipPath(inside);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(262, 440), 10, 3);
    p.drawEllipse(QPointF(262, 440), 17, 5.5);
    p.drawEllipse(QPointF(320, 410), 8, 2.5);

    // Lily pads, one with a pink flower.
    const double pads[][3] = {{262, 414, 9}, {322, 442, 11}, {300, 450, 7}, {336, 418, 7}};
    for (const auto& pad : pads) {
        QPainterPath leaf;
        leaf.moveTo(pad[0], pad[1]);
        // The arc leaves out the 40 degrees between 340 and 20. Starting at the centre and closing
        // the path turns that gap into the notch of a lily leaf, opening to the right.
        leaf.arcTo(QRectF(pad[0] - pad[2], pad[1] - 0.55 * pad[2], 2 * pad[2], 1.1 * pad[2]), 20, 320);
        leaf.closeSubpath();
        p.setPen(QPen(QColor(0x1b, 0x5e, 0x20), 0.7));
        p.setBrush(QColor(0x5f, 0xb5, 0x4a));
        p.drawPath(leaf);
    }
    p.restore();
    p.setPen(QPen(QColor(0xad, 0x14, 0x57), 0.6));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(322, 438);
        p.rotate(i * 45.0);
        // Light and dark petals alternate, which works out around the ring because the number of
        // petals, eight, is even.
        p.setBrush(i % 2 ? QColor(0xf4, 0x8f, 0xb1) : QColor(0xfc, 0xe4, 0xec));
        p.drawEllipse(QPointF(0, -3.6), 1.9, 3.6);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(322, 438), 2.0, 2.0);

    // A white duck.
    const QPointF duck(288, 424);
    p.setBrush(QColor(0x0d, 0x47, 0xa1, 70));
    p.drawEllipse(duck + QPointF(0, 8), 20, 3.5);
    QPainterPath body;
    body.moveTo(duck + QPointF(-20, -4));
    body.quadTo(duck + QPointF(-18, 8), duck + QPointF(0, 8));
    body.quadTo(duck + QPointF(16, 8), duck + QPointF(16, -2));
    body.quadTo(duck + QPointF(10, -10), duck + QPointF(-6, -6));
    body.quadTo(duck + QPointF(-14, -4), duck + QPointF(-20, -10));
    body.closeSubpath();
    QLinearGradient feathers(duck + QPointF(0, -10), duck + QPointF(0, 8));
    feathers.setColorAt(0.0, Qt::white);
    feathers.setColorAt(1.0, QColor(0xd6, 0xdc, 0xe6));
    p.setPen(QPen(QColor(0x60, 0x70, 0x80), 0.8));
    p.setBrush(feathers);
    p.drawPath(body);
    // The head reuses the body's pen and gradient. It lies mostly above the point where the
    // gradient starts, so it comes out nearly white.
    p.drawEllipse(duck + QPointF(10, -14), 6.5, 6.5);
    p.setPen(QPen(QColor(0x90, 0x9c, 0xaa), 0.9));
    p.setBrush(Qt::NoBrush);
    QPainterPath wing;
    wing.moveTo(duck + QPointF(-10, -2));
    wing.quadTo(duck + QPointF(-2, 5), duck + QPointF(8, -1));
    p.drawPath(wing);
    p.setPen(QPen(QColor(0xe6, 0x51, 0x00), 0.6));
    p.setBrush(QColor(0xff, 0x98, 0x00));
    p.drawPolygon(QPolygonF({duck + QPointF(15.5, -15), duck + QPointF(22, -12.5), duck + QPointF(15.5, -11)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x21, 0x21));
    p.drawEllipse(duck + QPointF(12, -16), 1.2, 1.2);

    // Cattails and reeds on the far bank.
    p.setBrush(Qt::NoBrush);
    const double leaves[][4] = {{334, 404, 322, 356}, {344, 404, 356, 362}, {339, 404, 334, 350}, {349, 404, 352, 370}};
    p.setPen(QPen(QColor(0x55, 0x8b, 0x2f), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (const auto& l : leaves) {
        QPainterPath blade;
        blade.moveTo(l[0], l[1]);
        // The control point is straight above the root, so a blade leaves the ground upright and
        // bends towards its tip. Rows hold root x, root y, tip x and tip y.
        blade.quadTo(QPointF(l[0], l[3] + 16), QPointF(l[2], l[3]));
        p.drawPath(blade);
    }
    for (int k = 0; k < 4; ++k) {
        const double x = 332 + 5.5 * k;
        // The integer division k / 2 is deliberate in effect: the four heads start at 346, 354,
        // 351 and 359, so no two are level.
        const double top = 346 + 8 * (k % 2) + 5 * (k / 2);
        p.setPen(QPen(QColor(0x2e, 0x6b, 0x1f), 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(x, 406), QPointF(x + 0.8, top - 6));
        QLinearGradient velvet(x - 2.2, 0, x + 2.2, 0);
        velvet.setColorAt(0.0, QColor(0x8d, 0x6e, 0x63));
        velvet.setColorAt(1.0, QColor(0x4e, 0x34, 0x2e));
        p.setPen(QPen(QColor(0x3e, 0x27, 0x23), 0.6));
        p.setBrush(velvet);
        p.drawRoundedRect(QRectF(x - 2.2, top, 4.4, 15), 2.2, 2.2);
    }
}

void drawGrassBlades(QPainter& p, double top, double bottom, int count, std::uint32_t seed)
{
    Scatter rng(seed);
    for (int i = 0; i < count; ++i) {
        const double y = rng.between(top, bottom);
        const double x = rng.between(-4, 354);
        // Runs from 0 at the top to 1 at the bottom and makes near blades longer, 2.5 up to 9.5,
        // and thicker. top and bottom must differ, or this divides by zero.
        const double depth = (y - top) / (bottom - top);
        const double len = 2.5 + 7 * depth;
        const double lean = rng.between(-0.6, 0.6) * len;
        // As next() stays below 1, this gives 0, 1 or 2 and is a valid index.
        const int shade = int(rng.next() * 3);
        const QColor colours[3] = {QColor(0x33, 0x69, 0x1e, 170), QColor(0x8b, 0xc3, 0x4a, 170),
                                   QColor(0x55, 0x8b, 0x2f, 170)};
        p.setPen(QPen(colours[shade], 0.8 + 0.8 * depth, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, y), QPointF(x + lean, y - len));
    }
}

void drawMeadowFlowers(QPainter& p, QRectF area, int count, std::uint32_t seed)
{
    Scatter rng(seed);
    const QColor colours[] = {Qt::white, QColor(0xff, 0xee, 0x58), QColor(0xf4, 0x8f, 0xb1)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // Colours go round in turn and take no draw, so for 26 flowers there are 9 white, 9 yellow
        // and 8 pink.
        p.setBrush(colours[i % 3]);
        p.drawEllipse(QPointF(rng.between(area.left(), area.right()), rng.between(area.top(), area.bottom())), 1.1,
                      1.1);
    }
}

void paintValley(QPainter& p)
{
    // Works in units of the 350 x 474 picture; the caller's transform sets the real resolution.
    // Things further away must be painted first.
    p.setRenderHint(QPainter::Antialiasing);

    // Sky.
    QLinearGradient sky(0, 0, 0, 270);
    sky.setColorAt(0.0, QColor(0x1c, 0x5a, 0xb0));
    sky.setColorAt(0.5, QColor(0x5e, 0xa8, 0xe8));
    sky.setColorAt(1.0, QColor(0xd4, 0xef, 0xff));
    p.fillRect(QRectF(0, 0, 350, 474), sky);

    drawSun(p, QPointF(60, 66), 27);
    drawCloud(p, QPointF(178, 60), 42);
    drawCloud(p, QPointF(86, 146), 16);
    drawCloud(p, QPointF(330, 150), 15);
    for (const auto& b : {QPointF(136, 118), QPointF(156, 106), QPointF(176, 122), QPointF(200, 112), QPointF(214, 128)})
        drawBird(p, b, 6.5);
    drawBalloon(p, QPointF(292, 62), 32);

    // Painted after sky, clouds and balloon, so peaks cover whatever hangs down behind them.
    drawMountains(p);

    // Far meadow.
    QPainterPath meadow;
    // Ground shapes run from -10 to 360 and down to 480, past the picture on each side, so their
    // straight ends stay out of sight.
    meadow.moveTo(-10, 268);
    meadow.cubicTo(60, 256, 120, 270, 180, 266);
    meadow.cubicTo(240, 262, 300, 250, 360, 262);
    meadow.lineTo(360, 480);
    meadow.lineTo(-10, 480);
    meadow.closeSubpath();
    QLinearGradient far(0, 255, 0, 320);
    far.setColorAt(0.0, QColor(0xb6, 0xdb, 0x88));
    far.setColorAt(1.0, QColor(0x9c, 0xcc, 0x65));
    p.setPen(Qt::NoPen);
    p.setBrush(far);
    p.drawPath(meadow);
    drawLake(p);

    // The hill with the house and the hill with the tree.
    QPainterPath leftHill;
    leftHill.moveTo(-10, 306);
    leftHill.cubicTo(10, 272, 90, 266, 168, 318);
    leftHill.lineTo(168, 340);
    leftHill.lineTo(-10, 340);
    leftHill.closeSubpath();
    QLinearGradient lg(0, 270, 0, 330);
    lg.setColorAt(0.0, QColor(0x9c, 0xcc, 0x5a));
    lg.setColorAt(1.0, QColor(0x68, 0x9f, 0x38));
    p.setBrush(lg);
    p.drawPath(leftHill);

    QPainterPath rightHill;
    rightHill.moveTo(196, 322);
    rightHill.cubicTo(240, 276, 300, 256, 360, 276);
    rightHill.lineTo(360, 340);
    rightHill.lineTo(196, 340);
    rightHill.closeSubpath();
    QLinearGradient rg(0, 262, 0, 330);
    rg.setColorAt(0.0, QColor(0x8b, 0xc3, 0x4a));
    rg.setColorAt(1.0, QColor(0x55, 0x8b, 0x2f));
    p.setBrush(rg);
    p.drawPath(rightHill);
    drawMeadowFlowers(p, QRectF(4, 296, 100, 24), 26, 3);
    drawMeadowFlowers(p, QRectF(230, 300, 116, 22), 26, 5);

    // Foreground meadow.
    QPainterPath near;
    near.moveTo(-10, 334);
    // This edge stays above y = 340, so the foreground hides the flat bases of both hills.
    near.cubicTo(80, 316, 250, 330, 360, 318);
    near.lineTo(360, 480);
    near.lineTo(-10, 480);
    near.closeSubpath();
    QLinearGradient ng(0, 318, 0, 474);
    ng.setColorAt(0.0, QColor(0x7c, 0xb3, 0x42));
    ng.setColorAt(1.0, QColor(0x2e, 0x6b, 0x1f));
    p.setBrush(ng);
    p.drawPath(near);
    // Grass goes down before house, tree, path, flowers and pond, so no blade grows through them.
    drawGrassBlades(p, 322, 478, 1100, 17);

    drawHouse(p);
    drawAppleTree(p);
    drawPath(p);
    drawFlowerBed(p);
    drawPond(p);
    drawButterfly(p, QPointF(214, 346), 8);
    drawMushrooms(p, QPointF(132, 458), 11);
}

QImage puzzlePicture(int scale)
{
    // Painted at twice the size and scaled down, for smooth thin lines.
    QImage big(700 * scale, 948 * scale, QImage::Format_RGB32);
    big.fill(Qt::white);
    QPainter p(&big);
    p.scale(2.0 * scale, 2.0 * scale);
    paintValley(p);
    p.end();
    // Both sides are halved exactly, so ignoring the aspect ratio distorts nothing. Smooth scaling
    // averages the pixels, which is what makes the double-size painting worthwhile.
    return big.scaled(350 * scale, 474 * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The format is given by name and not taken from the file's suffix. A negative quality leaves the
// writer's default. A failure is printed and returned, and the caller decides whether to go on.
bool save(const QImage& img, const QString& path, const char* format, int quality = -1)
{
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(img)) {
        std::fprintf(stderr, "make_pictures: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Checked after the application object is built because QGuiApplication removes the options it
    // knows, such as -platform, from argc and argv. What remains should be the program name and
    // one directory.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parents too, so this also makes OUTDIR itself, and it succeeds when
    // the directory is already there.
    if (!QDir().mkpath(out.filePath(QStringLiteral("icons")))) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = save(puzzlePicture(1), out.filePath("puzzle.jpg"), "jpeg", 90);
    // save() stands before && ok throughout, so it runs even after an earlier failure. Written the
    // other way round, the first failure would skip every later picture.
    ok = save(puzzlePicture(2), out.filePath("puzzle@2x.jpg"), "jpeg", 90) && ok;
    ok = save(finishPicture(1), out.filePath("finish.png"), "png") && ok;
    ok = save(finishPicture(2), out.filePath("finish@2x.png"), "png") && ok;
    for (int i = 0; i < 6; ++i) {
        ok = save(mascotFrame(i, 1), out.filePath(QStringLiteral("mascot%1.png").arg(i)), "png") && ok;
        ok = save(mascotFrame(i, 2), out.filePath(QStringLiteral("mascot%1@2x.png").arg(i)), "png") && ok;
    }
    // Hardening must come before the colours are limited, because limitColours turns every pixel
    // with some alpha opaque.
    const QImage icon32 = limitColours(hardenEdges(smileyImage(32, 16.0, 2.0, false, true)), smileyIconColours());
    ok = save(icon32, out.filePath("tavelo32.png"), "png") && ok;
    ok = save(tinySmiley().convertToFormat(QImage::Format_ARGB32), out.filePath("tavelo16.png"), "png") && ok;
    // Radius and rim are twice those of the 32-pixel icon, so both show the same face.
    const QImage icon64 = limitColours(hardenEdges(smileyImage(64, 32.0, 4.0, false, true)), smileyIconColours());
    ok = save(icon64, out.filePath("tavelo64.png"), "png") && ok;
    ok = save(limitColours(mailboxImage(32), mailboxColours()), out.filePath("mailbox32.png"), "png") && ok;
    ok = save(limitColours(mailboxImage(64), mailboxColours()), out.filePath("mailbox64.png"), "png") && ok;
    // Made separately from icons, as each mkpath call covers just its own branch.
    if (!QDir().mkpath(out.filePath(QStringLiteral("lists")))) {
        std::fprintf(stderr, "make_pictures: cannot create %s/lists\n", argv[1]);
        return 1;
    }
    for (int size : {16, 32}) {
        // Joins name and size, so "drive" at 16 becomes lists/drive16.png.
        const auto name = [&](const char* what) { return out.filePath(QStringLiteral("lists/%1%2.png").arg(what).arg(size)); };
        ok = save(driveIcon(size).convertToFormat(QImage::Format_ARGB32), name("drive"), "png") && ok;
        ok = save(folderIcon(size, FolderLook::Closed).convertToFormat(QImage::Format_ARGB32), name("folder"), "png") && ok;
        ok = save(folderIcon(size, FolderLook::Open).convertToFormat(QImage::Format_ARGB32), name("open"), "png") && ok;
        ok = save(folderIcon(size, FolderLook::Link).convertToFormat(QImage::Format_ARGB32), name("link"), "png") && ok;
    }
    for (int size : {16, 32, 48, 64, 128, 256}) {
        // Small icons fill the whole square, while larger ones keep a margin of 3 percent of the
        // size on each side.
        const double radius = size <= 32 ? size / 2.0 : size * 0.47;
        // The rim is 9 percent of the radius, rounded to half pixels. Size 64 has radius 30.08,
        // and round(5.41) / 2 gives 2.5; size 256 gives 11.
        const double rim = size <= 32 ? 2.0 : std::round(2 * 0.09 * radius) / 2;
        const QImage drawn = size == 16 ? tinySmiley() : smileyImage(size, radius, rim, size >= 48, size <= 32);
        // These keep their soft edges, since PNG stores partial transparency.
        const QImage icon = drawn.convertToFormat(QImage::Format_ARGB32);
        ok = save(icon, out.filePath(QStringLiteral("icons/%1.png").arg(size)), "png") && ok;
    }
    // 0 when every picture was written and 1 when at least one failed; wrong usage returned 2
    // above.
    return ok ? 0 : 1;
}
