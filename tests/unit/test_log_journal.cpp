// The journal a running log writes: its samples and origin read back, endings
// torn or garbled as a crash or a power loss leaves them, a writer killed at
// random moments, write failures, and which files finishing and removal touch.
#include "LogColumns.h"
#include "common/CaseName.h"
#include "common/ChildProcess.h"
#include "logging/LogJournal.h"
#include "logging/WeightLog.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Sample I of every journal written here: 50 Hz with every seventh time a
// repeat of the one before (the clock can give several replies one time),
// weights that mostly creep and sometimes jump (the 32-bit extremes
// included), and states that change every fifth sample.
JournalSample Gen(qint64 I)
{
    JournalSample s;
    s.T = 0.02 * double(I % 7 == 6 ? I - 1 : I);
    if (I == 1)
        s.Count = INT_MIN;
    else if (I == 2)
        s.Count = INT_MAX;
    else if (I % 10 == 0)
        s.Count = qint32((quint64(I) * 2654435761u) % 2000001) - 1000000;
    else
        s.Count = 1000 + qint32(I % 13);
    s.States = quint8((I / 5) * 37);
    return s;
}

JournalHeader TestHeader()
{
    JournalHeader h;
    h.Origin.SerialNumber = "81000417";
    h.Origin.FirmwareVersion = "1.5.3";
    h.Origin.UnitId = "SCALE 1";
    h.Origin.UnitsName = QStringLiteral("kg");
    h.Origin.WeightDecimals = 2;
    h.Origin.StartMs = 1797487325123; // 2026-12-17 06:02:05.123 UTC
    h.StartText = "2026-12-17T07:02:05.123+01:00";
    h.Comment = "Drift test, \xe9tage 2";
    h.Kinds = {1, 2, 3, 4, 5, 6, 9, 10};
    h.SampleInterval = 100;
    h.WeightDivisor = 100;
    return h;
}

void Append(LogJournal &J, qint64 From, qint64 To)
{
    for (qint64 i = From; i < To; ++i) {
        const JournalSample s = Gen(i);
        J.Append(s.T, s.Count, s.States);
    }
}

QByteArray ReadBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// Reads the journal's samples; each must be Gen of the index Expected gives
// (by default 0, 1, 2, ...). Returns how many were read.
qint64 CheckSamples(const QString &Path, const std::vector<qint64> &Expected = {})
{
    JournalReader reader;
    QString error;
    EXPECT_TRUE(reader.Open(Path, &error)) << error.toStdString();
    qint64 n = 0;
    reader.ReadSamples([&](const JournalSample &S) {
        const qint64 i = Expected.empty() ? n : n < qint64(Expected.size()) ? Expected[size_t(n)] : -1;
        const JournalSample want = Gen(i);
        if (i < 0 || std::abs(S.T - want.T) > 1e-9 || S.Count != want.Count || S.States != want.States)
            ADD_FAILURE() << "sample " << n << " is not sample " << i << " (t " << S.T << ", count "
                          << S.Count << ")";
        ++n;
    });
    return n;
}

class LogJournalTest : public testing::Test
{
protected:
    QString Folder() const { return m_dir.path() + QStringLiteral("/journal"); }

    // A journal of blocks of the given sizes, each written out before the
    // next begins, left unfinished; Ends gets the file's size after each.
    QString WriteBlocks(const std::vector<qint64> &Blocks, std::vector<qint64> *Ends = nullptr)
    {
        LogJournal j;
        QString error;
        EXPECT_TRUE(j.Open(Folder(), TestHeader(), &error)) << error.toStdString();
        qint64 next = 0;
        for (qint64 n : Blocks) {
            Append(j, next, next + n);
            next += n;
            EXPECT_TRUE(j.WaitWritten());
            if (Ends)
                Ends->push_back(QFileInfo(j.Path()).size());
        }
        EXPECT_EQ(j.DurableSamples(), next);
        return j.Path();
    }

    QTemporaryDir m_dir;
};

