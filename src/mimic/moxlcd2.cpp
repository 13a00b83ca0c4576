/*
 * Paints a segment-based display over a saved piece of the face. Load reads and scales the display
 * map, and CaptureBackground keeps the face under the display. Each Draw restores that face into a
 * work image, fills the pixel runs of the segments in the colour of their state, and copies the
 * work image to the canvas. FRuns is recomputed only when the map or the work image changes.
 */
#include "mimic/moxlcd2.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// These formats have four bytes per pixel, the layout that the row copy below expects.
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
    // Other targets are drawn with Source composition, so the copied pixels replace the target's
    // rather than blend with them.
    if (!Is32Bit(Target)) {
        QPainter p(&Target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(x, y, Source);
        return;
    }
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
    return 0;
}

} // namespace

TMoxLCD::TMoxLCD()
    : FSegments(size_t(TMoxBitmap::NewCount), 1)
{
}

void TMoxLCD::Load(int Width, int Height, const QString &FileName)
{
    // FLoaded and the size are set first, so a read that fails is not retried until the size
    // changes.
    FLoaded = true;
    FMapWidth = Width;
    FMapHeight = Height;
    FRunsValid = false;

    TMoxBitmap source;
    try {
        source.LoadFromFile(FileName);
    } catch (const MimicFileError &) {
        // The cleared map keeps only the file name, which Draw uses to try again.
        FMap.Clear();
        FMap.SetFileName(FileName);
        throw;
    }
    FMap.ScaleFrom(source, Width, Height);
    // The spare entry past Count is kept; new indexes start off and existing states stay.
    FSegments.resize(size_t(FMap.Count()) + 1, 0);
}

void TMoxLCD::CaptureBackground(int x, int y, int Width, int Height, const QImage &Canvas)
{
    FRunsValid = false;
    if (Width <= 0 || Height <= 0) {
        FBackground = QImage();
        FWork = QImage();
        return;
    }
    // Converting to RGB32 matches FWork, so Draw can restore it with one memcpy. FRunsValid was
    // cleared because FWork is replaced.
    FBackground = Canvas.copy(x, y, Width, Height).convertToFormat(QImage::Format_RGB32);
    FWork = QImage(Width, Height, QImage::Format_RGB32);
}

void TMoxLCD::SetSegment(int Index, bool State)
{
    if (Index >= 0 && Index < SegmentCount() && size_t(Index) < FSegments.size())
        FSegments[size_t(Index)] = State ? 1 : 0;
}

bool TMoxLCD::Segment(int Index) const
{
    return Index >= 0 && size_t(Index) < FSegments.size() && FSegments[size_t(Index)] != 0;
}

void TMoxLCD::ApplyHex(QByteArrayView Text)
{
    for (qsizetype k = 0; k < Text.size(); ++k) {
        const int v = HexValue(Text[k]);
        // Example: the text "80" switches segment 0 on and segments 1 to 7 off.
        const int first = int(std::min<qsizetype>(4 * k, INT_MAX - 4));
        SetSegment(first, v & 8);
        SetSegment(first + 1, v & 4);
        SetSegment(first + 2, v & 2);
        SetSegment(first + 3, v & 1);
    }
}

void TMoxLCD::PaintSegments()
{
    if (!FRunsValid) {
        FRuns.Build(FMap, FWork.width(), FWork.height(), int(FWork.bytesPerLine() / 4));
        FRunsValid = true;
    }
    quint32 *pixels = reinterpret_cast<quint32 *>(FWork.bits());
    // The smaller count keeps s within both FRuns and FSegments.
    const int count = std::min(FRuns.ElementCount(), SegmentCount());

    auto paint = [&](bool lit, QRgb colour) {
        for (int s = 0; s < count; ++s) {
            if ((FSegments[size_t(s)] != 0) != lit)
                continue;
            for (const ElementRuns::Run *r = FRuns.Begin(s); r != FRuns.End(s); ++r)
                std::fill_n(pixels + r->Offset, r->Length, colour);
        }
    };
    paint(true, SegmentOnColor.rgb());
    // Without an off colour, unlit segments keep the background's pixels.
    if (SegmentOffColor)
        paint(false, SegmentOffColor->rgb());
}

void TMoxLCD::Draw(int x, int y, int Width, int Height, QImage &Canvas)
{
    std::optional<MimicFileError> failure;
    // Before the first load, or when the display has changed size, the map is reloaded from its
    // file name.
    if (!FLoaded || Width != FMapWidth || Height != FMapHeight) {
        if (!FMap.FileName().isEmpty()) {
            try {
                Load(Width, Height, FMap.FileName());
            } catch (const MimicFileError &e) {
                failure = e;
            }
        }
    }

    if (!FWork.isNull()) {
        if (FBackground.size() == FWork.size())
            std::memcpy(FWork.bits(), FBackground.constBits(), size_t(FWork.sizeInBytes()));
        PaintSegments();
        CopyInto(FWork, Canvas, x, y);
    }

    // The error is thrown only after the canvas has its background and segments.
    if (failure)
        throw *failure;
}
