/*
 * Paints an indicator's face and app icon with Qt, and builds index maps that tell which display
 * segment or key lies under each pixel. `drawFace` paints back to front: backdrop, housing, panel,
 * brand text, display with unlit segments, metrology line, keys and lamp. The same
 * `paintSegmentShapes` and `segmentPath` draw the unlit artwork and, without antialiasing and in
 * number-coded colours, the display map, so map shapes match the picture. Maps can be stored as
 * little-endian bytes and read back. `renderLit` uses a display map to paint lit segments from a
 * hex string over a face image.
 */
#include "FaceArt.h"

#include "face_layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>
#include <QtEndian>

#include <functional>

namespace facegen {

namespace {

// Colours of the artwork.
const QColor GlassTop(8, 12, 10);
const QColor GlassBottom(3, 6, 5);
// `GhostSegment` and `GhostLabel` are the unlit segment and annunciator colours that `drawFace`
// paints under the glass.
const QColor GhostSegment(21, 31, 25);
const QColor GhostLabel(30, 42, 34);
// `renderLit` writes this colour over every lit pixel with no blending.
const QColor LitSegment(208, 255, 0);  // the mimic's lit colour

// Every label font on the face uses this family.
const char *const FontFamily = "DejaVu Sans";

QRectF toRectF(const face::Rect &r) { return QRectF(r.x, r.y, r.w, r.h); }

// Hexagon-ended bar from (a) to (b), horizontal or vertical, thickness t.
QPolygonF bar(QPointF a, QPointF b, double t)
{
    const double h = t / 2;
    if (qFuzzyCompare(a.y(), b.y())) {
        return QPolygonF({a, QPointF(a.x() + h, a.y() - h), QPointF(b.x() - h, b.y() - h), b,
                          QPointF(b.x() - h, b.y() + h), QPointF(a.x() + h, a.y() + h)});
    }
    return QPolygonF({a, QPointF(a.x() + h, a.y() + h), QPointF(b.x() + h, b.y() - h), b,
                      QPointF(b.x() - h, b.y() - h), QPointF(a.x() - h, a.y() + h)});
}

// Diagonal band filling the box (x1, y1)-(x2, y2); falling runs from the top
// left corner to the bottom right one, otherwise from bottom left to top right.
QPolygonF diagonal(double x1, double y1, double x2, double y2, double d, bool falling)
{
    if (falling) {
        return QPolygonF({QPointF(x1, y1), QPointF(x1 + d, y1), QPointF(x2, y2 - d), QPointF(x2, y2),
                          QPointF(x2 - d, y2), QPointF(x1, y1 + d)});
    }
    return QPolygonF({QPointF(x1, y2), QPointF(x1, y2 - d), QPointF(x2 - d, y1), QPointF(x2, y1),
                      QPointF(x2, y1 + d), QPointF(x1 + d, y2)});
}

// Slots follow the layout of a sixteen-segment cell. The outer strokes run along the edges of
// `box`, inset by half a stroke, and are split at the middle with a gap `g` either side. The
// diagonals fill the four inner quarters left between the strokes.
QPolygonF slotPolygon(const face::Rect &box, int slot)
{
    const double t = 15.0;  // stroke thickness
    const double g = 2.5;   // gap between neighbouring strokes
    const double xl = box.x + t / 2, xr = box.x + box.w - t / 2, xm = box.x + box.w / 2.0;
    const double yt = box.y + t / 2, yb = box.y + box.h - t / 2, ym = box.y + box.h / 2.0;
    // Each inner box starts half a stroke plus the gap past the centre line of the neighbouring
    // stroke, so the diagonals never touch the bars.
    const double ix1 = xl + t / 2 + g, ix2 = xm - t / 2 - g;  // left inner column
    const double jx1 = xm + t / 2 + g, jx2 = xr - t / 2 - g;  // right inner column
    const double iy1 = yt + t / 2 + g, iy2 = ym - t / 2 - g;  // upper inner row
    const double ky1 = ym + t / 2 + g, ky2 = yb - t / 2 - g;  // lower inner row
    // The band is slightly thinner than the bars.
    const double d = t * 0.95;
    switch (slot) {
    case face::SlotA1: return bar({xl + g, yt}, {xm - g, yt}, t);
    case face::SlotA2: return bar({xm + g, yt}, {xr - g, yt}, t);
    case face::SlotG1: return bar({xl + g, ym}, {xm - g, ym}, t);
    case face::SlotG2: return bar({xm + g, ym}, {xr - g, ym}, t);
    case face::SlotD1: return bar({xl + g, yb}, {xm - g, yb}, t);
    case face::SlotD2: return bar({xm + g, yb}, {xr - g, yb}, t);
    case face::SlotF: return bar({xl, yt + g}, {xl, ym - g}, t);
    case face::SlotE: return bar({xl, ym + g}, {xl, yb - g}, t);
    case face::SlotB: return bar({xr, yt + g}, {xr, ym - g}, t);
    case face::SlotC: return bar({xr, ym + g}, {xr, yb - g}, t);
    case face::SlotI: return bar({xm, yt + g}, {xm, ym - g}, t);
    case face::SlotL: return bar({xm, ym + g}, {xm, yb - g}, t);
    case face::SlotH: return diagonal(ix1, iy1, ix2, iy2, d, true);
    case face::SlotJ: return diagonal(jx1, iy1, jx2, iy2, d, false);
    case face::SlotK: return diagonal(ix1, ky1, ix2, ky2, d, false);
    case face::SlotM: return diagonal(jx1, ky1, jx2, ky2, d, true);
    // Unknown slots give an empty polygon, which `segmentPath` turns into an empty path and
    // callers skip.
    default: return {};
    }
}

// The cells lean right: points above the box's centre move right.
QTransform slantOf(const face::Rect &box)
{
    // The shear works about the cell centre, so the centre stays fixed. Qt's shear moves x by the
    // factor times y, and with a negative factor, points with y above the centre move right by
    // `CellSlant` times their height.
    QTransform t;
    t.translate(box.centreX(), box.centreY());
    t.shear(-face::CellSlant, 0);
    t.translate(-box.centreX(), -box.centreY());
    return t;
}

QFont labelFont(int pixelSize, bool bold, bool antialias = true)
{
    QFont f(FontFamily);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // The index maps pass `antialias = false`, so text pixels hold only the one code colour.
    f.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    return f;
}

QFont annunciatorFont(int segment, bool antialias)
{
    // Annunciators from `AnnKg` to `AnnOz` use 30 px text and the others use 22 px.
    const bool unit = segment >= face::AnnKg && segment <= face::AnnOz;
    return labelFont(unit ? 30 : 22, true, antialias);
}

bool isAnnunciator(int segment)
{
    // Both ranges include their base and exclude base plus count.
    return segment >= face::FirstAnnunciator && segment < face::FirstAnnunciator + face::Annunciators;
}

bool isDecimalPoint(int segment)
{
    return segment >= face::DecimalPointBase && segment < face::DecimalPointBase + face::Cells;
}

// Annunciator text, centred in its box (units left-aligned in the column).
void drawAnnunciator(QPainter &p, int segment, bool antialias)
{
    // The caller sets the pen, so the same text can be drawn in the ghost, lit or code colour.
    p.setFont(annunciatorFont(segment, antialias));
    const bool unit = segment >= face::AnnKg && segment <= face::AnnOz;
    p.drawText(toRectF(face::annunciatorRect(segment)), (unit ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
               QString::fromLatin1(face::annunciatorLabel(segment)));
}

void fillRoundedRect(QPainter &p, const QRectF &r, double radius, const QBrush &brush)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, brush);
}

void drawShadow(QPainter &p, const QRectF &r, double radius, int spread, int alpha)
{
    // Layers are drawn from the widest inward. Each is grown by `i` and shifted down by half the
    // spread, with alpha `alpha / spread` in integer division (90 / 8 gives 11 per layer), so
    // overlap darkens the shadow towards the middle. It is painted before the body, which covers
    // its centre.
    for (int i = spread; i > 0; --i) {
        QPainterPath path;
        path.addRoundedRect(r.adjusted(-i, -i + spread / 2.0, i, i + spread / 2.0), radius + i, radius + i);
        p.fillPath(path, QColor(0, 0, 0, alpha / spread));
    }
}

void drawPowerIcon(QPainter &p, QPointF c, double r, const QColor &colour)
{
    QPen pen(colour, 5.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An open ring with a bar through its gap.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - r - 4), QPointF(c.x(), c.y() - 2));
}

