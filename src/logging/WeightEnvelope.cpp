/*
 * Builds and queries a multi-scale min/max envelope over a log's weights. Extend turns each
 * complete run of BaseRows new rows into a level-0 block, and Close folds every Factor finished
 * blocks of one level into a block of the level above, up to MaxLevels levels. WeightRange clips
 * the requested range and hands it to Cover. Cover starts at the coarsest level, merges the whole
 * blocks inside the range, and recurses into finer levels for the ragged ends, reading single rows
 * below level 0. Merge always takes its second block as the later rows, so callers must merge in
 * row order.
 */
#include "logging/WeightEnvelope.h"

#include <algorithm>

namespace {

// Merges Part (later rows) into Into.
void Merge(WeightEnvelope::Block &Into, const WeightEnvelope::Block &Part, const LogRows &Rows)
{
    // A block with no weighted rows adds nothing.
    if (Part.First == WeightEnvelope::NoRow)
        return;
    // An empty target simply takes the part, which keeps all four rows from the same block.
    if (Into.First == WeightEnvelope::NoRow) {
        Into = Part;
        return;
    }
    // Into's row is replaced only when the part's weight compares below it, so on no replacement
    // the earlier row is kept.
    if (Rows.WeightBelow(Part.Min, Into.Min))
        Into.Min = Part.Min;
    if (Rows.WeightAbove(Part.Max, Into.Max))
        Into.Max = Part.Max;
    Into.Last = Part.Last;
}

} // namespace

qsizetype WeightEnvelope::LevelRows(int Level)
{
    // Example: level 2 covers 16 * 8 * 8 = 1024 rows.
    qsizetype rows = BaseRows;
    for (int i = 0; i < Level; ++i)
        rows *= Factor;
    return rows;
}

void WeightEnvelope::Extend(const LogRows &Rows)
{
    const qsizetype n = Rows.Size();
    // Fewer rows than already taken can only mean the log was emptied, since rows taken must stay
    // the same.
    if (n < m_rows) {
        // The log was cleared and refilled: start again.
        Clear();
    }
    if (m_levels.empty())
        m_levels.resize(1);
    // Whole level-0 blocks among the new rows; each whole block may close
    // blocks of the levels above.
    while (m_rows + BaseRows <= n) {
        // Only whole blocks are built: with n = 40 and m_rows = 0, rows 0-15 and 16-31 become
        // blocks and rows 32-39 wait for a later call.
        Block b;
        for (qsizetype r = m_rows; r < m_rows + BaseRows; ++r) {
            if (!Rows.HasWeight(r))
                continue;
            const uint32_t row = uint32_t(r);
            // The first weighted row sets all four fields; rows without a weight are skipped, so
            // an all-NaN block stays NoRow.
            if (b.First == NoRow) {
                b = {row, row, row, row};
                continue;
            }
            if (Rows.WeightBelow(r, b.Min))
                b.Min = row;
            if (Rows.WeightAbove(r, b.Max))
                b.Max = row;
            b.Last = row;
        }
        m_levels[0].push_back(b);
        m_rows += BaseRows;
        Close(0, Rows);
    }
}

void WeightEnvelope::Close(int Level, const LogRows &Rows)
{
    // Every Factor blocks of a level make one block of the level above.
    while (Level + 1 < MaxLevels) {
        const RowColumn<Block> &below = m_levels[size_t(Level)];
        // A level closes a block only when its count has just reached a multiple of Factor: the
        // 8th level-0 block makes a level-1 block, and the 64th also makes a level-2 block.
        if (below.size() % Factor != 0)
            return;
        Block b;
        // The last Factor blocks are merged oldest first, so Merge's Last ends on the newest.
        for (size_t i = below.size() - Factor; i < below.size(); ++i)
            Merge(b, below[i], Rows);
        if (m_levels.size() <= size_t(Level + 1))
            m_levels.resize(size_t(Level + 2));
        m_levels[size_t(Level + 1)].push_back(b);
        ++Level;
    }
}

void WeightEnvelope::Clear()
{
    m_levels.clear();
    m_rows = 0;
}

qsizetype WeightEnvelope::MemoryBytes() const
{
    qsizetype bytes = 0;
    for (const RowColumn<Block> &level : m_levels)
        bytes += level.MemoryBytes();
    return bytes;
}

int WeightEnvelope::LevelFor(double RowsPerBlock) const
{
    int level = -1;
    // LevelRows grows with the level, so the loop stops at the first level that is too big;
    // RowsPerBlock 200 gives level 1 (128 rows), since level 2 has 1024.
    for (int l = 0; l < LevelCount() && double(LevelRows(l)) <= RowsPerBlock; ++l)
        level = l;
    return level;
}

void WeightEnvelope::Cover(const LogRows &Rows, qsizetype First, qsizetype Last, int Level,
                           Block &Into) const
{
    if (First >= Last)
        return;
    if (Level < 0) {
        for (qsizetype r = First; r < Last; ++r) {
            if (Rows.HasWeight(r))
                Merge(Into, Block{uint32_t(r), uint32_t(r), uint32_t(r), uint32_t(r)}, Rows);
        }
        return;
    }
    // This level's whole blocks inside [First, Last); the rows at either end
    // from the finer levels.
    const qsizetype rows = LevelRows(Level);
    // a rounds First up and b rounds Last down, clipped to the blocks built. Example at level 1
    // (128 rows): First 10, Last 300 give a = 1, b = 2, so block 1 covers rows 128-255.
    const qsizetype a = (First + rows - 1) / rows;
    const qsizetype b = std::min(Last / rows, qsizetype(m_levels[size_t(Level)].size()));
    // No whole block of this level fits, so the finer levels handle the range.
    if (a >= b) {
        Cover(Rows, First, Last, Level - 1, Into);
        return;
    }
    // The leading rows, the whole blocks, then the trailing rows, in row order as Merge requires.
    Cover(Rows, First, a * rows, Level - 1, Into);
    for (qsizetype i = a; i < b; ++i)
        Merge(Into, m_levels[size_t(Level)][size_t(i)], Rows);
    Cover(Rows, b * rows, Last, Level - 1, Into);
}

bool WeightEnvelope::WeightRange(const LogRows &Rows, qsizetype First, qsizetype Last, double &Min,
                                 double &Max) const
{
    First = std::max<qsizetype>(First, 0);
    Last = std::min<qsizetype>(Last, Rows.Size());
    Block all;
    // With no levels this is -1, so every row is read one by one.
    Cover(Rows, First, Last, LevelCount() - 1, all);
    if (all.First == NoRow)
        return false;
    Min = Rows.Weight(all.Min);
    Max = Rows.Weight(all.Max);
    return true;
}
