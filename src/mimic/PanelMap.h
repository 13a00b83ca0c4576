// Index maps of the front-panel mimic: a grid of 16-bit cells naming the display
// segment or the key each pixel of the face belongs to, read from an MB2 file
// and rescaled to the size at which the mimic is shown.
//
// MB2 file, little-endian: Width (int32), Height (int32), Count (int32), then
// Width x Height uint16 cells column by column (all rows of column 0 first).
// A cell below Count names element number cell; Count and above mean none.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <stdexcept>
#include <vector>

// A map or picture file that cannot be read. The text names the file.
class MimicFileError : public std::runtime_error
{
public:
    explicit MimicFileError(const QString &Text)
        : std::runtime_error(Text.toStdString()), m_text(Text)
    {
    }
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};

class PanelMap
{
public:
    static constexpr int HeaderSize = 12;
    // Largest width or height a map file may announce.
    static constexpr int MaxSide = 16384;
    // Cells are 16-bit; with this Count the cell value 65535 still means none.
    static constexpr int MaxCount = 65535;
    static constexpr int NewCount = 500;

    // Reads the map from FileName. Throws MimicFileError, naming the file, when
    // the file cannot be opened or its header is refused (shorter than 12 bytes,
    // negative Width or Height, Count outside 1..MaxCount, a side above MaxSide,
    // or more cell bytes than the file's whole length); the map is then
    // unchanged. Cells that a slightly short file does not supply stay 0.
    void LoadFromFile(const QString &FileName);

    // Sets the header values and makes a fresh grid with every cell 0.
    // Negative sizes count as 0.
    void SetSize(int Width, int Height, int Count);

    // Makes this map a nearest-neighbour copy of Source at NewWidth x NewHeight,
    // holding the first and last rows and columns. A target side of 1 takes
    // source row or column 0; an empty source gives cells that name no element.
    // Takes the source's Count and FileName. Source may be this map.
    void ScaleFrom(const PanelMap &Source, int NewWidth, int NewHeight);

    // The cell of pixel (x, y); the caller keeps x and y inside the map.
    quint16 CellAt(int x, int y) const { return m_cells[size_t(x) * size_t(m_height) + size_t(y)]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Cell value, or Count for a pixel outside the map.
    quint16 CellOrNone(int x, int y) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return m_count; }
    const QString &FileName() const { return m_fileName; }
    void SetFileName(const QString &FileName) { m_fileName = FileName; }
    // The cells of column x, Height of them.
    const quint16 *Column(int x) const { return m_cells.data() + size_t(x) * size_t(m_height); }
    // Empties the grid, keeping Count and FileName.
    void Clear();

private:
    QString m_fileName;
    int m_width = 0;
    int m_height = 0;
    int m_count = NewCount;
    std::vector<quint16> m_cells;
};

// The pixels of every element of a map, as horizontal runs in a 32-bit image
// whose top-left pixel is the map's (0, 0). Built once per map and image size
// so that drawing or highlighting an element touches only its own pixels.
class ElementRuns
{
public:
    struct Run
    {
        quint32 Offset; // pixel index from the image's first pixel (row stride included)
        quint32 Length; // pixels
    };

    // Collects the runs of every element of Map that fall inside an image of
    // ClipWidth x ClipHeight pixels with StridePixels pixels per row.
    void Build(const PanelMap &Map, int ClipWidth, int ClipHeight, int StridePixels);
    void Clear();

    int ElementCount() const { return m_first.empty() ? 0 : int(m_first.size()) - 1; }
    const Run *Begin(int Element) const { return m_runs.data() + m_first[size_t(Element)]; }
    const Run *End(int Element) const { return m_runs.data() + m_first[size_t(Element) + 1]; }
    size_t RunCount() const { return m_runs.size(); }

private:
    std::vector<quint32> m_first; // ElementCount + 1 entries; runs of e are [m_first[e], m_first[e+1])
    std::vector<Run> m_runs;
};
