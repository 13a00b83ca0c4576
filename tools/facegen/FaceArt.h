// Draws the indicator face and builds its display and key index maps.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QVector>

namespace facegen {

// An index map as the mimic reads it: Width columns of Height cells, cell
// (x, y) at x * Height + y; Count means "no element".
struct IndexMap
{
    int width = 0;
    int height = 0;
    int count = 0;
    QVector<quint16> cells;

    quint16 at(int x, int y) const { return cells[x * height + y]; }
};

// Outline of one display segment in picture pixels (slant applied).
QPainterPath segmentPath(int segment);

// The face picture: housing, display window with unlit segments, keys.
QImage drawFace();

// The display map (Count = face::SegmentCount) and the key map (Count = face::KeyCount).
IndexMap buildDisplayMap();
IndexMap buildKeyMap();

// The MB2 file bytes: little-endian header, then the cells column by column.
QByteArray encodeMap(const IndexMap &map);
bool decodeMap(const QByteArray &bytes, IndexMap &map);

// The face with the segments of a front-panel hex text lit through the map, in
// the mimic's lit colour; every segment lit when hex is empty.
QImage renderLit(const QImage &face, const IndexMap &displayMap, const QByteArray &hex);

// The program's icon: a small indicator with a lit display, Size pixels
// square, on a transparent ground. The window and the desktop's icon theme
// use it at these sizes.
inline constexpr int AppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QImage drawAppIcon(int Size);

}  // namespace facegen