TEST_F(LogJournalTest, SamplesAndOriginReadBackIntoTheLog)
{
    // 20 000 samples outgrow a block: some blocks end by size, one by Flush.
    QString path;
    {
        LogJournal j;
        QString error;
        ASSERT_TRUE(j.Open(Folder(), TestHeader(), &error)) << error.toStdString();
        path = j.Path();
        EXPECT_EQ(QFileInfo(path).fileName(),
                  QStringLiteral("log-%1.journal")
                          .arg(QDateTime::fromMSecsSinceEpoch(TestHeader().Origin.StartMs)
                                       .toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        Append(j, 0, 7000);
        j.Flush();
        j.SetComment("Drift test, renamed");
        Append(j, 7000, 20000);
        EXPECT_EQ(j.AppendedSamples(), 20000);
    } // left unfinished: the destructor writes the rest and keeps the file
    EXPECT_EQ(CheckSamples(path), 20000);

    const QList<UnfinishedJournal> found = FindUnfinishedJournals(Folder());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].Path, path);
    EXPECT_EQ(found[0].SampleCount, 20000);
    EXPECT_NEAR(found[0].Duration, Gen(19999).T, 1e-9);
    const JournalHeader want = TestHeader(), &got = found[0].Header;
    EXPECT_EQ(got.Origin.SerialNumber, want.Origin.SerialNumber);
    EXPECT_EQ(got.Origin.FirmwareVersion, want.Origin.FirmwareVersion);
    EXPECT_EQ(got.Origin.UnitId, want.Origin.UnitId);
    EXPECT_EQ(got.Origin.UnitsName, want.Origin.UnitsName);
    EXPECT_EQ(got.Origin.WeightDecimals, want.Origin.WeightDecimals);
    EXPECT_EQ(got.Origin.StartMs, want.Origin.StartMs);
    EXPECT_EQ(got.StartText, want.StartText);
    EXPECT_EQ(got.Comment, want.Comment);
    EXPECT_EQ(got.Kinds, want.Kinds);
    EXPECT_EQ(got.SampleInterval, want.SampleInterval);
    EXPECT_EQ(got.WeightDivisor, want.WeightDivisor);

    // Into a log: the rows a running log would hold (equal times spread the
    // same way), the weights, the eight channels, the origin and the comment
    // as last set.
    WeightLog log;
    QString error;
    ASSERT_TRUE(log.LoadJournalFile(path, &error)) << error.toStdString();
    LogStore reference;
    for (qint64 i = 0; i < 20000; ++i)
        reference.Append(Gen(i).T, double(Gen(i).Count) / 100);
    ASSERT_EQ(log.Store().RowCount(), 20000);
    for (qsizetype row = 0; row < 20000; ++row) {
        ASSERT_NEAR(log.Store().Time(row), reference.Time(row), 1e-9) << row;
        ASSERT_EQ(log.Store().Weight(row), reference.Weight(row)) << row;
        for (int c = 1; c <= LogChannelCount; ++c)
            ASSERT_EQ(log.Channel(c).StateAt(uint32_t(row)), (Gen(row).States >> (c - 1)) & 1)
                    << row << " " << c;
    }
    EXPECT_EQ(log.Origin().SerialNumber, want.Origin.SerialNumber);
    EXPECT_EQ(log.Origin().StartMs, want.Origin.StartMs);
    EXPECT_EQ(log.Origin().UnitsName, want.Origin.UnitsName);
    EXPECT_EQ(log.Comment(), QByteArray("Drift test, renamed"));
    EXPECT_EQ(log.Channel(7).Kind(), 9);
    EXPECT_EQ(log.SampleInterval(), 100);
    EXPECT_EQ(log.LogMode(), 0);
}

