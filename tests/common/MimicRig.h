// Synthetic index maps and faces for the mimic tests: an MB2 writer that does
// not share code with the reader, and a small indicator face with a six-cell
// sixteen-segment display and seven keys.
#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QtEndian>
#include <vector>

namespace mimictest {

inline QByteArray Le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Header plus raw bytes, as they lie in the file.
inline QByteArray Mb2Bytes(qint32 Width, qint32 Height, qint32 Count, const QByteArray &Cells)
{
    return Le32(Width) + Le32(Height) + Le32(Count) + Cells;
}

inline void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
        qFatal("cannot write %s", qPrintable(Path));
}

// An index map built in memory; Cell(x, y) addresses it like the reader.
struct Map
{
    int Width = 0;
    int Height = 0;
    int Count = 0;
    std::vector<quint16> Cells; // column by column

    Map(int W, int H, int C)
        : Width(W), Height(H), Count(C), Cells(size_t(W) * size_t(H), quint16(C))
    {
    }
    quint16 &Cell(int x, int y) { return Cells[size_t(x) * size_t(Height) + size_t(y)]; }
    quint16 Cell(int x, int y) const { return Cells[size_t(x) * size_t(Height) + size_t(y)]; }
    void Fill(const QRect &R, int Element)
    {
        for (int x = R.left(); x <= R.right(); ++x)
            for (int y = R.top(); y <= R.bottom(); ++y)
                if (x >= 0 && y >= 0 && x < Width && y < Height)
                    Cell(x, y) = quint16(Element);
    }
    QByteArray Bytes() const
    {
        QByteArray cells;
        cells.reserve(int(Cells.size() * 2));
        for (quint16 c : Cells) {
            cells.append(char(c & 0xFF));
            cells.append(char(c >> 8));
        }
        return Mb2Bytes(Width, Height, Count, cells);
    }
    void Save(const QString &Path) const { WriteFile(Path, Bytes()); }
};

// Element numbers painted without smoothing into an image become cells.
inline Map MapFromIndexImage(const QImage &Index, int Count)
{
    Map m(Index.width(), Index.height(), Count);
    for (int y = 0; y < Index.height(); ++y)
        for (int x = 0; x < Index.width(); ++x)
            m.Cell(x, y) = quint16(Index.pixel(x, y) & 0xFFFF);
    return m;
}

// Face layout in a W x H picture: display window, six character cells of 16
// segments (cell d has segments 16d..16d+15; slots 2 and 6 are the halves of
// the middle bar), six decimal points (96..101), annunciators (102..111) and
// seven keys in a row below.
struct Face
{
    static constexpr int DisplayCount = 128;
    static constexpr int KeyCount = 7;

    int Width;
    int Height;
    explicit Face(int W = 700, int H = 325)
        : Width(W), Height(H)
    {
    }

    QRect Window() const { return QRect(Width * 8 / 100, Height * 10 / 100, Width * 84 / 100, Height * 42 / 100); }
    QRect CellRect(int d) const
    {
        const QRect w = Window();
        const int cw = w.width() * 14 / 100;
        return QRect(w.left() + w.width() * 4 / 100 + d * (cw + w.width() * 2 / 100),
                     w.top() + w.height() * 16 / 100, cw, w.height() * 60 / 100);
    }
    QRect KeyRect(int k) const
    {
        const int kw = Width * 9 / 100;
        const int gap = (Width - KeyCount * kw) / (KeyCount + 1);
        return QRect(gap + k * (kw + gap), Height * 64 / 100, kw, Height * 20 / 100);
    }