void drawKey(QPainter &p, int key)
{
    const QRectF r = toRectF(face::keyRect(key));
    const double radius = face::KeyCornerRadius;
    // The shadow is drawn first so the key body covers it.
    drawShadow(p, r, radius, 8, 90);

    // Light membrane keys. Every channel of the body stays within
    // 0x80..0xBB, so the mimic's press highlight (XOR 0x444444) lightens the
    // whole key evenly instead of banding it.
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0.0, QColor(174, 178, 182));
    body.setColorAt(0.5, QColor(156, 161, 166));
    body.setColorAt(1.0, QColor(138, 144, 150));
    fillRoundedRect(p, r, radius, body);
    // Rim and top highlight of the membrane dome.
    QPainterPath rim;
    rim.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(24, 27, 31), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rim);
    QPainterPath inner;
    inner.addRoundedRect(r.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
    p.setPen(QPen(QColor(184, 184, 184, 120), 1.5));
    p.drawPath(inner);

    const QColor symbol(28, 32, 38);
    const QColor caption(56, 62, 70);
    // The symbol takes the upper 55% of the key, below a 12 px top margin, and the caption takes a
    // band from 66% to 92% of the height.
    const QRectF symbolBox(r.x(), r.y() + 12, r.width(), r.height() * 0.55);
    const QRectF captionBox(r.x(), r.y() + r.height() * 0.66, r.width(), r.height() * 0.26);

    p.setPen(symbol);
    switch (key) {
    case face::KeyPower:
        drawPowerIcon(p, symbolBox.center() + QPointF(0, 4), 17, QColor(255, 96, 64));
        break;
    case face::KeyZero:
        p.setFont(labelFont(34, true));
        p.drawText(symbolBox, Qt::AlignCenter, QStringLiteral("\u2192""0""\u2190"));
        break;
    case face::KeyTare:
        p.setFont(labelFont(34, true));
        p.drawText(symbolBox, Qt::AlignCenter, QStringLiteral("\u2192""T""\u2190"));
        break;
    case face::KeyGrossNet:
        p.setFont(labelFont(34, true));
        p.drawText(symbolBox, Qt::AlignCenter, QStringLiteral("G/N"));
        break;
    default:
        p.setFont(labelFont(38, true));
        p.drawText(symbolBox, Qt::AlignCenter, QString::fromLatin1(face::keyLabel(key)));
        break;
    }
    p.setPen(caption);
    p.setFont(labelFont(15, true));
    // The three function keys share one caption, and all other keys repeat their label.
    const char *text = key >= face::KeyF1 && key <= face::KeyF3 ? "FUNCTION" : face::keyLabel(key);
    p.drawText(captionBox, Qt::AlignCenter, QString::fromLatin1(text));
}

