// The weight log without a link: channel kinds and their status bits, the
// validity rules and thinning of replies, equal-time runs, the log file both
// ways, CSV export, and the chart values taken from the settings.
#include "LogColumns.h"
#include "config/FileIo.h"
#include "link/ReplyFields.h"
#include "logging/WeightLog.h"
#include "settings/IndicatorSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace {

// A log on a clock the test sets.
class WeightLogTest : public ::testing::Test
{
protected:
    // Tests the weight log with no link attached, driving it with hand-made reply strings. The
    // fixture's log reads its time from `Clock`, so every sample time is exact. `Start` applies a
    // chart config with a weight divisor of 100 and a log set-up with an interval and eight
    // channel kinds, then begins logging in the given mode. `ReplyAt` moves the clock to 1000 plus
    // the given seconds and feeds one reply, so that offset comes back as the sample time. The
    // plain tests cover the status-bit, naming, step-trace and chart helpers directly.
    double Clock = 1000;
    // `Clock` is declared first, so it already holds 1000 if the log reads the clock while it is
    // being built.
    WeightLog Log{[this] { return Clock; }};

    // `Kinds` defaults to all zeros, which leaves every channel at kind None. `Interval` is in
    // milliseconds, as the 1000 ms (one sample per second) and 10000 ms tests show.
    void Start(int Mode, int Interval = 0, std::array<int, 8> Kinds = {})
    {
        LogSettings setup;
        setup.SampleInterval = Interval;
        setup.Kinds = Kinds;
        ChartConfig config;
        // With a divisor of 100, a raw reply weight of 1234 is stored as 12.34.
        config.WeightDivisor = 100;
        // The config is applied before `Begin`. The timed-schedule test at the end depends on this
        // set-up leaving the earlier schedule in place.
        Log.ApplyConfig(config, setup);
        Log.Begin(Mode);
    }
    void ReplyAt(double Secs, const QByteArray &Reply)
    {
        // `Start` begins with the clock at 1000, so stored times are `Secs` itself. For example,
        // `ReplyAt(0.5, ...)` is stored at 0.5.
        Clock = 1000 + Secs;
        Log.LogReply(Reply);
    }
    std::vector<double> Times() const { return TimesOf(Log.Store()); }
};

