/*
 * Draws a segment display into a canvas. Load scales a display map to the display's pixel size,
 * CaptureBackground saves the face beneath it, and Draw copies that background into a work bitmap,
 * fills the pixel runs of each segment and copies the result onto the canvas. Segment states are
 * bytes written by SetSegment and ApplyHex and read by PaintSegments. The runs are rebuilt lazily
 * after the map or the work bitmap changes.
 */
#include "mimic/SegmentDisplay.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool Is32Bit(const QImage &Image)
{
    switch (Image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Plain copy of Source onto Target with its top-left corner at (x, y), clipped.
void CopyInto(const QImage &Source, QImage &Target, int x, int y)
{
    if (Source.isNull() || Target.isNull())
        return;
    if (!Is32Bit(Target)) {
        QPainter p(&Target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(x, y, Source);
        return;
    }
    // Example: a 100 x 40 source at x = -10 clips to 90 columns, starting at target column 0 and
    // source column 10.
    const QRect area = QRect(x, y, Source.width(), Source.height()) & Target.rect();
    if (area.isEmpty())
        return;
    const size_t bytes = size_t(area.width()) * 4;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const uchar *from = Source.constScanLine(row - y) + size_t(area.left() - x) * 4;
        uchar *to = Target.scanLine(row) + size_t(area.left()) * 4;
        std::memcpy(to, from, bytes);
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any other character gives 0, which switches its four segments off.
    return 0;
}

} // namespace

SegmentDisplay::SegmentDisplay()
    : m_segments(size_t(PanelMap::NewCount), 1)
{
}

void SegmentDisplay::Load(int Width, int Height, const QString &FileName)
{
    // The size is recorded before the file is read, so after a failure Draw retries only at
    // another size.
    m_loaded = true;
    m_mapWidth = Width;
    m_mapHeight = Height;
    m_runsValid = false;

    PanelMap source;
    try {
        source.LoadFromFile(FileName);
    } catch (const MimicFileError &) {
        m_map.Clear();
        m_map.SetFileName(FileName);
        throw;
    }
    m_map.ScaleFrom(source, Width, Height);
    // Existing states are kept, added segments start off, and states past the new count are
    // dropped.
    m_segments.resize(size_t(m_map.Count()) + 1, 0);
}

void SegmentDisplay::CaptureBackground(int x, int y, int Width, int Height, const QImage &Canvas)
{
    m_runsValid = false;
    if (Width <= 0 || Height <= 0) {
        m_background = QImage();
        m_work = QImage();
        return;
    }
    // RGB32 lets Draw memcpy the background into the equally sized work bitmap. The runs were
    // reset above because the work bitmap, and so its stride, is replaced.
    m_background = Canvas.copy(x, y, Width, Height).convertToFormat(QImage::Format_RGB32);
    m_work = QImage(Width, Height, QImage::Format_RGB32);
}

void SegmentDisplay::SetSegment(int Index, bool State)
{
    if (Index >= 0 && Index < SegmentCount() && size_t(Index) < m_segments.size())
        m_segments[size_t(Index)] = State ? 1 : 0;
}

bool SegmentDisplay::Segment(int Index) const
{
    return Index >= 0 && size_t(Index) < m_segments.size() && m_segments[size_t(Index)] != 0;
}

void SegmentDisplay::ApplyHex(QByteArrayView Text)
{
    for (qsizetype k = 0; k < Text.size(); ++k) {
        const int v = HexValue(Text[k]);
        // Clamping keeps first + 3 within int; indexes this large lie past SegmentCount and are
        // ignored.
        const int first = int(std::min<qsizetype>(4 * k, INT_MAX - 4));
        // Example: 'A' is 10, binary 1010, so segments 4k and 4k + 2 go on and 4k + 1 and 4k + 3
        // go off.
        SetSegment(first, v & 8);
        SetSegment(first + 1, v & 4);
        SetSegment(first + 2, v & 2);
        SetSegment(first + 3, v & 1);
    }
}

void SegmentDisplay::PaintSegments()
{
    if (!m_runsValid) {
        // Run offsets index pixel words, so the row length passed is bytesPerLine / 4, which can
        // exceed the width.
        m_runs.Build(m_map, m_work.width(), m_work.height(), int(m_work.bytesPerLine() / 4));
        m_runsValid = true;
    }
    quint32 *pixels = reinterpret_cast<quint32 *>(m_work.bits());
    const int count = std::min(m_runs.ElementCount(), SegmentCount());

    auto paint = [&](bool lit, QRgb colour) {
        for (int s = 0; s < count; ++s) {
            if ((m_segments[size_t(s)] != 0) != lit)
                continue;
            for (const ElementRuns::Run *r = m_runs.Begin(s); r != m_runs.End(s); ++r)
                std::fill_n(pixels + r->Offset, r->Length, colour);
        }
    };
    paint(true, m_segmentOnColor.rgb());
    // Unlit segments are painted last, so a pixel in the runs of both a lit and an unlit segment
    // takes the off colour.
    if (m_segmentOffColor)
        paint(false, m_segmentOffColor->rgb());
}

void SegmentDisplay::Draw(int x, int y, int Width, int Height, QImage &Canvas)
{
    std::optional<MimicFileError> failure;
    if (!m_loaded || Width != m_mapWidth || Height != m_mapHeight) {
        if (!m_map.FileName().isEmpty()) {
            try {
                Load(Width, Height, m_map.FileName());
            } catch (const MimicFileError &e) {
                // The failure is held back so that the background and segments still reach Canvas
                // before it is thrown.
                failure = e;
            }
        }
    }

    if (!m_work.isNull()) {
        if (m_background.size() == m_work.size())
            std::memcpy(m_work.bits(), m_background.constBits(), size_t(m_work.sizeInBytes()));
        PaintSegments();
        CopyInto(m_work, Canvas, x, y);
    }

    if (failure)
        throw *failure;
}