void paintSegmentShapes(QPainter &p, bool antialias, const std::function<QColor(int)> &colourOf)
{
    // An invalid colour from `colourOf` skips that segment. Annunciators are drawn as text with
    // the pen. All other segments are filled with no pen, which is why the pen is reset after each
    // annunciator.
    p.setPen(Qt::NoPen);
    for (int s = 0; s < face::SegmentCount; ++s) {
        const QColor c = colourOf(s);
        if (!c.isValid())
            continue;
        if (isAnnunciator(s)) {
            p.setPen(c);
            drawAnnunciator(p, s, antialias);
            p.setPen(Qt::NoPen);
        } else {
            const QPainterPath path = segmentPath(s);
            if (!path.isEmpty())
                p.fillPath(path, c);
        }
    }
}

}  // namespace

QPainterPath segmentPath(int segment)
{
    QPainterPath path;
    // Negative numbers give an empty path.
    if (segment < 0)
        return path;
    if (segment < face::DecimalPointBase) {
        // For example, segment 2 × `SlotsPerCell` + 1 is slot 1 of cell 2. The polygon is built
        // upright in the cell box and then slanted about the box centre.
        const int cell = segment / face::SlotsPerCell;
        const face::Rect box = face::cellRect(cell);
        path.addPolygon(slotPolygon(box, segment % face::SlotsPerCell));
        path.closeSubpath();
        return slantOf(box).map(path);
    }
    // Decimal points are rounded rectangles that aren't slanted.
    if (isDecimalPoint(segment)) {
        const face::Rect r = face::decimalPointRect(segment - face::DecimalPointBase);
        path.addRoundedRect(toRectF(r), 4, 4);
        return path;
    }
    return path;  // annunciators are text, drawn by drawAnnunciator
}

