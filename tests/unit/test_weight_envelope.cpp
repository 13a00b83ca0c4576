/*
 * Checks the block summaries of weights that WeightEnvelope builds, and the time and weight rows
 * LogStore keeps, against plain scans of the same numbers. Each level splits the rows into equal
 * blocks and records per block the rows of the first, lowest, highest and last weight, skipping
 * rows without one. The blocks must be the same whether the rows arrive in one call or in pieces,
 * and range queries must match a direct scan. LogStore must return every time and weight bit for
 * bit and report whether it kept them compact.
 */
#include "LogColumns.h"
#include "logging/LogStore.h"
#include "logging/WeightEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// NaN marks a row without a weight; every scan below skips such rows.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Random weights in a small range (so that equal values occur), with runs
// without a weight long enough to leave whole blocks empty.
std::vector<double> RandomWeights(size_t N, unsigned Seed)
{
    // Values are multiples of 0.5 from -25 to 25. At each row, one draw in 401 starts a run of 0
    // to 400 NaN rows.
    std::mt19937 random(Seed);
    std::uniform_int_distribution<int> value(-50, 50), gap(0, 400);
    std::vector<double> w(N);
    for (size_t i = 0; i < N; ++i) {
        if (gap(random) == 0) {
            const size_t end = std::min(N, i + size_t(gap(random)));
            for (; i < end; ++i)
                w[i] = NaN;
            // Once the run reaches the end of the vector, nothing is left to fill; otherwise the
            // row where the run stops gets a value.
            if (i == N)
                break;
        }
        w[i] = value(random) * 0.5;
    }
    return w;
}

// The block of rows [First, Last) as it must be: the rows of the first,
// lowest, highest (the first of equal ones) and last weight.
WeightEnvelope::Block BruteBlock(const std::vector<double> &W, qsizetype First, qsizetype Last)
{
    // A block with no weight stays default-constructed, with First equal to NoRow; the strict
    // comparisons keep the earliest row among equal lowest or highest weights.
    WeightEnvelope::Block b;
    for (qsizetype r = First; r < Last; ++r) {
        if (std::isnan(W[size_t(r)]))
            continue;
        const uint32_t row = uint32_t(r);
        if (b.First == WeightEnvelope::NoRow)
            b = {row, row, row, row};
        if (W[size_t(r)] < W[b.Min])
            b.Min = row;
        if (W[size_t(r)] > W[b.Max])
            b.Max = row;
        b.Last = row;
    }
    return b;
}

// Each level must hold the row count divided by LevelRows, rounded down, so a partial block at the
// end is never stored; every block must match BruteBlock in all four rows.
void ExpectBlocksAsRows(const WeightEnvelope &E, const std::vector<double> &W)
{
    // Requires the data to be long enough to reach past the third level.
    ASSERT_GT(E.LevelCount(), 3);
    for (int level = 0; level < E.LevelCount(); ++level) {
        const qsizetype rows = WeightEnvelope::LevelRows(level);
        const auto &blocks = E.Blocks(level);
        ASSERT_EQ(qsizetype(blocks.size()), qsizetype(W.size()) / rows) << "level " << level;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const WeightEnvelope::Block want = BruteBlock(W, qsizetype(i) * rows, qsizetype(i + 1) * rows);
            const WeightEnvelope::Block &got = blocks[i];
            ASSERT_TRUE(got.First == want.First && got.Min == want.Min && got.Max == want.Max && got.Last == want.Last)
                << "level " << level << " block " << i;
        }
    }
}

TEST(WeightEnvelope, EveryLevelsBlocksAgreeWithTheRowsWhetherTakenAtOnceOrInPieces)
{
    const std::vector<double> w = RandomWeights(300000, 11);
    WeightEnvelope whole;
    whole.Extend(WeightRows(w));
    ExpectBlocksAsRows(whole, w);

    // As a live log grows: one row at a time at first, then in random pieces.
    WeightEnvelope grown;
    std::mt19937 random(5);
    std::uniform_int_distribution<size_t> piece(0, 5000);
    size_t n = 0;
    while (n < w.size()) {
        // The first 1000 calls add one row each, then pieces of 0 to 5000 rows; a piece of 0 hands
        // over the same rows again.
        n = std::min(w.size(), n < 1000 ? n + 1 : n + piece(random));
        grown.Extend(WeightRows(std::span<const double>(w.data(), n)));
    }
    // RowCount is the row count rounded down to whole BaseRows blocks, so rows past the last full
    // base block are not yet summarised.
    EXPECT_EQ(grown.RowCount(), qsizetype(w.size()) / WeightEnvelope::BaseRows * WeightEnvelope::BaseRows);
    ExpectBlocksAsRows(grown, w);
}

