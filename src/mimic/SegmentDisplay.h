// The indicator's display drawn from segment states: every pixel that the
// display map gives to a lit segment is painted over a saved copy of the face.
// The renderer knows only numbered segments; which segment is which stroke is
// fixed by the display map.
#pragma once

#include "mimic/PanelMap.h"

#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <optional>
#include <vector>

class SegmentDisplay
{
public:
    SegmentDisplay();

    // Reads the display map from FileName and rescales it to Width x Height.
    // Segment states are kept; segments new to the map start off. Throws
    // MimicFileError naming the file when it cannot be read; the renderer then
    // has no map at this size (draws no segments) and keeps the file name, so a
    // drawing at another size tries the file again.
    void Load(int Width, int Height, const QString &FileName);

    // Keeps the rectangle (x, y, Width, Height) of Canvas as the background of
    // every later drawing. Parts outside Canvas are black.
    void CaptureBackground(int x, int y, int Width, int Height, const QImage &Canvas);

    // Composes the display (background, then lit segments, then unlit ones when
    // an off colour is set) and copies it onto Canvas at (x, y). Reloads the map
    // only when Width x Height differs from the last load. A renderer that never
    // had a file copies the background alone. When the reload fails the
    // background is still drawn, then the MimicFileError is thrown.
    void Draw(int x, int y, int Width, int Height, QImage &Canvas);

    // Sets segment Index when it is below SegmentCount; other indexes are ignored.
    void SetSegment(int Index, bool State);
    // Four segments per character, most significant bit first; a character that
    // is not a hexadecimal digit switches its four segments off.
    void SetSegmentsFromHex(const QByteArray &Text) { ApplyHex(Text); }
    void SetSegmentsFromHex(const char *Text) { ApplyHex(QByteArrayView(Text)); }
    void SetSegmentsFromHex(const QString &Text) { ApplyHex(Text.toLatin1()); }
    bool Segment(int Index) const;
    // Count of the display map; 500 before any map was loaded.
    int SegmentCount() const { return m_map.Count(); }

    // The colour of lit segments (default yellow).
    void SetSegmentOnColor(const QColor &Colour) { m_segmentOnColor = Colour; }
    QColor SegmentOnColor() const { return m_segmentOnColor; }
    // The colour of unlit segments; none (the default): they show the face.
    void SetSegmentOffColor(std::optional<QColor> Colour) { m_segmentOffColor = Colour; }
    std::optional<QColor> SegmentOffColor() const { return m_segmentOffColor; }

    const PanelMap &Map() const { return m_map; }
    int MapWidth() const { return m_mapWidth; }
    int MapHeight() const { return m_mapHeight; }
    const QImage &BackgroundBitmap() const { return m_background; }
    const QImage &WorkBitmap() const { return m_work; }

private:
    void ApplyHex(QByteArrayView Text);
    void PaintSegments();

    QColor m_segmentOnColor {255, 255, 0};
    std::optional<QColor> m_segmentOffColor;
    std::vector<quint8> m_segments; // SegmentCount + 1 entries, the last one spare
    PanelMap m_map;
    bool m_loaded = false;
    int m_mapWidth = 0;
    int m_mapHeight = 0;
    QImage m_background;
    QImage m_work;

    // Runs of each segment's pixels in m_work, rebuilt when the map or the work
    // bitmap changes.
    ElementRuns m_runs;
    bool m_runsValid = false;
};
