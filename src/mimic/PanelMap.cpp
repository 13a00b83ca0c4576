/*
 * Reads MB2 index maps, checking the header before any grid is allocated. It scales maps by
 * nearest neighbour and turns a map into pixel runs for each element. Cells are kept column by
 * column (index x * height + y), both in memory and in the file, so the file body is read in one
 * block and ScaleFrom can copy whole columns. Each failure throws MimicFileError naming the file
 * with native separators.
 */
#include "mimic/PanelMap.h"

#include "config/FileIo.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>

namespace {

QString Shown(const QString &FileName)
{
    return QDir::toNativeSeparators(FileName);
}

[[noreturn]] void Refuse(const QString &FileName, const QString &Why)
{
    throw MimicFileError(
        QStringLiteral("Map file \"%1\" cannot be used: %2").arg(Shown(FileName), Why));
}

} // namespace

void PanelMap::LoadFromFile(const QString &FileName)
{
    // Only a regular file: a FIFO of that name would block the program here.
    QFile file(FileName);
    QString reason;
    if (!OpenRegularFile(file, reason))
        throw MimicFileError(
            QStringLiteral("Cannot open file \"%1\": %2").arg(Shown(FileName), reason));

    const qint64 fileSize = file.size();
    uchar header[HeaderSize];
    if (file.read(reinterpret_cast<char *>(header), HeaderSize) != HeaderSize)
        Refuse(FileName, QStringLiteral("it is shorter than its %1-byte header").arg(HeaderSize));

    const qint32 width = qFromLittleEndian<qint32>(header);
    const qint32 height = qFromLittleEndian<qint32>(header + 4);
    const qint32 count = qFromLittleEndian<qint32>(header + 8);

    if (width < 0 || height < 0)
        Refuse(FileName, QStringLiteral("its size %1 x %2 is negative").arg(width).arg(height));
    if (width > MaxSide || height > MaxSide)
        Refuse(FileName, QStringLiteral("its size %1 x %2 is above %3 x %3")
                             .arg(width)
                             .arg(height)
                             .arg(MaxSide));
    if (count < 1 || count > MaxCount)
        Refuse(FileName,
               QStringLiteral("its element count %1 is outside 1 to %2").arg(count).arg(MaxCount));

    // A file may fall short of its cells by no more than the header's length;
    // beyond that the header does not describe this file.
    const qint64 cellBytes = 2 * qint64(width) * qint64(height);
    // For a 10 x 10 map, 200 cell bytes are needed: a 200-byte file (188 bytes of cells) passes,
    // and a 199-byte file (short by 13) is refused.
    if (cellBytes - (fileSize - HeaderSize) > HeaderSize)
        Refuse(FileName, QStringLiteral("its %1 x %2 cells need %3 bytes but the file holds %4")
                             .arg(width)
                             .arg(height)
                             .arg(cellBytes)
                             .arg(fileSize));

    // The file stores the cells column by column, as memory does: read them in
    // one block. Cells the file does not supply keep 0.
    std::vector<quint16> cells(size_t(width) * size_t(height), 0);
    // A zero width or height reads nothing and leaves an empty grid.
    if (cellBytes > 0) {
        // A short read returns fewer bytes without an error, and the cells it did not fill stay 0;
        // only a negative result means a read error.
        const qint64 got = file.read(reinterpret_cast<char *>(cells.data()), cellBytes);
        if (got < 0)
            throw MimicFileError(QStringLiteral("Cannot read file \"%1\": %2")
                                     .arg(Shown(FileName), file.errorString()));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            for (quint16 &c : cells)
                c = qFromLittleEndian(c);
    }

    // Members are assigned only after every check and the read have passed, so an exception leaves
    // the map as it was.
    m_fileName = FileName;
    m_width = width;
    m_height = height;
    m_count = count;
    m_cells = std::move(cells);
}

void PanelMap::SetSize(int Width, int Height, int Count)
{
    m_width = std::max(Width, 0);
    m_height = std::max(Height, 0);
    m_count = Count;
    m_cells.assign(size_t(m_width) * size_t(m_height), 0);
}

void PanelMap::Clear()
{
    m_width = 0;
    m_height = 0;
    m_cells.clear();
    m_cells.shrink_to_fit();
}