    // Polygons of the 16 segments of a cell.
    static std::vector<QPolygon> Segments(const QRect &c)
    {
        const int t = std::max(2, c.width() / 9);
        const int l = c.left(), r = c.right(), top = c.top(), b = c.bottom();
        const int mx = (l + r) / 2, my = (top + b) / 2;
        auto box = [](int x0, int y0, int x1, int y1) { return QPolygon(QRect(QPoint(x0, y0), QPoint(x1, y1))); };
        auto diag = [t](int x0, int y0, int x1, int y1) {
            return QPolygon({QPoint(x0, y0), QPoint(x0 + t, y0), QPoint(x1, y1), QPoint(x1 - t, y1)});
        };
        return {
            box(l + t, top, mx - 1, top + t),              // 0 top left
            box(mx + 1, top, r - t, top + t),              // 1 top right
            box(l + t, my - t / 2, mx - 1, my + t / 2),    // 2 middle left
            box(l, top + t, l + t, my - t / 2 - 1),        // 3 upper left
            box(mx - t / 2, top + t + 1, mx + t / 2, my - t / 2 - 1), // 4 upper centre
            box(r - t, top + t, r, my - t / 2 - 1),        // 5 upper right
            box(mx + 1, my - t / 2, r - t, my + t / 2),    // 6 middle right
            box(l, my + t / 2 + 1, l + t, b - t),          // 7 lower left
            box(mx - t / 2, my + t / 2 + 1, mx + t / 2, b - t - 1), // 8 lower centre
            box(r - t, my + t / 2 + 1, r, b - t),          // 9 lower right
            box(l + t, b - t, mx - 1, b),                  // 10 bottom left
            box(mx + 1, b - t, r - t, b),                  // 11 bottom right
            diag(l + t + 1, top + t + 1, mx - t / 2 - 1, my - t / 2 - 1),  // 12
            diag(r - 2 * t - 1, top + t + 1, mx + t / 2 + 1 + t, my - t / 2 - 1), // 13
            diag(mx - t / 2 - 1 - t, my + t / 2 + 1, l + 2 * t + 1, b - t - 1), // 14
            diag(mx + t / 2 + 1, my + t / 2 + 1, r - t - 1, b - t - 1), // 15
        };
    }

    template <class PaintElement>
    void PaintDisplay(PaintElement Paint) const
    {
        for (int d = 0; d < 6; ++d) {
            const auto segs = Segments(CellRect(d));
            for (int s = 0; s < 16; ++s)
                Paint(16 * d + s, segs[size_t(s)]);
            const QRect c = CellRect(d);
            const int t = std::max(2, c.width() / 8);
            Paint(96 + d, QPolygon(QRect(c.right() + 2, c.bottom() - t, t, t)));
        }
        const QRect w = Window();
        for (int a = 0; a < 10; ++a) {
            const int aw = w.width() / 12;
            Paint(102 + a, QPolygon(QRect(w.left() + w.width() / 24 + a * (aw + w.width() / 110),
                                          w.bottom() - w.height() * 15 / 100, aw, w.height() / 12)));
        }
    }

    Map DisplayMap() const
    {
        QImage index(Width, Height, QImage::Format_RGB32);
        index.fill(QColor::fromRgb(DisplayCount));
        QPainter p(&index);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        PaintDisplay([&](int e, const QPolygon &poly) {
            p.setBrush(QColor::fromRgb(QRgb(e)));
            p.drawPolygon(poly);
        });
        p.end();
        return MapFromIndexImage(index, DisplayCount);
    }

    Map KeyMap() const
    {
        Map m(Width, Height, KeyCount);
        for (int k = 0; k < KeyCount; ++k)
            m.Fill(KeyRect(k), k);
        return m;
    }

    QImage Picture() const
    {
        QImage face(Width, Height, QImage::Format_RGB32);
        face.fill(QColor(70, 78, 92));
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(28, 34, 30));
        p.setPen(QPen(QColor(20, 20, 20), 3));
        p.drawRect(Window());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(45, 55, 48)); // unlit segments, faintly visible
        PaintDisplay([&](int, const QPolygon &poly) { p.drawPolygon(poly); });
        static const char *labels[KeyCount] = {"Zero", "Tare", "G/N", "F1", "F2", "F3", "Power"};
        for (int k = 0; k < KeyCount; ++k) {
            p.setBrush(QColor(200, 200, 196));
            p.setPen(QPen(QColor(30, 30, 30), 2));
            p.drawRoundedRect(KeyRect(k), 6, 6);
            p.setPen(QColor(20, 20, 20));
            p.drawText(KeyRect(k), Qt::AlignCenter, labels[k]);
        }
        return face;
    }
};

} // namespace mimictest