TEST(WeightEnvelope, WeightRangeAgreesWithAScanOfTheRowsAtRandomRanges)
{
    // As counts (halves) and as doubles (a third added: no count holds it).
    for (const double offset : {0.0, 1.0 / 3}) {
    std::vector<double> w = RandomWeights(200000, 3);
    for (double &v : w)
        v += offset;
    LogStore store;
    for (size_t i = 0; i < w.size(); ++i)
        store.Append(double(i), w[i], false);
    ASSERT_EQ(store.CompactWeights(), offset == 0);
    std::mt19937 random(9);
    for (int trial = 0; trial < 3000; ++trial) {
        // Ranges of every size, from a few rows to all of them.
        const qsizetype span = qsizetype(std::pow(10.0, std::uniform_real_distribution<double>(0, 5.4)(random)));
        const qsizetype first = std::uniform_int_distribution<qsizetype>(-5, qsizetype(w.size()))(random);
        const qsizetype last = first + span;
        double lo = 0, hi = 0, wantLo = 0, wantHi = 0;
        bool want = false;
        for (qsizetype r = std::max<qsizetype>(first, 0); r < std::min(last, qsizetype(w.size())); ++r) {
            const double v = w[size_t(r)];
            if (std::isnan(v))
                continue;
            wantLo = want ? std::min(wantLo, v) : v;
            wantHi = want ? std::max(wantHi, v) : v;
            want = true;
        }
        SCOPED_TRACE(testing::Message() << "rows " << first << " to " << last);
        // WeightRange must return false when the range holds no weight, and otherwise the exact
        // lowest and highest values, compared as doubles.
        ASSERT_EQ(store.WeightRange(first, last, lo, hi), want);
        if (want) {
            ASSERT_EQ(lo, wantLo);
            ASSERT_EQ(hi, wantHi);
        }
    }
    }
}

TEST(WeightEnvelope, ClearedOrShorterRowsStartAgain)
{
    LogStore store;
    for (int i = 0; i < 1000; ++i)
        store.Append(i, 100 + i);
    // After Clear the envelope is empty, and the range reflects only the new weights, 0 down to
    // -99.
    store.Clear();
    EXPECT_EQ(store.Envelope().RowCount(), 0);
    for (int i = 0; i < 100; ++i)
        store.Append(i, -i);
    double lo = 0, hi = 0;
    ASSERT_TRUE(store.WeightRange(0, 100, lo, hi));
    EXPECT_EQ(lo, -99);
    EXPECT_EQ(hi, 0);

    // Weights handed over directly that are fewer than those taken.
    std::vector<double> w(5000, 1.0);
    WeightEnvelope e;
    e.Extend(WeightRows(w));
    w.assign(40, 2.0);
    e.Extend(WeightRows(w));
    // Handed fewer rows than it has taken, the envelope starts again from them: 40 rows give 32
    // summarised rows.
    EXPECT_EQ(e.RowCount(), 32);
    EXPECT_TRUE(e.WeightRange(WeightRows(w), 0, 40, lo, hi));
    // Only the new weight 2.0 is seen, so none of the 5000 old weights of 1.0 survive.
    EXPECT_EQ(lo, 2.0);
    EXPECT_EQ(hi, 2.0);
}

} // namespace

// Rows appended as a table of cases; each must come back exactly, in the
// compact form where it can be held there.
struct StoreCase
{
    const char *Name;
    std::vector<std::pair<double, double>> Rows; // time, weight
    // Whether the times must still be held in the compact form after all rows are appended.
    bool CompactTimes;
    bool CompactWeights;
};