TEST_F(LogJournalTest, ALogReadBackFromItsJournalIsTheLogThatRan)
{
    // A streaming log whose clock sometimes gives two replies one time,
    // journaled as the log adds its rows.
    double clock = 100;
    WeightLog live([&clock] { return clock; });
    live.SetWallClock([] { return qint64(1797487325123); });
    LogSettings setup;
    setup.Kinds = {1, 2, 0, 4, 5, 6, 9, 10};
    ChartConfig config;
    config.WeightDivisor = 100;
    live.SetCof12(true);
    live.ApplyConfig(config, setup);
    live.SetComment("Drift");
    live.Begin(1);
    LogOrigin origin = live.Origin();
    origin.SerialNumber = "81000417";
    origin.UnitsName = QStringLiteral("kg");
    live.SetOrigin(origin);
    const JournalHeader header = JournalHeaderFor(live);
    EXPECT_TRUE(header.StartText.startsWith("2026-12-1")) << header.StartText.constData();
    LogJournal j;
    QString error;
    ASSERT_TRUE(j.Open(Folder(), header, &error)) << error.toStdString();
    double t = 0;
    QObject::connect(&live, &WeightLog::sampleComing, [&t](double T) { t = T; });
    for (int i = 0; i < 3000; ++i) {
        if (i % 5 != 4)
            clock += 0.02;
        const int count = (i * 7919) % 1999999 - 999999, status1 = (i * 7) % 1000, status2 = (i * 13) % 256;
        const qsizetype rows = live.Store().RowCount();
        live.LogReply(QByteArray::number(count) + ",0," + QByteArray::number(status1) + "," +
                      QByteArray::number(status2));
        ASSERT_EQ(live.Store().RowCount(), rows + 1);
        j.Append(t, count, JournalStates(header.Kinds, live.Cof12(), status1, status2));
    }
    ASSERT_TRUE(j.WaitWritten());

    WeightLog loaded;
    ASSERT_TRUE(loaded.LoadJournalFile(j.Path(), &error)) << error.toStdString();
    ASSERT_EQ(loaded.Store().RowCount(), live.Store().RowCount());
    for (qsizetype row = 0; row < live.Store().RowCount(); ++row) {
        ASSERT_NEAR(loaded.Store().Time(row), live.Store().Time(row), 1e-6) << row;
        ASSERT_EQ(loaded.Store().Weight(row), live.Store().Weight(row)) << row;
    }
    for (int c = 1; c <= LogChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(loaded.Channel(c).Kind(), live.Channel(c).Kind());
        EXPECT_EQ(loaded.Channel(c).Trace().ChangeRows(), live.Channel(c).Trace().ChangeRows());
        EXPECT_EQ(loaded.Channel(c).Trace().ChangeStates(), live.Channel(c).Trace().ChangeStates());
    }
    EXPECT_EQ(loaded.Origin().SerialNumber, QByteArray("81000417"));
    EXPECT_EQ(loaded.Origin().StartMs, 1797487325123);
    EXPECT_EQ(loaded.Comment(), QByteArray("Drift"));
}

