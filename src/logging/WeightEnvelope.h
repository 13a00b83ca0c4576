// Min/max envelopes of a log's weights at several scales, so that a chart of
// millions of rows draws from a few points per pixel column at any zoom.
//
// Level 0 summarises blocks of BaseRows rows; each level above summarises
// Factor blocks of the one below. A block keeps the rows of its first, lowest,
// highest and last weight (rows, not values: the log may still respread the
// times of its last rows, never their weights), so a chart drawing those rows
// at their own times keeps every spike of the block. Only whole blocks are
// kept; the rows after the last whole block are read one by one.
#pragma once

#include "logging/LogRows.h"
#include "logging/RowColumn.h"

#include <QtGlobal>
#include <cstdint>
#include <vector>

class WeightEnvelope
{
public:
    static constexpr uint32_t NoRow = UINT32_MAX;
    static constexpr qsizetype BaseRows = 16;
    static constexpr qsizetype Factor = 8;
    static constexpr int MaxLevels = 8;

    // The rows of a block's first, lowest, highest and last weight (the first
    // of equal ones for the lowest and highest); NoRow in each when none of
    // the block's rows has a weight.
    struct Block
    {
        uint32_t First = NoRow;
        uint32_t Min = NoRow;
        uint32_t Max = NoRow;
        uint32_t Last = NoRow;
    };

    // Takes the rows of Rows beyond those already taken (NaN: no weight).
    // The rows already taken must be the same as before.
    void Extend(const LogRows &Rows);
    void Clear();

    // Rows taken so far.
    qsizetype RowCount() const { return m_rows; }
    int LevelCount() const { return int(m_levels.size()); }
    static qsizetype LevelRows(int Level);
    // The whole blocks of a level; block i covers rows [i, i + 1) * LevelRows.
    const RowColumn<Block> &Blocks(int Level) const { return m_levels[size_t(Level)]; }

    // Bytes the blocks take (capacity).
    qsizetype MemoryBytes() const;

    // The coarsest level whose blocks hold at most RowsPerBlock rows, -1 when
    // even level 0's are bigger.
    int LevelFor(double RowsPerBlock) const;

    // Smallest and largest weight of rows [First, Last), from the coarsest
    // blocks that fit and the rows around them; false when there is none.
    bool WeightRange(const LogRows &Rows, qsizetype First, qsizetype Last, double &Min,
                     double &Max) const;

private:
    void Close(int Level, const LogRows &Rows);
    // Merges the weights of rows [First, Last) into Into, from blocks of
    // Level and finer.
    void Cover(const LogRows &Rows, qsizetype First, qsizetype Last, int Level, Block &Into) const;

    std::vector<RowColumn<Block>> m_levels;
    qsizetype m_rows = 0;
};