QImage drawFace()
{
    // The image has no alpha, so every pixel is covered by the backdrop first.
    QImage img(face::Width, face::Height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Backdrop.
    QLinearGradient backdrop(0, 0, 0, face::Height);
    backdrop.setColorAt(0.0, QColor(232, 235, 238));
    backdrop.setColorAt(1.0, QColor(198, 203, 209));
    p.fillRect(img.rect(), backdrop);

    // Housing with its shadow, then the recessed front panel.
    const QRectF housing(16, 14, face::Width - 32, face::Height - 34);
    drawShadow(p, housing, 40, 14, 160);
    QLinearGradient shell(housing.topLeft(), housing.bottomLeft());
    shell.setColorAt(0.0, QColor(70, 77, 85));
    shell.setColorAt(0.08, QColor(54, 60, 67));
    shell.setColorAt(1.0, QColor(32, 36, 40));
    fillRoundedRect(p, housing, 40, shell);
    p.setPen(QPen(QColor(18, 20, 23), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(housing.adjusted(1, 1, -1, -1), 40, 40);

    const QRectF panel = housing.adjusted(18, 18, -18, -18);
    QLinearGradient panelFill(panel.topLeft(), panel.bottomLeft());
    panelFill.setColorAt(0.0, QColor(45, 50, 56));
    panelFill.setColorAt(1.0, QColor(36, 40, 45));
    fillRoundedRect(p, panel, 24, panelFill);
    // A faint light line along the top and a dark one along the bottom make the panel look
    // recessed.
    p.setPen(QPen(QColor(255, 255, 255, 22), 1.2));
    p.drawRoundedRect(panel.adjusted(0.5, 1.5, -0.5, -0.5), 24, 24);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1.2));
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -1.5), 24, 24);

    // Brand line: maker on the left, model on the right, an accent bar between.
    p.setPen(QColor(238, 241, 244));
    QFont brand = labelFont(28, true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(brand);
    p.drawText(QRectF(66, 40, 400, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TARVENTO"));
    p.fillRect(QRectF(66, 84, 56, 3), QColor(255, 140, 0));
    QFont model = labelFont(30, true);
    p.setFont(model);
    const QRectF modelBox(face::Width - 66 - 300, 40, 300, 44);
    p.drawText(modelBox, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Z810"));
    p.setPen(QColor(150, 160, 170));
    QFont sub = labelFont(13, true);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(sub);
    // The subtitle's box ends 16 px left of the model text, which is right-aligned in the same
    // row, so its measured width sets the gap.
    const int modelWidth = QFontMetrics(model).horizontalAdvance(QStringLiteral("Z810"));
    p.drawText(QRectF(modelBox.right() - modelWidth - 16 - 300, 40, 300, 44), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("WEIGHING INDICATOR"));

    // Display: bezel, glass, unlit segments and labels, a faint reflection.
    const QRectF window = toRectF(face::DisplayWindow);
    const QRectF bezel = window.adjusted(-10, -10, 10, 10);
    QLinearGradient bezelFill(bezel.topLeft(), bezel.bottomLeft());
    bezelFill.setColorAt(0.0, QColor(20, 22, 25));
    bezelFill.setColorAt(1.0, QColor(64, 70, 77));
    fillRoundedRect(p, bezel, 16, bezelFill);
    QLinearGradient glass(window.topLeft(), window.bottomLeft());
    glass.setColorAt(0.0, GlassTop);
    glass.setColorAt(1.0, GlassBottom);
    fillRoundedRect(p, window, 9, glass);
    // Unlit segments are painted before the reflection so the shine lies over them.
    paintSegmentShapes(p, true, [](int s) { return isAnnunciator(s) ? GhostLabel : GhostSegment; });
    QPainterPath shine;
    // The shine is a four-sided patch, wider at the top, that fades from the top-left corner.
    shine.moveTo(window.left() + 8, window.top() + 8);
    shine.lineTo(window.left() + 520, window.top() + 8);
    shine.lineTo(window.left() + 360, window.bottom() - 8);
    shine.lineTo(window.left() + 8, window.bottom() - 8);
    shine.closeSubpath();
    QLinearGradient shineFill(window.topLeft(), QPointF(window.left() + 420, window.bottom()));
    shineFill.setColorAt(0.0, QColor(255, 255, 255, 16));
    shineFill.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(shine, shineFill);

    // Metrology line under the display, as on a verified instrument.
    p.setPen(QColor(160, 168, 177));
    p.setFont(labelFont(15, false));
    p.drawText(QRectF(window.left(), window.bottom() + 16, window.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Max 300 kg    Min 1 kg    e = d = 0.05 kg"));
    p.drawText(QRectF(window.left(), window.bottom() + 16, window.width(), 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("-10 \u00B0C / +40 \u00B0C"));

    // Keys, a thin rule between the weighing keys and the function keys, and
    // the power lamp beside the power key.
    for (int k = 0; k < face::KeyCount; ++k)
        drawKey(p, k);
    const face::Rect gn = face::keyRect(face::KeyGrossNet), f1 = face::keyRect(face::KeyF1);
    // Each rule sits halfway across the gap between the two keys beside it.
    const double ruleX = (gn.right() + f1.x) / 2.0;
    p.setPen(QPen(QColor(255, 255, 255, 28), 2));
    p.drawLine(QPointF(ruleX, face::KeyTop + 14), QPointF(ruleX, face::KeyTop + face::KeyHeight - 14));
    const face::Rect pw = face::keyRect(face::KeyPower), zr = face::keyRect(face::KeyZero);
    const double ruleX2 = (pw.right() + zr.x) / 2.0;
    p.drawLine(QPointF(ruleX2, face::KeyTop + 14), QPointF(ruleX2, face::KeyTop + face::KeyHeight - 14));
    // The lamp sits 34 px right of the power key, near the key row's top.
    const QPointF lamp(pw.right() + 34, face::KeyTop + 20);
    QRadialGradient glow(lamp, 12);
    glow.setColorAt(0.0, QColor(140, 255, 120));
    glow.setColorAt(0.45, QColor(60, 200, 70));
    glow.setColorAt(1.0, QColor(60, 200, 70, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(lamp, 12, 12);
    p.setPen(QColor(150, 160, 170));
    p.setFont(labelFont(12, true));
    p.drawText(QRectF(lamp.x() - 30, lamp.y() + 12, 60, 18), Qt::AlignCenter, QStringLiteral("ON"));

    p.end();
    return img;
}

namespace {

// Paints every element in a colour that encodes its number (red = low byte,
// green = high byte) without antialiasing, then reads the numbers back.
IndexMap mapFromPainting(int count, const std::function<void(QPainter &, const std::function<QColor(int)> &)> &paint)
{
    // The background is filled with the code of `count`, which marks "no element". With
    // antialiasing off, each pixel gets exactly one code. Reading back, red gives the low byte and
    // green the high byte (300 is red 44, green 1), and any value above `count` is clamped to
    // `count`. Cells are stored by column, at index `x * height + y`. The inner scope ends the
    // painter before the pixels are read.
    QImage index(face::Width, face::Height, QImage::Format_RGB32);
    const auto code = [](int n) { return QColor(n & 0xFF, (n >> 8) & 0xFF, 0); };
    index.fill(code(count));
    {
        QPainter p(&index);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        paint(p, code);
    }
    IndexMap map;
    map.width = face::Width;
    map.height = face::Height;
    map.count = count;
    map.cells.resize(map.width * map.height);
    for (int y = 0; y < map.height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(index.constScanLine(y));
        for (int x = 0; x < map.width; ++x) {
            const int n = qRed(line[x]) | (qGreen(line[x]) << 8);
            map.cells[x * map.height + y] = quint16(n <= count ? n : count);
        }
    }
    return map;
}

}  // namespace

IndexMap buildDisplayMap()
{
    // This uses the same shapes as the unlit artwork, only without antialiasing, so each pixel
    // names the segment drawn there.
    return mapFromPainting(face::SegmentCount, [](QPainter &p, const std::function<QColor(int)> &code) {
        paintSegmentShapes(p, false, code);
    });
}

IndexMap buildKeyMap()
{
    // Only the key bodies are coded, not their shadows or captions.
    return mapFromPainting(face::KeyCount, [](QPainter &p, const std::function<QColor(int)> &code) {
        p.setPen(Qt::NoPen);
        for (int k = 0; k < face::KeyCount; ++k) {
            p.setBrush(code(k));
            p.drawRoundedRect(toRectF(face::keyRect(k)), face::KeyCornerRadius, face::KeyCornerRadius);
        }
    });
}

QByteArray encodeMap(const IndexMap &map)
{
    // The format is a 12-byte header of little-endian int32 width, height and count, then one
    // little-endian uint16 per cell in the map's column order.
    QByteArray out(12 + 2 * map.cells.size(), '\0');
    char *d = out.data();
    qToLittleEndian<qint32>(map.width, d);
    qToLittleEndian<qint32>(map.height, d + 4);
    qToLittleEndian<qint32>(map.count, d + 8);
    for (qsizetype i = 0; i < map.cells.size(); ++i)
        qToLittleEndian<quint16>(map.cells[i], d + 12 + 2 * i);
    return out;
}

bool decodeMap(const QByteArray &bytes, IndexMap &map)
{
    if (bytes.size() < 12)
        return false;
    const char *d = bytes.constData();
    const qint32 w = qFromLittleEndian<qint32>(d);
    const qint32 h = qFromLittleEndian<qint32>(d + 4);
    const qint32 count = qFromLittleEndian<qint32>(d + 8);
    // The size is checked in 64 bits so a large width times height can't overflow. A header that
    // doesn't match the byte count fails, and `map` is left unchanged. `count` isn't checked.
    if (w < 0 || h < 0 || qint64(w) * h * 2 + 12 != bytes.size())
        return false;
    map.width = w;
    map.height = h;
    map.count = count;
    map.cells.resize(qsizetype(w) * h);
    for (qsizetype i = 0; i < map.cells.size(); ++i)
        map.cells[i] = qFromLittleEndian<quint16>(d + 12 + 2 * i);
    return true;
}

QImage renderLit(const QImage &faceImage, const IndexMap &displayMap, const QByteArray &hex)
{
    // Each hex digit gives four segments, most significant bit first: digit `k`, bit `8 >> b`, is
    // segment 4k + b. For example, "A" (1010) lights segments 0 and 2. An empty string lights
    // every segment. A character that isn't hex reads as 0, and segments past the string's end
    // stay off.
    QVector<bool> on(displayMap.count, hex.isEmpty());
    for (int k = 0; k < hex.size(); ++k) {
        const int v = QByteArray(1, hex[k]).toInt(nullptr, 16);
        for (int b = 0; b < 4; ++b) {
            const int s = 4 * k + b;
            if (s < displayMap.count)
                on[s] = (v & (8 >> b)) != 0;
        }
    }
    QImage out = faceImage.convertToFormat(QImage::Format_RGB32);
    // The loops stop at whichever is smaller, the map or the image. Background pixels, which hold
    // the code `count`, fail the range check and are never lit.
    for (int x = 0; x < displayMap.width && x < out.width(); ++x) {
        for (int y = 0; y < displayMap.height && y < out.height(); ++y) {
            const int s = displayMap.at(x, y);
            if (s < displayMap.count && on[s])
                out.setPixel(x, y, LitSegment.rgb());
        }
    }
    return out;
}

QImage drawAppIcon(int Size)
{
    QImage pm(Size, Size, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything is drawn in a 64-unit square that is scaled to `Size`, and corners outside the
    // case stay transparent.
    const qreal s = Size / 64.0;
    p.scale(s, s);
    // Case of the indicator.
    QLinearGradient body(0, 6, 0, 58);
    body.setColorAt(0, QColor(70, 78, 92));
    body.setColorAt(1, QColor(28, 32, 40));
    p.setPen(QPen(QColor(12, 14, 18), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 8, 58, 48), 7, 7);
    // Display window with three digits.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 20, 8));
    p.drawRoundedRect(QRectF(9, 15, 46, 20), 3, 3);
    p.setPen(QPen(QColor(208, 255, 0), 2.6, Qt::SolidLine, Qt::RoundCap));
    // The lambda draws three horizontal strokes and two full-height verticals, an "8" 8 units wide
    // starting at `x`.
    const auto digit8 = [&p](qreal x) {
        p.drawLine(QPointF(x, 19), QPointF(x + 8, 19));
        p.drawLine(QPointF(x, 25), QPointF(x + 8, 25));
        p.drawLine(QPointF(x, 31), QPointF(x + 8, 31));
        p.drawLine(QPointF(x, 19), QPointF(x, 31));
        p.drawLine(QPointF(x + 8, 19), QPointF(x + 8, 31));
    };
    digit8(14);
    p.drawLine(QPointF(32, 19), QPointF(32, 31)); // 1
    digit8(38);
    // Keys.
    p.setPen(Qt::NoPen);
    // Four keys in a row, the last one red.
    const QColor keys[] = {QColor(230, 232, 236), QColor(230, 232, 236), QColor(230, 232, 236),
                           QColor(220, 60, 50)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(keys[i]);
        p.drawRoundedRect(QRectF(10 + i * 12, 41, 9, 8), 2, 2);
    }
        p.end();
    return pm;
}

}  // namespace facegen