quint16 PanelMap::CellOrNone(int x, int y) const
{
    if (Contains(x, y))
        return CellAt(x, y);
    // Count is capped to fit in 16 bits; SetSize can set a Count above 65535, which a loaded map
    // cannot have.
    return quint16(std::min(m_count, 0xFFFF));
}

void PanelMap::ScaleFrom(const PanelMap &Source, int NewWidth, int NewHeight)
{
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    const int srcWidth = Source.m_width;
    const int srcHeight = Source.m_height;
    const int count = Source.m_count;

    // The new grid is built locally and committed at the end, so Source may be this map.
    std::vector<quint16> cells(size_t(NewWidth) * size_t(NewHeight));
    if (srcWidth == 0 || srcHeight == 0) {
        // Every cell gets Count, which names no element.
        std::fill(cells.begin(), cells.end(), quint16(std::clamp(count, 0, 0xFFFF)));
    } else if (!cells.empty()) {
        // Source row of every target row, worked out once for all columns.
        std::vector<int> rows(size_t(NewHeight), 0);
        // With one target row, every entry stays 0, which is source row 0.
        if (NewHeight > 1)
            for (int y = 0; y < NewHeight; ++y)
                rows[size_t(y)] = int(qint64(y) * (srcHeight - 1) / (NewHeight - 1));

        int previous = -1;
        for (int x = 0; x < NewWidth; ++x) {
            const int srcX = NewWidth > 1 ? int(qint64(x) * (srcWidth - 1) / (NewWidth - 1)) : 0;
            quint16 *dst = cells.data() + size_t(x) * size_t(NewHeight);
            // When scaling up, neighbouring target columns share a source column. For 3 columns
            // shown at 5, srcX runs 0, 0, 1, 1, 2, so columns 1 and 3 are copies of the column
            // before them.
            if (srcX == previous) {
                std::copy_n(dst - NewHeight, NewHeight, dst);
                continue;
            }
            const quint16 *src = Source.Column(srcX);
            for (int y = 0; y < NewHeight; ++y)
                dst[y] = src[rows[size_t(y)]];
            previous = srcX;
        }
    }

    QString fileName = Source.m_fileName;
    m_fileName = std::move(fileName);
    m_width = NewWidth;
    m_height = NewHeight;
    m_count = count;
    m_cells = std::move(cells);
}

void ElementRuns::Clear()
{
    m_first.clear();
    m_runs.clear();
}

void ElementRuns::Build(const PanelMap &Map, int ClipWidth, int ClipHeight, int StridePixels)
{
    const int count = std::max(Map.Count(), 0);
    // The scan covers only pixels present in both the map and the image; the clamp turns a
    // negative clip size into 0.
    const int width = std::clamp(std::min(Map.Width(), ClipWidth), 0, Map.Width());
    const int height = std::clamp(std::min(Map.Height(), ClipHeight), 0, Map.Height());

    struct Found
    {
        quint16 Element;
        Run Where;
    };
    std::vector<Found> found;
    std::vector<quint32> first(size_t(count) + 1, 0);

    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const quint16 cell = Map.CellAt(x, y);
            const int start = x;
            // Each step moves one column along the row; in the column-major grid, that is Height
            // cells apart in memory.
            while (x < width && Map.CellAt(x, y) == cell)
                ++x;
            // Cells of Count or above name no element and give no run.
            if (cell < count) {
                found.push_back({cell, {quint32(qint64(y) * StridePixels + start), quint32(x - start)}});
                // Each element's runs are counted one slot ahead. The prefix sum then turns the
                // counts into start indices: counts 2 and 3 for elements 0 and 1 give first = [0,
                // 2, 5].
                ++first[size_t(cell) + 1];
            }
        }
    }

    // Group the runs by element, keeping their order (top to bottom, left to right).
    for (size_t e = 1; e < first.size(); ++e)
        first[e] += first[e - 1];
    std::vector<Run> runs(found.size());
    // next holds the next free slot of each element. Runs are placed in the order they were found,
    // so each element keeps its runs in row order.
    std::vector<quint32> next(first.begin(), first.end() - 1);
    for (const Found &f : found)
        runs[next[f.Element]++] = f.Where;

    m_first = std::move(first);
    m_runs = std::move(runs);
}