TEST(LogStore, RowsComeBackExactlyCompactWhereTheyCanBe)
{
    // 4294967.296 s is 4,294,967,296 ms, one above 4,294,967,295, the largest uint32.
    const double big = 4294967.296; // one millisecond past what uint32 holds
    // A time with a fraction of a millisecond, a negative time, one past the uint32 range or a
    // negative zero turns compact times off. A weight of 1e12, seven decimals, a rescale of
    // 3000000 to thousandths or a negative zero turns compact weights off. Either way, every value
    // must read back unchanged.
    const StoreCase cases[] = {
        {"live rows: times in 20 ms, weights in hundredths", {{0, 12.34}, {0.02, -0.05}, {0.04, 999999}, {0.06, NaN}}, true, true},
        {"more decimals later: the counts before are rescaled", {{0, 1}, {1, 2.5}, {2, NaN}, {3, 3.25}, {4, -0.001}, {5, 0.000001}}, true, true},
        {"loaded hundredths of seconds", {{5, 1}, {6.01, 2}, {9.25, 3}, {86400.99, 4}}, true, true},
        {"a weight too big for a count", {{0, 1.5}, {1, 1e12}, {2, NaN}, {3, 2.25}}, true, false},
        {"a weight with seven decimals", {{0, 1.5}, {1, 0.1234567}, {2, 7}}, true, false},
        {"a rescale that would overflow", {{0, 3000000}, {1, 0.001}, {2, 5}}, true, false},
        {"a time between milliseconds", {{0, 1}, {1.0005, 2}, {2, 3}}, false, true},
        {"a negative time", {{-1, 1}, {0, 2}}, false, true},
        {"a time past 49 days", {{0, 1}, {big, 2}}, false, true},
        {"a negative zero", {{0, 1.5}, {1, -0.0}, {2, 0}}, true, false},
        {"a time of negative zero", {{-0.0, 1}, {0, 2}}, false, true},
    };
    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.Name);
        LogStore store;
        for (const auto &[t, w] : c.Rows)
            store.Append(t, w, false);
        ASSERT_EQ(store.RowCount(), qsizetype(c.Rows.size()));
        for (size_t r = 0; r < c.Rows.size(); ++r) {
            // Equality alone would accept 0.0 for -0.0, so the sign bit is compared as well.
            EXPECT_TRUE(store.Time(qsizetype(r)) == c.Rows[r].first
                        && std::signbit(store.Time(qsizetype(r))) == std::signbit(c.Rows[r].first))
                << "row " << r;
            if (std::isnan(c.Rows[r].second))
                EXPECT_TRUE(std::isnan(store.Weight(qsizetype(r)))) << "row " << r;
            else
                EXPECT_TRUE(store.Weight(qsizetype(r)) == c.Rows[r].second
                            && std::signbit(store.Weight(qsizetype(r))) == std::signbit(c.Rows[r].second))
                        << "row " << r;
        }
        EXPECT_EQ(store.CompactTimes(), c.CompactTimes);
        EXPECT_EQ(store.CompactWeights(), c.CompactWeights);
        // Cleared, the store starts compact again.
        store.Clear();
        // After Clear, a single plain row is enough to show that both compact forms are back on.
        store.Append(1, 1);
        EXPECT_TRUE(store.CompactTimes() && store.CompactWeights());
    }
}

// The three rows at time 2 are spread once a later time arrives. They are set at equal steps from
// the time before them up to their own, rounded to the millisecond, which gives 1.333, 1.667 and
// 2.
TEST(LogStore, EqualTimesAreSpreadToTheMillisecondAndStayCompact)
{
    LogStore store;
    for (double t : {1.0, 2.0, 2.0, 2.0})
        store.Append(t, 1);
    const LogStore::AppendResult a = store.Append(3, 1);
    // Row 1 is the first row rewritten by the spread, even though the row appended is row 4.
    EXPECT_EQ(a.FirstChanged, 1u);
    EXPECT_EQ(TimesOf(store), (std::vector<double>{1, 1.333, 1.667, 2, 3}));
    EXPECT_TRUE(store.CompactTimes());
}

// A million rows at 50 per second, with weights in hundredths up to ±9999.99, keep both compact
// forms. The bound of 12 bytes a row is below the 16 that two doubles take.
TEST(LogStore, AMillionLiveRowsTakeUnderTwelveBytesEach)
{
    LogStore store;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> count(-999999, 999999);
    for (int i = 0; i < 1000000; ++i)
        store.Append(i / 50.0, count(random) / 100.0);
    ASSERT_TRUE(store.CompactTimes() && store.CompactWeights());
    EXPECT_LT(store.MemoryBytes(), 12 * store.RowCount());
}
