// A log's columns past the memory budget: in mapped files, read and written as
// in memory, gone with the log, and back in memory when the disk is full.
#include "LogColumns.h"
#include "logging/LogStore.h"
#include "logging/RowColumn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {

// Columns spill into a folder of their own, under a budget; both are put
// back afterwards.
class MappedColumns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ColumnStorage::SetFolder(m_dir.path());
        m_mappedBefore = ColumnStorage::MappedBytes();
    }
    void TearDown() override
    {
        ColumnStorage::SetMemoryBudget(-1);
        ColumnStorage::SetFolder(QString());
    }
    QStringList FilesLeft() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    qint64 m_mappedBefore = 0;
};

// Two million live rows, a stretch of them with times between milliseconds
// (so the times widen to doubles), and a trace that changes at every third
// row.
void Fill(LogStore &Store, StepTrace &Trace)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> count(-999999, 999999);
    for (uint32_t i = 0; i < 2000000; ++i) {
        const double t = i < 1500000 ? i / 50.0 : i / 50.0 + 0.0005;
        Store.Append(t, count(random) / 100.0, false);
        if (i % 3 == 0)
            Trace.Set(i, int8_t(i / 3 % 2));
    }
}

TEST_F(MappedColumns, ALogPastTheBudgetIsInFilesAndReadsAsInMemory)
{
    LogStore inMemory;
    StepTrace traceInMemory;
    Fill(inMemory, traceInMemory);
    ASSERT_EQ(ColumnStorage::MappedBytes(), m_mappedBefore);

    ColumnStorage::SetMemoryBudget(0);
    {
        LogStore mapped;
        StepTrace trace;
        Fill(mapped, trace);
        // Every column of a megabyte or more went to a file: the rows, the
        // finest envelope and the trace.
        EXPECT_GT(ColumnStorage::MappedBytes() - m_mappedBefore, 40 << 20);
        EXPECT_TRUE(trace.ChangeRows().Mapped());
        EXPECT_FALSE(mapped.CompactTimes());

        EXPECT_EQ(TimesOf(mapped), TimesOf(inMemory));
        EXPECT_EQ(WeightsOf(mapped), WeightsOf(inMemory));
        EXPECT_TRUE(trace.ChangeRows() == traceInMemory.ChangeRows());
        EXPECT_TRUE(trace.ChangeStates() == traceInMemory.ChangeStates());
        ASSERT_EQ(mapped.Envelope().LevelCount(), inMemory.Envelope().LevelCount());
        for (int level = 0; level < mapped.Envelope().LevelCount(); ++level) {
            const auto &a = mapped.Envelope().Blocks(level);
            const auto &b = inMemory.Envelope().Blocks(level);
            ASSERT_EQ(a.size(), b.size()) << "level " << level;
            EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(WeightEnvelope::Block)))
                    << "level " << level;
        }
        double lo = 0, hi = 0, refLo = 0, refHi = 0;
        ASSERT_TRUE(mapped.WeightRange(12345, 1876543, lo, hi));
        ASSERT_TRUE(inMemory.WeightRange(12345, 1876543, refLo, refHi));
        EXPECT_EQ(lo, refLo);
        EXPECT_EQ(hi, refHi);

        // A copy is whole and of its own.
        StepTrace copy = trace;
        trace.Clear();
        EXPECT_TRUE(copy.ChangeRows() == traceInMemory.ChangeRows());

        // The files have no names: nothing is left in the folder, even if
        // the program were killed now.
        EXPECT_EQ(FilesLeft(), QStringList());
    }
    // Gone with the log.
    EXPECT_EQ(ColumnStorage::MappedBytes(), m_mappedBefore);
}

TEST_F(MappedColumns, ColumnsStayInMemoryWhenNoFileCanHoldThem)
{
    struct Case
    {
        const char *Name;
        bool FolderUnusable; // else the disk fills up after a few megabytes
    };
    for (const Case &c :
         {Case {"the spill folder cannot be made", true}, Case {"the disk fills up", false}}) {
        SCOPED_TRACE(c.Name);
        ColumnStorage::SetMemoryBudget(0);
        QString blocker = m_dir.filePath(QStringLiteral("a file"));
        if (c.FolderUnusable) {
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ColumnStorage::SetFolder(blocker + QStringLiteral("/columns"));
        }
        // Files may not grow past 8 MiB: a growth past it fails as on a
        // full disk.
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = 8 << 20;
        if (!c.FolderUnusable)
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

        RowColumn<uint32_t> column;
        bool wasMapped = false;
        for (uint32_t i = 0; i < 5000000; ++i) {
            column.push_back(i * 7u);
            wasMapped = wasMapped || column.Mapped();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(wasMapped, !c.FolderUnusable)
            << "memory " << ColumnStorage::HeapBytes() << ", files " << ColumnStorage::MappedBytes();
        EXPECT_FALSE(column.Mapped()) << "capacity " << column.capacity();
        ASSERT_EQ(column.size(), 5000000u);
        bool same = true;
        for (uint32_t i = 0; i < 5000000; ++i)
            same = same && column[i] == i * 7u;
        EXPECT_TRUE(same);
        QFile::remove(blocker);
        ColumnStorage::SetFolder(m_dir.path());
    }
}

} // namespace