// Damage to a journal of three blocks of 100 samples (offsets given as the
// last block's start and end).
struct DamageCase
{
    const char *Name;
    void (*Damage)(QByteArray &Bytes, qint64 LastStart, qint64 LastEnd);
    qint64 Kept; // samples read: the first Kept ones ...
    bool KeepsThirdBlock; // ... and then the third block
    qint64 Summary; // samples the summary reports
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const DamageCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

const DamageCase DamageCases[] = {
        {"CutAfterMarker", [](QByteArray &B, qint64 S, qint64) { B.resize(S + 2); }, 200, false, 200},
        {"CutInLength", [](QByteArray &B, qint64 S, qint64) { B.resize(S + 6); }, 200, false, 200},
        {"CutAfterType", [](QByteArray &B, qint64 S, qint64) { B.resize(S + 9); }, 200, false, 200},
        {"CutMidPayload", [](QByteArray &B, qint64 S, qint64 E) { B.resize((S + E) / 2); }, 200, false, 200},
        {"CutInCrc", [](QByteArray &B, qint64, qint64 E) { B.resize(E - 2); }, 200, false, 200},
        {"FlippedPayloadByte", [](QByteArray &B, qint64 S, qint64 E) { B[(S + E) / 2] ^= 0x10; }, 200, false,
         200},
        {"FlippedCrcByte", [](QByteArray &B, qint64, qint64 E) { B[E - 1] ^= 0x01; }, 200, false, 200},
        {"FlippedLengthByte", [](QByteArray &B, qint64 S, qint64) { B[S + 4] ^= 0x01; }, 200, false, 200},
        {"ZeroedLastRecord",
         [](QByteArray &B, qint64 S, qint64 E) { B.replace(S, E - S, QByteArray(E - S, 0)); }, 200, false,
         200},
        {"CutThenZeroTail",
         [](QByteArray &B, qint64 S, qint64 E) {
             B.resize((S + E) / 2);
             B += QByteArray(4096, 0);
         },
         200, false, 200},
        {"ZeroTailAfterWholeRecords", [](QByteArray &B, qint64, qint64) { B += QByteArray(8192, 0); }, 300,
         false, 300},
        {"GarbageTail",
         [](QByteArray &B, qint64, qint64) {
             std::mt19937 random(7);
             for (int i = 0; i < 3000; ++i)
                 B += char(random());
         },
         300, false, 300},
        // A block whose check sum fits but whose samples do not add up to its
        // count: taken whole or not at all.
        {"BlockThatChecksOutButDoesNotAddUp",
         [](QByteArray &B, qint64 S, qint64 E) {
             B[S + 9 + 8] = char(B[S + 9 + 8] - 1); // the count field, one short
             const quint32 crc = JournalCrc32(B.constData() + S + 8, size_t(E - 4 - S - 8));
             qToLittleEndian(crc, B.data() + E - 4);
         },
         200, false, 200},
        // Damage before the end (not what a crash leaves): the records after
        // it are still read.
        {"FlippedByteInMiddleRecord", [](QByteArray &B, qint64 S, qint64) { B[S - 20] ^= 0x40; }, 100, true,
         300},
};

class JournalDamage : public LogJournalTest, public testing::WithParamInterface<DamageCase>
{
};

TEST_P(JournalDamage, KeepsEverySampleBeforeTheDamage)
{
    const DamageCase &c = GetParam();
    std::vector<qint64> ends;
    const QString path = WriteBlocks({100, 100, 100}, &ends);
    QByteArray bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), ends[2]);
    c.Damage(bytes, ends[1], ends[2]);
    WriteBytes(path, bytes);

    std::vector<qint64> expected;
    for (qint64 i = 0; i < c.Kept; ++i)
        expected.push_back(i);
    if (c.KeepsThirdBlock)
        for (qint64 i = 200; i < 300; ++i)
            expected.push_back(i);
    EXPECT_EQ(CheckSamples(path, expected), qint64(expected.size()));

    const QList<UnfinishedJournal> found = FindUnfinishedJournals(Folder());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].SampleCount, c.Summary);
    EXPECT_NEAR(found[0].Duration, Gen(c.Summary - 1).T, 1e-9);

    WeightLog log;
    QString error;
    ASSERT_TRUE(log.LoadJournalFile(path, &error)) << error.toStdString();
    EXPECT_EQ(log.Store().RowCount(), qsizetype(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, JournalDamage, testing::ValuesIn(DamageCases), CaseName());

TEST_F(LogJournalTest, ADamagedHeaderOrAnotherFileIsNoJournal)
{
    const QString path = WriteBlocks({50});
    QByteArray bytes = ReadBytes(path);
    bytes[12] = char(bytes[12] ^ 0x01); // inside the header record
    WriteBytes(path, bytes);
    WriteBytes(Folder() + QStringLiteral("/notes.journal"), "time,weight\r\n1,2\r\n");
    WriteBytes(Folder() + QStringLiteral("/empty.journal"), "");
    EXPECT_TRUE(FindUnfinishedJournals(Folder()).isEmpty());
    for (const char *name : {"/notes.journal", "/empty.journal"}) {
        JournalReader reader;
        QString error;
        EXPECT_FALSE(reader.Open(Folder() + QLatin1String(name), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("It is not a log journal"))) << error.toStdString();
        WeightLog log;
        EXPECT_FALSE(log.LoadJournalFile(Folder() + QLatin1String(name), &error));
    }
}

// A writer killed with SIGKILL: every sample it had written out (and told
// the parent so) is read back, in order, and nothing else.
struct KillCase
{
    const char *Name;
    // 0: before the first write-out; 1: at a random moment while blocks of
    // samples pour out; 2: right after a write-out the child waited for.
    int Moment;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const KillCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

const KillCase KillCases[] = {{"BeforeFirstFlush", 0}, {"MidRecord", 1}, {"RightAfterFlush", 2}};

class JournalKill : public LogJournalTest, public testing::WithParamInterface<KillCase>
{
};

void Report(int Fd, const QByteArray &Line)
{
    const QByteArray bytes = Line + '\n';
    (void)!::write(Fd, bytes.constData(), size_t(bytes.size()));
}

TEST_P(JournalKill, RecoversEverySampleUpToTheLastWriteOut)
{
    const int moment = GetParam().Moment;
    for (int round = 0; round < 3; ++round) {
        const unsigned seed = 1000u * unsigned(moment) + unsigned(round);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QString folder = Folder() + QString::number(round);
        ForkedChild child([&](int Fd) {
            LogJournal j;
            QString error;
            if (!j.Open(folder, TestHeader(), &error)) {
                Report(Fd, "E " + error.toUtf8());
                return;
            }
            qint64 durable = 0;
            for (qint64 i = 0;; ++i) {
                const JournalSample s = Gen(i);
                j.Append(s.T, s.Count, s.States);
                if (moment == 0 && i == 20)
                    Report(Fd, "A");
                if (moment == 2 && (i + 1) % 500 == 0) {
                    j.WaitWritten();
                    Report(Fd, "D " + QByteArray::number(j.DurableSamples()));
                } else if (j.DurableSamples() != durable) {
                    durable = j.DurableSamples();
                    Report(Fd, "D " + QByteArray::number(durable));
                }
                // Paced, so that a round writes megabytes, not gigabytes.
                if (moment != 1)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                else if (i % 64 == 63)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        ASSERT_TRUE(child.Started());
        qint64 durable = 0;
        QByteArray line;
        const int flushesToSee = 1 + int(random() % 4);
        const int killAfterMs = 50 + int(random() % 1500);
        QElapsedTimer clock;
        clock.start();
        int flushes = 0;
        for (;;) {
            if (moment == 1 && clock.elapsed() >= killAfterMs)
                break;
            ASSERT_TRUE(child.ReadLine(line, moment == 1 ? 50 + killAfterMs : 30000) || moment == 1);
            ASSERT_FALSE(line.startsWith("E ")) << line.constData();
            if (moment == 0 && line == "A")
                break;
            if (line.startsWith("D ")) {
                durable = line.mid(2).toLongLong();
                if (moment == 2 && ++flushes == flushesToSee)
                    break;
            }
        }
        child.Kill();
        const QList<UnfinishedJournal> found = FindUnfinishedJournals(folder);
        ASSERT_EQ(found.size(), 1);
        const qint64 read = CheckSamples(found[0].Path);
        EXPECT_GE(read, durable);
        EXPECT_EQ(found[0].SampleCount, read);
        if (moment == 2) {
            EXPECT_GT(durable, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JournalKill, testing::ValuesIn(KillCases), CaseName());

TEST_F(LogJournalTest, FinishRemovesItsOwnFileAndNothingElse)
{
    const QString left = WriteBlocks({30}); // an earlier log's, unfinished
    const QString notes = Folder() + QStringLiteral("/notes.log");
    WriteBytes(notes, "Drift test\r\n1,0,0,0,0,0,0,0,\r\n0.00,1.00\r\n");

    LogJournal running;
    QString error;
    ASSERT_TRUE(running.Open(Folder(), TestHeader(), &error)) << error.toStdString();
    EXPECT_NE(running.Path(), left); // same start: the name takes a number
    Append(running, 0, 40);
    ASSERT_TRUE(running.WaitWritten());

    // A journal a running log holds is neither offered nor removable.
    const QList<UnfinishedJournal> found = FindUnfinishedJournals(Folder());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].Path, left);
    EXPECT_FALSE(LogJournal::Remove(running.Path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("A running log is writing it."))) << error.toStdString();
    // Remove takes journals only.
    EXPECT_FALSE(LogJournal::Remove(notes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("It is not a log journal."))) << error.toStdString();

    const QString runningPath = running.Path();
    ASSERT_TRUE(running.Finish(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(runningPath));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QFileInfo(left).fileName(), QStringLiteral("notes.log")}));

    ASSERT_TRUE(LogJournal::Remove(left, &error)) << error.toStdString();
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("notes.log")}));
    EXPECT_TRUE(FindUnfinishedJournals(Folder()).isEmpty());
}

TEST_F(LogJournalTest, FailuresAreReportedWithTheFileAndTheReason)
{
    // A folder that cannot be made.
    WriteBytes(m_dir.path() + QStringLiteral("/file"), "x");
    LogJournal j;
    QString error;
    EXPECT_FALSE(j.Open(m_dir.path() + QStringLiteral("/file/journal"), TestHeader(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \""))) << error.toStdString();
    EXPECT_FALSE(j.IsOpen());

    // A full disk (a file size limit) while writing: the failure is
    // reported, and what reached the file reads back.
    const QString folder = Folder();
    const ChildOutcome outcome = RunInChild(
            [&](QString &Text) {
                LogJournal k;
                if (!k.Open(folder, TestHeader(), &Text))
                    return false;
                Append(k, 0, 3000);
                const bool written = k.WaitWritten();
                Text = k.WriteError();
                return !written && k.DurableSamples() == 0;
            },
            4096);
    ASSERT_TRUE(outcome.Finished);
    EXPECT_TRUE(outcome.Ok) << outcome.Text.toStdString();
    EXPECT_TRUE(outcome.Text.startsWith(QStringLiteral("Cannot write file \"%1/log-").arg(folder)))
            << outcome.Text.toStdString();
    const QList<UnfinishedJournal> found = FindUnfinishedJournals(folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(CheckSamples(found[0].Path), 0);
}

// ---------------------------------------------------------------- the running log's journal

// A log that journals into the test's folder, on a clock the test moves.
class RunningLogJournal : public LogJournalTest
{
protected:
    void SetUp() override
    {
        Log = std::make_unique<WeightLog>([this] { return Clock; });
        Log->SetJournalFolder(Folder());
        Log->SetCof12(true);
        LogSettings setup;
        setup.Kinds = {1, 2, 0, 0, 0, 0, 9, 0};
        ChartConfig config;
        config.WeightDivisor = 100;
        Log->ApplyConfig(config, setup);
    }
    // N replies, 20 ms apart.
    void Replies(int N)
    {
        for (int i = 0; i < N; ++i) {
            Clock += 0.02;
            Log->LogReply(QByteArray::number(i * 37 - 500) + ",0," + QByteArray::number(i % 3) + "," +
                          QByteArray::number(i % 64));
        }
    }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    double Clock = 50;
    std::unique_ptr<WeightLog> Log;
};

TEST_F(RunningLogJournal, EverySampleAndTheCommentReachTheJournal)
{
    QSignalSpy changed(Log.get(), &WeightLog::journalChanged);
    Log->Begin(1);
    const QString path = Log->JournalPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(Folder() + QStringLiteral("/log-"))) << path.toStdString();
    EXPECT_EQ(changed.count(), 1);
    Replies(300);
    Log->SetComment("Drift over the weekend");
    Replies(20);
    EXPECT_TRUE(Log->Unsaved());
    const std::vector<double> times = TimesOf(Log->Store()), weights = WeightsOf(Log->Store());
    const std::vector<uint32_t> rows7 = Log->Channel(7).Trace().ChangeRows().ToVector();
    // Gone without a save or a discard (what a crash leaves, but written out).
    Log.reset();
    ASSERT_TRUE(QFileInfo::exists(path));

    WeightLog loaded;
    QString error;
    ASSERT_TRUE(loaded.LoadJournalFile(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.JournalPath(), path);
    EXPECT_TRUE(loaded.Unsaved());
    EXPECT_EQ(loaded.Comment(), QByteArray("Drift over the weekend"));
    ASSERT_EQ(loaded.Store().RowCount(), qsizetype(times.size()));
    for (size_t r = 0; r < times.size(); ++r) {
        ASSERT_NEAR(loaded.Store().Time(qsizetype(r)), times[r], 1e-6) << r;
        ASSERT_EQ(loaded.Store().Weight(qsizetype(r)), weights[r]) << r;
    }
    EXPECT_EQ(loaded.Channel(7).Trace().ChangeRows(), rows7);
}

// How a log with a journal ends, and whether its journal stays.
struct LogEndCase
{
    const char *Name;
    std::function<void(WeightLog &)> End;
    bool JournalStays;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const LogEndCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

class LogEnd : public RunningLogJournal, public testing::WithParamInterface<LogEndCase>
{
};

TEST_P(LogEnd, SavedOrDiscardedLogsLeaveNoJournalAndNothingElseGoes)
{
    QDir().mkpath(Folder());
    WriteBytes(Folder() + QStringLiteral("/notes.log"), "Drift test\r\n1,0,0,0,0,0,0,0,\r\n0.00,1.00\r\n");
    Log->Begin(1);
    Replies(50);
    const QString path = Log->JournalPath();
    GetParam().End(*Log);
    EXPECT_EQ(QFileInfo::exists(path), GetParam().JournalStays);
    EXPECT_EQ(Log->JournalPath().isEmpty(), !GetParam().JournalStays);
    EXPECT_TRUE(Files().contains(QStringLiteral("notes.log")));
}

const LogEndCase LogEndCases[] = {
    {"ClearChart",
     [](WeightLog &L) {
         L.End();
         L.Clear();
     },
     false},
    {"SavedAfterStop",
     [](WeightLog &L) {
         L.End();
         L.LogSaved();
         EXPECT_FALSE(L.Unsaved());
     },
     false},
    {"SavedWhileRunning",
     [](WeightLog &L) {
         // The log goes on: what comes after the save is journaled.
         L.LogSaved();
         EXPECT_FALSE(L.Unsaved());
         L.LogReply("1,0,0,0");
         EXPECT_TRUE(L.Unsaved());
     },
     true},
    {"StoppedUnsaved", [](WeightLog &L) { L.End(); }, true},
    {"LogFileOpened",
     [](WeightLog &L) {
         L.End();
         ASSERT_TRUE(L.LoadLogBytes("Other\r\n0,0,0,0,0,0,0,0,\r\n0.00,1.00\r\n"));
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(Table, LogEnd, testing::ValuesIn(LogEndCases), CaseName());

TEST_F(RunningLogJournal, ClearChartAndANewStartEndTheLastJournal)
{
    Log->Begin(1);
    Replies(10);
    // Clear Chart while the log runs: the rest goes into a journal of its own.
    Log->Clear();
    ASSERT_FALSE(Log->JournalPath().isEmpty());
    Replies(7);
    Log->End();
    Log->Clear();
    EXPECT_TRUE(Log->JournalPath().isEmpty());
    EXPECT_TRUE(Files().isEmpty());
    Log->Begin(1);
    Replies(10);
    Log.reset();
    const QList<UnfinishedJournal> left = FindUnfinishedJournals(Folder());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].SampleCount, 10);
}

TEST_F(RunningLogJournal, AJournalThatCannotBeMadeIsReportedOnceAndTheLogGoesOn)
{
    WriteBytes(m_dir.path() + QStringLiteral("/file"), "x");
    Log->SetJournalFolder(m_dir.path() + QStringLiteral("/file/journal"));
    QSignalSpy failed(Log.get(), &WeightLog::journalFailed);
    Log->Begin(1);
    Replies(30);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed[0][0].toString().startsWith(QStringLiteral("Cannot create file \"%1/file/journal")
                                                          .arg(m_dir.path())))
            << failed[0][0].toString().toStdString();
    EXPECT_TRUE(Log->JournalPath().isEmpty());
    EXPECT_EQ(Log->Store().RowCount(), 30);
}

} // namespace