TEST(LogChannels, KindsReadTheirStatusBits)
{
    struct Case
    {
        int Kind;
        bool UseWord2;
        int Status1, Status2;
        bool State;
    };
    // Each row gives the kind, whether the long format is in use, status words 1 and 2, and the
    // expected state. Values such as 999 and 0xFF set many bits at once, to show that only the one
    // bit for the kind counts.
    const Case cases[] = {
        {1, false, 2, 0, false},   // Motion is inverted: bit set is off
        {1, false, 0, 0, true},    //
        {1, true, 0, 0xFF, true},  // Motion never reads word 2
        {2, false, 256, 0, true},  // Zero
        {2, false, 255, 0, false}, //
        {3, false, 16, 0, true},   // I/O 1 from word 1 without the long format
        {3, true, 16, 0, false},   // ... and from word 2 bit 1 with it
        {3, true, 0, 1, true},     //
        {6, true, 0, 8, true},     // I/O 4
        {8, false, 999, 0, false}, // I/O 6 has no bit in word 1
        {8, true, 0, 32, true},    //
        {10, true, 0, 128, true},  // I/O 8
        {0, true, 999, 999, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StateFromStatus(c.Kind, c.UseWord2, c.Status1, c.Status2), c.State)
            << "kind " << c.Kind << " word2 " << c.UseWord2 << " " << c.Status1 << "/" << c.Status2;
}

TEST(LogChannels, NamesAndSetKind)
{
    // A kind's number is its index in this list, which is why "I/O 5" is 7.
    EXPECT_EQ(ChannelKindNames(),
              QStringList({"None", "Motion", "Zero", "I/O 1", "I/O 2", "I/O 3", "I/O 4", "I/O 5",
                           "I/O 6", "I/O 7", "I/O 8"}));
    // Name lookup ignores case. An unknown name gives 0 (None), as the "I/O 9" check shows.
    EXPECT_EQ(ChannelKindFromName(QStringLiteral("i/o 5")), 7);
    EXPECT_EQ(ChannelKindFromName(QStringLiteral("MOTION")), 1);
    EXPECT_FALSE(ChannelKindFromName(QStringLiteral("I/O 9")));

    LogChannel ch(ChannelBase(4));
    // Channel 4 has base 5.5. An on state draws one unit above the base (6.5) and an off state
    // draws at the base.
    EXPECT_EQ(ch.Base(), 5.5);
    EXPECT_TRUE(ch.SetKind(3));
    // Only kinds 0 to 10 are accepted. A rejected kind leaves the earlier kind, 3, in place.
    EXPECT_FALSE(ch.SetKind(11));
    EXPECT_FALSE(ch.SetKind(-1));
    EXPECT_EQ(ch.Kind(), 3);
    EXPECT_EQ(ch.Level(true), 6.5);
    EXPECT_EQ(ch.Level(false), 5.5);

    LogChannel none;
    // A channel of kind None stores no point for any state.
    none.AddPoint(true, 0);
    EXPECT_TRUE(none.Trace().Empty());
}

TEST(LogStore, StepTraceKeepsOnlyChanges)
{
    StepTrace t;
    // The states change at rows 0, 3, 5, 6 and 8, so only those five rows are stored. `StateAt`
    // rebuilds every row from the run that contains it.
    const int8_t states[] = {1, 1, 1, 0, 0, 1, -1, -1, 0};
    for (uint32_t r = 0; r < std::size(states); ++r)
        t.Set(r, states[r]);
    EXPECT_EQ(t.ChangeRows(), (std::vector<uint32_t>{0, 3, 5, 6, 8}));
    for (uint32_t r = 0; r < std::size(states); ++r)
        EXPECT_EQ(t.StateAt(r), states[r]) << r;
    EXPECT_EQ(t.PointCount(9), 7);
    // Row 4 lies in the run that started at row 3, which is change index 1.
    EXPECT_EQ(t.ChangeIndexAt(4), 1);
}

TEST_F(WeightLogTest, ReplyBecomesScaledWeightAndChannelLevels)
{
    // Channel 1 is Motion, channel 2 is I/O 1, and the rest are None.
    Start(1, 0, {1, 3});
    // Word 1 is 2, so the Motion bit is set (reads as off) and the I/O 1 bit (16) is clear. The
    // raw weight 1234 becomes 12.34 after the divisor.
    ReplyAt(0.5, "1234,0,2");
    ASSERT_EQ(Log.Store().RowCount(), 1);
    EXPECT_DOUBLE_EQ(Log.Store().Weight(0), 12.34);
    EXPECT_DOUBLE_EQ(Log.Store().Time(0), 0.5);
    EXPECT_EQ(Log.Channel(1).StateAt(0), 0); // Motion bit set: off
    EXPECT_EQ(Log.Channel(2).StateAt(0), 0);
    EXPECT_EQ(Log.Channel(3).StateAt(0), StepTrace::NoPoint);
    EXPECT_DOUBLE_EQ(Log.LastSampleSecs(), 0.5);
}

// Taken together, the rows accept weights of ±999999, a second field from 0 to 32, and status
// words from 0 to 999. The long format needs a fourth field in the same range.
TEST_F(WeightLogTest, ValidityRules)
{
    struct Case
    {
        bool Cof12;
        QByteArray Reply;
        bool Sample;
    };
    const Case cases[] = {
        {false, "1234,0,2", true},
        {false, "-999999,32,999", true},
        {false, "12.34,0,0", true}, // the decimal point is ignored
        {false, "1000000,0,0", false},
        {false, "1234,33,0", false},
        {false, "1234,0,1000", false},
        {false, "1234,0", false}, // two fields
        {false, "1234,0,x", false},
        {false, "", false},
        {false, "?", false},
        {true, "1234,0,2", false}, // the long format needs word 2
        {true, "1234,0,2,1000", false},
        {true, "1234,0,2,17", true},
    };
    for (const Case &c : cases) {
        // The log is cleared on each pass so that rows from the earlier case don't count. The
        // format is set before `Start` so that the reply is checked with it.
        Log.Clear();
        Log.SetCof12(c.Cof12);
        Start(1);
        ReplyAt(1, c.Reply);
        EXPECT_EQ(Log.Store().RowCount(), c.Sample ? 1 : 0) << c.Reply.constData();
    }
}

TEST_F(WeightLogTest, StatusWord2UsedOnlyWithLongFormat)
{
    Log.SetCof12(true);
    // Channel 1 is I/O 1 and channel 2 is I/O 6. Both read word 2 because the long format is on.
    Start(1, 0, {3, 8});
    // Word 1 holds 16, but in the long format I/O 1 comes from word 2, which is 0, so the state is
    // off.
    ReplyAt(1, "0,0,16,0");
    // 33 is 32 + 1, so word 2 sets both the I/O 1 bit and the I/O 6 bit.
    ReplyAt(2, "0,0,0,33");
    EXPECT_EQ(Log.Channel(1).StateAt(0), 0);
    EXPECT_EQ(Log.Channel(1).StateAt(1), 1);
    EXPECT_EQ(Log.Channel(2).StateAt(1), 1);
}

TEST_F(WeightLogTest, StoppedLogIgnoresReplies)
{
    Start(1);
    Log.End();
    ReplyAt(1, "1,0,0");
    EXPECT_TRUE(Log.Store().Empty());
}

TEST_F(WeightLogTest, OneHertzThinningWithRepliesEvery300ms)
{
    // Mode 2 thins replies to the interval, here 1000 ms.
    Start(2, 1000);
    for (int i = 0; i <= 20; ++i)
        ReplyAt(i * 0.3, "1,0,0");
    // The first reply at or after each second since the previous sample.
    const std::vector<double> expected{0, 1.2, 2.4, 3.6, 4.8, 6.0};
    ASSERT_EQ(Times().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(Times()[i], expected[i], 1e-9);
    // Every valid reply moves the last reply time, sample or not.
    EXPECT_NEAR(Log.LastSampleSecs(), 6.0, 1e-9);
}

TEST_F(WeightLogTest, EqualTimesAreSpreadWhenALaterTimeArrives)
{
    Start(1);
    QSignalSpy changed(&Log, &WeightLog::samplesChanged);
    ReplyAt(1, "1,0,0");
    // Four replies arrive at the same clock time, 2 seconds.
    for (int i = 0; i < 4; ++i)
        ReplyAt(2, "1,0,0");
    ReplyAt(3, "1,0,0");
    // When the time 3 arrives, the four equal times at 2 are spread evenly back towards the
    // previous time 1 in steps of 0.25.
    EXPECT_EQ(Times(), (std::vector<double>{1, 1.25, 1.5, 1.75, 2, 3}));
    // The last change signal names row 1, the first row whose time was rewritten.
    EXPECT_EQ(changed.last().at(0).value<qsizetype>(), 1);
}

TEST_F(WeightLogTest, TimeAxisHookSeesEachSampleBeforeItIsAdded)
{
    Start(1);
    QList<QPair<double, qsizetype>> seen;
    // The handler records the announced time and the row count at that moment.
    QObject::connect(&Log, &WeightLog::sampleComing, [&](double T) { seen << qMakePair(T, Log.Store().RowCount()); });
    ReplyAt(4, "1,0,0");
    ReplyAt(5, "1,0");
    // Only the valid reply is announced, and the store still has 0 rows when the signal comes. The
    // two-field reply is rejected and announces nothing.
    EXPECT_EQ(seen, (QList<QPair<double, qsizetype>>{{4.0, 0}}));
}

TEST_F(WeightLogTest, UnloggableIOsWarning)
{
    // Kinds 7 and 10 are I/O 5 and I/O 8, which need the long format. The warning names each one
    // by its channel position.
    Start(1, 0, {7, 1, 0, 10});
    EXPECT_EQ(Log.UnloggableIOsWarning(),
              "Your indicator doesn't support COF12, therefore the following IOs cannot be "
              "logged: Digital 1: I/O 5, Digital 4: I/O 8, . To log IOs 5 to 8 please upgrade "
              "the indicator.");
    Log.SetCof12(true);
    EXPECT_TRUE(Log.UnloggableIOsWarning().isEmpty());
    Log.SetCof12(false);
    // Kinds 3 to 6 are I/O 1 to 4, which need no long format, so there is no warning.
    Start(1, 0, {3, 4, 5, 6});
    EXPECT_TRUE(Log.UnloggableIOsWarning().isEmpty());
}

TEST_F(WeightLogTest, SaveWritesTwoDecimalsAndChannelItems)
{
    Log.SetComment("Line test\r\nsecond line");
    // Channel 1 is Motion and channel 4 is I/O 1. Unused channels are saved as empty items.
    Start(1, 0, {1, 0, 0, 3});
    ReplyAt(12.5, "10125,0,0");  // Motion on, I/O 1 off
    ReplyAt(13, "-1234,0,18");   // Motion off, I/O 1 on
    ReplyAt(13.456, "123,0,2");  // 1.23
    // Only the comment's first line is kept, and the kinds line ends with a comma. Times and
    // weights have two decimals, so 13.456 is written as 13.46.
    EXPECT_EQ(Log.SaveLog(), QByteArrayList({"Line test", "1,0,0,3,0,0,0,0,",
                                             "12.50,101.25,1,,,0,,,,", "13.00,-12.34,0,,,1,,,,",
                                             "13.46,1.23,0,,,0,,,,"}));
    EXPECT_TRUE(Log.SaveLogBytes().endsWith("0,,,,\r\n"));
    // Every one of the five lines ends in CR LF, the last one included.
    EXPECT_EQ(Log.SaveLogBytes().count("\r\n"), 5);
}

TEST_F(WeightLogTest, LoadReadsKindsSamplesAndMissingItems)
{
    // This file mixes CR LF, CR and LF line breaks. The comment is the first line and the kinds
    // are the second.
    const QByteArray file = "Loaded\n1,0,0,3,0,0,0,0,\r\n"
                            "5.00,-2.50,1,,,0,,,,\r"
                            "6.00,1.00,0,,,x,,,,\n"  // item other than 0/1: no point
                            ",7\n"                   // no time: skipped
                            "7.00\n"                 // time only: channel items none
                            "8.00,3.00,1,,,1\n"      // fewer items
                            "9.25,4.00,1,,,1,,,,";  // last line without a break
    ASSERT_TRUE(Log.LoadLogBytes(file));
    EXPECT_EQ(Log.Comment(), "Loaded");
    EXPECT_EQ(Log.Channel(1).Kind(), 1);
    EXPECT_EQ(Log.Channel(4).Kind(), 3);
    EXPECT_EQ(Log.Channel(2).Kind(), 0);
    const LogStore &s = Log.Store();
    ASSERT_EQ(s.RowCount(), 5);
    EXPECT_EQ(TimesOf(s), (std::vector<double>{5, 6, 7, 8, 9.25}));
    EXPECT_DOUBLE_EQ(s.Weight(0), -2.5);
    // The time-only row at 7.00 is kept with the no-weight marker.
    EXPECT_FALSE(LogStore::HasWeight(s.Weight(2)));
    EXPECT_EQ(Log.Channel(1).StateAt(0), 1);
    EXPECT_EQ(Log.Channel(4).StateAt(0), 0);
    EXPECT_EQ(Log.Channel(4).StateAt(1), StepTrace::NoPoint);
    EXPECT_EQ(Log.Channel(1).StateAt(2), StepTrace::NoPoint);
    EXPECT_EQ(Log.Channel(4).StateAt(3), 1);
    // Saving writes the rows with a weight; missing items stay empty.
    EXPECT_EQ(Log.SaveLog().mid(2),
              QByteArrayList({"5.00,-2.50,1,,,0,,,,", "6.00,1.00,0,,,,,,,", "8.00,3.00,1,,,1,,,,",
                              "9.25,4.00,1,,,1,,,,"}));
}

// Each line is parsed by `ReplyFields` with the same bounds the loader uses. A line whose time
// field is rejected yields no row, so `row` advances only on lines the loader keeps. Channel `i`
// reads field `i + 2`, and only 0 or 1 counts as a point.
TEST_F(WeightLogTest, SampleLinesReadAsTheReplyParserReadsThem)
{
    // Odd lines: each must load as the reply field parser splits and reads it.
    const QByteArrayList lines{
        "1.5,2,1,0,1,0,1,0,1,0",
        " 3 , -4 ,+1,-0, 1 ,x1,1x,1.0,01,2",
        "4,5,,,,,,,,,",
        "5",
        ",,1",
        "6,7,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
        "7,abc,1,a1b,--1,1-,+,.,  ,-",
        "-8.25,1e3,1",
        "8,9,99999999999,4294967297,4294967296",
        "9,\"1,2\",1,\"0\",1",
        QByteArray(101, '1') + ",1,1",
        "10," + QByteArray(101, '2') + ",1",
    };
    // The kinds line sets every channel to a used kind, so all eight items are read.
    QByteArray file = "c\r\n1,2,3,4,5,6,7,8,\r\n";
    for (const QByteArray &l : lines)
        file += l + "\n";
    ASSERT_TRUE(Log.LoadLogBytes(file));

    qsizetype row = 0;
    for (const QByteArray &l : lines) {
        ReplyFields p;
        p.Parse(l, false);
        QByteArray text;
        if (!p.GetText(1, 1, 100, text))
            continue;
        SCOPED_TRACE(l.constData());
        ASSERT_LT(row, Log.Store().RowCount());
        EXPECT_EQ(Log.Store().Time(row), DecimalTextToFloat(text));
        const bool weight = p.GetText(2, 1, 100, text);
        EXPECT_EQ(LogStore::HasWeight(Log.Store().Weight(row)), weight);
        if (weight) {
            EXPECT_EQ(Log.Store().Weight(row), DecimalTextToFloat(text));
        }
        for (int i = 1; i <= 8; ++i) {
            int v = -1;
            const int8_t want = p.GetInt(i + 2, 0, 1, v) ? int8_t(v) : StepTrace::NoPoint;
            EXPECT_EQ(Log.Channel(i).StateAt(uint32_t(row)), want) << "channel " << i;
        }
        ++row;
    }
    EXPECT_EQ(row, Log.Store().RowCount());
}

TEST_F(WeightLogTest, LoadOfShortFiles)
{
    // A row and a comment are set up first, so the later checks show that a failed load clears
    // them.
    Start(1, 0, {1});
    ReplyAt(1, "1,0,0");
    Log.SetComment("old");
    QString error;
    EXPECT_FALSE(Log.LoadLog({"only a comment"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Log.Store().Empty()); // cleared before the check
    EXPECT_TRUE(Log.Comment().isEmpty());
    EXPECT_FALSE(Log.LoadLogBytes("only a comment\r\n"));
    EXPECT_FALSE(Log.LoadLogBytes(""));
    // Two empty lines are enough: an empty comment and an empty kinds line.
    EXPECT_TRUE(Log.LoadLogBytes("\n\n"));

    // In "2,99,-1,3", 99 and -1 are out of range and become None. Channels with no item at all are
    // None too.
    EXPECT_TRUE(Log.LoadLog({"two lines", "2,99,-1,3"}));
    EXPECT_EQ(Log.Comment(), "two lines");
    EXPECT_TRUE(Log.Store().Empty());
    // Out-of-range and missing kinds leave the channel unused.
    const int kinds[] = {2, 0, 0, 3, 0, 0, 0, 0};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(Log.Channel(i).Kind(), kinds[i - 1]) << i;
}

TEST_F(WeightLogTest, SaveLoadSaveGivesTheSameBytes)
{
    Log.SetComment("round trip");
    Log.SetCof12(true);
    Start(1, 0, {1, 2, 3, 0, 7, 8, 0, 10});
    // Weights span -999999 to 999999 and both status words stay within 0 to 999. Times carry
    // thousandths, which the first save already rounds to two decimals, so a reload and second
    // save must give identical bytes.
    for (int i = 0; i < 500; ++i)
        ReplyAt(i * 0.02 + 0.001 * (i % 7), QByteArray::number((i * 7919) % 1999999 - 999999)
                                              + ",0," + QByteArray::number(i % 1000) + ","
                                              + QByteArray::number((i * 31) % 1000));
    const QByteArray first = Log.SaveLogBytes();
    ASSERT_TRUE(Log.LoadLogBytes(first));
    EXPECT_EQ(Log.Store().RowCount(), 500);
    EXPECT_EQ(Log.SaveLogBytes(), first);
}

// A hand-edited file may hold numbers of up to a hundred digits: saved, they
// are written whole (the fixed-point text once overran its buffer and wrote
// stray memory into the file).
TEST_F(WeightLogTest, NumbersOfManyDigitsAreSavedWhole)
{
    // Ninety nines read as 1e90. Written whole, that is 91 digits plus ".00", which makes 94
    // characters.
    const QByteArray digits(90, '9');
    ASSERT_TRUE(Log.LoadLog({"long", "0,0,0,0,0,0,0,0,", digits + ",1.5", "2," + digits}));
    const QByteArrayList lines = Log.SaveLog();
    ASSERT_EQ(lines.size(), 4);
    const QByteArray time = lines[2].left(lines[2].indexOf(','));
    EXPECT_EQ(time.size(), 94) << time.constData(); // 1e90 written out, two decimals
    EXPECT_TRUE(time.startsWith("1000000000") && time.endsWith(".00")) << time.constData();
    // The row's weight is 1.5, and all eight kinds are None, so eight empty items follow.
    EXPECT_TRUE(lines[2].endsWith(",1.50,,,,,,,,")) << lines[2].constData();
    EXPECT_TRUE(lines[3].startsWith("2.00,1000000000")) << lines[3].constData();
    for (const QByteArray &line : lines.mid(2))
        for (const char c : line)
            EXPECT_TRUE((c >= '0' && c <= '9') || c == '.' || c == ',') << line.constData();
}

TEST_F(WeightLogTest, FileErrorsChangeNothing)
{
    Start(1, 0, {1});
    ReplyAt(1, "1,0,0");
    Log.SetComment("kept");
    QTemporaryDir dir;
    QString error;
    // A failed load leaves the row and the comment untouched, and the error names the file.
    EXPECT_FALSE(Log.LoadLogFile(dir.filePath("missing.log"), &error));
    EXPECT_TRUE(error.contains("missing.log")) << error.toStdString();
    EXPECT_EQ(Log.Store().RowCount(), 1);
    EXPECT_EQ(Log.Comment(), "kept");
    error.clear();
    // Saving into a directory that doesn't exist fails.
    EXPECT_FALSE(Log.SaveLogFile(dir.filePath("no/dir/a.log"), &error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(Log.SaveLogFile(dir.filePath("a.log"), &error)) << error.toStdString();
    ASSERT_TRUE(Log.ExportCsvFile(dir.filePath("a.csv"), &error)) << error.toStdString();
    // The default-built log has no clock set and is used only to load and save.
    WeightLog other;
    ASSERT_TRUE(other.LoadLogFile(dir.filePath("a.log"), &error));
    EXPECT_EQ(other.SaveLogBytes(), Log.SaveLogBytes());
}

// A file read in blocks is loaded as the same bytes read whole, wherever the
// blocks cut its lines (a CR LF cut in two is one line break).
TEST_F(WeightLogTest, ALogReadInBlocksLoadsAsItsBytesReadWhole)
{
    const QByteArray files[] = {
        "comment\r\n1,2,0,0,0,0,0,0,0,\r\n0.5,1.25,1,0,,1\r\n1.5,-2.5,0,1,,0\r\n",
        "lf\n1,0,0,0,0,0,0,0,\n0.5,1.25,1\n\n2,3.5,0\n3,4",
        "cr\r1,0,0,0,0,0,0,0,\r0.5,1.25,1\r\r2,3.5,0\r",
        "mixed\r\n1,0,0,0,0,0,0,0,\n0.5,\"1.25\",1\r2,3.5,0\r\n\r\n4,5,1",
        "one line only\r\n",
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("blocks.log");
    for (const QByteArray &file : files) {
        WeightLog whole;
        QString wholeError;
        const bool wholeOk = whole.LoadLogBytes(file, &wholeError);
        ASSERT_TRUE(WriteWholeFile(path, file, nullptr));
        // Block sizes of 1 to 7 bytes cut every line, and CR LF pairs too. `1 << 20` reads each
        // file in one block. The third argument, no progress callback, is left empty.
        for (const qsizetype block : {1, 2, 3, 7, 64, 1 << 20}) {
            SCOPED_TRACE(file.left(6).toStdString() + " in blocks of " + std::to_string(block));
            WeightLog blocks;
            QString error;
            // The result must match the whole-bytes load even for the one-line file, which fails.
            ASSERT_EQ(blocks.LoadLogFile(path, &error, {}, block), wholeOk);
            EXPECT_EQ(error, wholeError);
            EXPECT_EQ(blocks.Comment(), whole.Comment());
            EXPECT_EQ(blocks.Store().RowCount(), whole.Store().RowCount());
            EXPECT_EQ(blocks.SaveLogBytes(), whole.SaveLogBytes());
        }
    }
}

// Saving, exporting and opening a large log report their progress, and
// stop when it says so: the file on the disk stays as it was (nothing of the
// new one is left beside it), an opened log is emptied, and no error is made.
TEST_F(WeightLogTest, LongFileOperationsReportProgressAndStopWhenAsked)
{
    Start(1, 0, {1});
    // Three full pieces plus 100 rows, so a full save reports progress at least four times.
    const int rows = int(WeightLog::PieceRows) * 3 + 100;
    for (int i = 0; i < rows; ++i)
        ReplyAt(i * 0.02, QByteArray::number(i % 5000) + ",0," + QByteArray::number(i % 2));
    ASSERT_EQ(Log.Store().RowCount(), rows);
    QTemporaryDir dir;
    // Save and export are run through the same checks.
    const struct {
        const char *Name;
        std::function<bool(const QString &, QString *, const FileProgress &)> Write;
    } writers[] = {
        {"save", [&](const QString &P, QString *E, const FileProgress &F) { return Log.SaveLogFile(P, E, F); }},
        {"export", [&](const QString &P, QString *E, const FileProgress &F) { return Log.ExportCsvFile(P, E, F); }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.Name);
        const QString path = dir.filePath(QStringLiteral("out-%1").arg(QLatin1String(w.Name)));
        ASSERT_TRUE(WriteWholeFile(path, "before\r\n", nullptr));
        QString error;
        std::vector<qint64> seen;
        // Progress returns false on its second call, which stops the write after the second piece.
        // This must give false with an empty error.
        EXPECT_FALSE(w.Write(path, &error, [&](qint64 Done, qint64 Total) {
            EXPECT_EQ(Total, rows);
            seen.push_back(Done);
            return seen.size() < 2;
        }));
        EXPECT_EQ(error, QString());
        EXPECT_EQ(seen, (std::vector<qint64>{WeightLog::PieceRows, 2 * WeightLog::PieceRows}));
        QByteArray bytes;
        ASSERT_TRUE(ReadWholeFile(path, bytes, nullptr, 1 << 20));
        EXPECT_EQ(bytes, "before\r\n");
        // No temporary file of the stopped write is left in the directory.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(".tmp"), QStringList());

        seen.clear();
        // Without a stop, the last reported count is the row count and the counts never go down.
        ASSERT_TRUE(w.Write(path, &error, [&](qint64 Done, qint64) {
            seen.push_back(Done);
            return true;
        })) << error.toStdString();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), rows);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }

    const QString saved = dir.filePath("out-save");
    WeightLog opened;
    QString error;
    qint64 total = 0;
    // When opening a file, the total is the file size in bytes. Stopping at the first report
    // empties the opened log and gives no error.
    EXPECT_FALSE(opened.LoadLogFile(saved, &error, [&](qint64, qint64 Total) {
        total = Total;
        return false;
    }, 4096));
    EXPECT_EQ(total, QFileInfo(saved).size());
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(opened.Store().Empty());
    ASSERT_TRUE(opened.LoadLogFile(saved, &error, [](qint64, qint64) { return true; }, 4096));
    EXPECT_EQ(opened.SaveLogBytes(), Log.SaveLogBytes());
}

TEST_F(WeightLogTest, CsvNamesItsIndicatorAndGivesEachRowItsLocalTime)
{
    // 2026-03-29 00:59:59.500 UTC: half a second before Central European
    // summer time begins.
    const qint64 start = QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59, 500), Qt::UTC).toMSecsSinceEpoch();
    // The wall clock gives the start moment in milliseconds. Each row's local time is that moment
    // plus its `time_s`.
    Log.SetWallClock([start] { return start; });
    Log.SetTimeZone(QTimeZone(3600)); // a fixed UTC+01:00
    LogOrigin origin;
    origin.SerialNumber = "81000417";
    origin.FirmwareVersion = "1.5.3";
    // The carriage return in the id is written as '?' in the CSV comment line.
    origin.UnitId = "BAY\r3";
    origin.UnitsName = QStringLiteral("lb");
    Log.SetOrigin(origin);
    // Only the used channels, Motion and I/O 2, get CSV columns.
    Start(1, 0, {1, 0, 4});
    ReplyAt(0.0004, "1234,0,34");
    ReplyAt(1.5, "-5,0,0");
    // 3600.0126 s after a start at .500 gives .513 in local time once rounded to the millisecond.
    // The `time_s` column has three decimals, 3600.013.
    ReplyAt(3600.0126, "7,0,0");
    const QByteArray comment = "# Z810 weight log; serial 81000417; version 1.5.3; id BAY?3; units lb; start "
                               "2026-03-29T01:59:59.500+01:00\r\n";
    EXPECT_EQ(Log.ExportCsv(), comment + "time_s,local_time,weight,Motion,I/O 2\r\n"
                                         "0.000,2026-03-29T01:59:59.500+01:00,12.34,0,1\r\n"
                                         "1.500,2026-03-29T02:00:01.000+01:00,-0.05,1,0\r\n"
                                         "3600.013,2026-03-29T02:59:59.513+01:00,0.07,1,0\r\n");
    // The offset is that of each row's own moment: a log across the change to
    // summer time shows it.
    const QTimeZone berlin("Europe/Berlin");
    // The check runs only where the system knows this zone.
    if (berlin.isValid()) {
        Log.SetTimeZone(berlin);
        const QByteArrayList rows = Log.ExportCsv().split('\n');
        EXPECT_TRUE(rows[0].endsWith("start 2026-03-29T01:59:59.500+01:00\r")) << rows[0].constData();
        EXPECT_TRUE(rows[2].startsWith("0.000,2026-03-29T01:59:59.500+01:00,")) << rows[2].constData();
        EXPECT_TRUE(rows[3].startsWith("1.500,2026-03-29T03:00:01.000+02:00,")) << rows[3].constData();
    }
    // Before 1970 and with a negative offset.
    EXPECT_EQ(IsoLocalTime(-1, QTimeZone(-(3 * 3600 + 30 * 60))), "1969-12-31T20:29:59.999-03:30");

    // The .log holds neither the indicator nor the start: a loaded log says
    // so, and its rows have no local time.
    WeightLog loaded;
    // The `.log` file keeps two decimals, so the last time comes back as 3600.010.
    ASSERT_TRUE(loaded.LoadLog(Log.SaveLog()));
    EXPECT_EQ(loaded.ExportCsv(), "# Z810 weight log; serial unknown; version unknown; id unknown; units unknown; "
                                  "start unknown\r\n"
                                  "time_s,local_time,weight,Motion,I/O 2\r\n"
                                  "0.000,,12.34,0,1\r\n"
                                  "1.500,,-0.05,1,0\r\n"
                                  "3600.010,,0.07,1,0\r\n");
}

TEST(LogChart, ConfigFromSettings)
{
    struct Case
    {
        // The weight divisor is 10 to the power of the decimal point, times 10 more with high
        // resolution. `WeightMax` is the full scale divided by the plain power of ten: full scale
        // 1 in mode 0, full scale 2 otherwise. `TimeMax` is 100 times the interval in seconds,
        // floored at 0.1 s, and an interval of 0 uses the sync period. `ScrollStep` is half of
        // `TimeMax`.
        int DecimalPoint;
        bool HighRes;
        int WeighMode;
        int Interval;
        int Divisor;
        double WeightMax, TimeMax, ScrollStep;
    };
    const Case cases[] = {
        {2, false, 0, 0, 100, 40, 10, 5},      // Auto at 50 Hz: 0.02 s, below 0.1
        {2, true, 0, 1000, 1000, 40, 100, 50}, // high resolution: divisor only
        {0, false, 1, 10000, 1, 6000, 1000, 500},
        {1, false, 2, 100, 10, 600, 10, 5},
    };
    for (const Case &c : cases) {
        IndicatorSettings s;
        s.DecimalPoint = c.DecimalPoint;
        s.HighResolution = c.HighRes;
        s.WeighMode = c.WeighMode;
        s.FullScale1 = 4000;
        s.FullScale2 = 6000;
        s.SyncFrequency = 50;
        const ChartConfig cfg = ChartConfigFromSettings(s, c.Interval);
        EXPECT_EQ(cfg.WeightDivisor, c.Divisor);
        EXPECT_DOUBLE_EQ(cfg.WeightMax, c.WeightMax);
        EXPECT_DOUBLE_EQ(cfg.TimeMax, c.TimeMax);
        EXPECT_DOUBLE_EQ(cfg.ScrollStep, c.ScrollStep);
    }
    IndicatorSettings s;
    s.Units = 3;
    EXPECT_EQ(ChartConfigFromSettings(s, 0).WeightTitle, "Weight (lb)");
}

TEST(LogChart, NiceStep)
{
    // The step is the largest 1, 2 or 5 times a power of ten that isn't above a tenth of the span.
    // For example, 7.9 gives 0.79 and so 0.5. Spans of zero or below give 1.
    const std::pair<double, double> cases[] = {{100, 10}, {50, 5}, {20, 2}, {15, 1},  {1, 0.1},
                                               {7.9, 0.5}, {10, 1}, {10.5, 1}, {3, 0.2}, {0.03, 0.002},
                                               {0, 1},   {-5, 1}};
    for (const auto &[span, step] : cases)
        EXPECT_NEAR(NiceStep(span), step, step * 1e-9) << span;
}

TEST_F(WeightLogTest, TimedScheduleStartsOnlyInTimedMode)
{
    // ScheduleNextSample acts only while the mode is 2: the set-up before a
    // start leaves the earlier schedule, so the first reply is a sample.
    Start(2, 10000);
    ReplyAt(0, "1,0,0");
    ReplyAt(5, "1,0,0");
    EXPECT_EQ(Log.Store().RowCount(), 1);
    ReplyAt(10, "1,0,0");
    EXPECT_EQ(Log.Store().RowCount(), 2);
}

} // namespace
