// The window's log journals: a log of a window killed with SIGKILL comes
// back at the next start through the recovery question; Discard removes the
// journal, one without samples goes unasked, nothing else in the folder is
// touched; closing asks before an unsaved log goes, a signal keeps it.
#include "MainWindowRig.h"

#include "common/Screenshot.h"
#include "logging/LogJournal.h"
#include "logging/ui/LogStartDialog.h"
#include "WindowPart.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace {

// What the killed window's child learns from the test.
const char *const ChildFolderVariable = "Z810_TEST_JOURNAL_CHILD";
// The simulator's TCP port, passed to the child as a decimal string and read back with
// qEnvironmentVariableIntValue.
const char *const ChildPortVariable = "Z810_TEST_JOURNAL_SIM_PORT";

// Looks up the window's LogPage by its object name "logPage".
LogPage *Page(MainWindow &W) { return WindowPart<LogPage>(W, "logPage"); }

// Samples of a journal written out so far (the last intact block).
qint64 DurableSamples(const QString &Path)
{
    // Reads the journal's summary. It returns 0 when the file cannot be opened or summarised yet,
    // so a polling caller simply tries again instead of failing.
    JournalReader reader;
    qint64 count = 0;
    double duration = 0;
    if (!reader.Open(Path, nullptr) || !reader.Summary(count, duration))
        return 0;
    return count;
}

// The ASSERTs sit in a void helper, so a failure ends this helper, not the calling test; the test
// then goes on without the file.
void WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// A journal of Count samples 20 ms apart, from Start (local), left unfinished.
QString LeaveJournal(const QString &Folder, const QDateTime &Start, qint64 Count)
{
    // The header carries the start time in epoch milliseconds, the units name and the weight
    // divisor that a recovered log is expected to restore.
    JournalHeader h;
    h.Origin.StartMs = Start.toMSecsSinceEpoch();
    h.Origin.UnitsName = QStringLiteral("kg");
    h.WeightDivisor = 100;
    // The journal is opened in Folder and its path is taken from the journal itself. With Count 0
    // it holds no samples at all.
    LogJournal j;
    QString error;
    EXPECT_TRUE(j.Open(Folder, h, &error)) << error.toStdString();
    for (qint64 i = 0; i < Count; ++i)
        j.Append(double(i + 1) * 0.02, qint32(i % 1000), 0);
    // Waits until the appended samples are written, so that FindUnfinishedJournals and the window
    // see all Count of them.
    EXPECT_TRUE(j.WaitWritten());
    return j.Path();
}

// Run by the test below in a child process: a window that logs from the
// simulator into the journal folder until it is killed. Prints "DURABLE n"
// once at least 100 samples are written out.
TEST(JournalRecoveryChild, LogsUntilKilled)
{
    // Without the variable the test skips, so an ordinary run of the whole binary passes over it
    // and only the parent's child process runs it.
    const QString folder = qEnvironmentVariable(ChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by JournalRecovery.AKilledWindowsLogComesBackAtTheNextStart";
    ViewerHarness h;
    h.W().SetJournalFolder(folder);
    ASSERT_TRUE(h.ConnectTcp(quint16(qEnvironmentVariableIntValue(ChildPortVariable))));
    h.W().ClickPage(Page(h.W()));
    // When BtnStart brings up the start dialog, this picks entry 1 of the first channel and
    // confirms; Seen() then shows that the dialog really came.
    OnModal<LogStartDialog> choose([](LogStartDialog *d) {
        WindowPart<QComboBox>(*d, "channelCombo1")->setCurrentIndex(1); // Motion
        WindowPart<QPushButton>(*d, "okButton")->click();
    });
    WindowPart<QPushButton>(h.W(), "BtnStart")->click();
    ASSERT_TRUE(choose.Seen());
    const QString path = h.W().Session().Log().JournalPath();
    ASSERT_FALSE(path.isEmpty());
    qint64 durable = 0;
    // Polls for up to 30000 ms. The lambda stores each count, so durable holds the value that
    // passed the 100 mark.
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return (durable = DurableSamples(path)) >= 100; }, 30000));
    // The parent reads this line from the child's stdout; the flush makes it visible at once,
    // because stdout to a pipe is buffered.
    std::printf("DURABLE %lld\n", static_cast<long long>(durable));
    std::fflush(stdout);
    // The predicate never holds, so the window keeps logging for up to 60 s while the parent kills
    // it.
    ViewerHarness::WaitFor([] { return false; }, 60000);
}

// The window as the program makes it: its own message boxes, and the
// journal folder set before it shows.
struct ProgramWindow
{
    // Copies the picture and the two MB2 files from the build's bin folder into a private
    // temporary folder and writes an ini with NoFirstRun. The journal folder is set before the
    // caller calls show(), which is when the recovery question comes.
    explicit ProgramWindow(const QString &Folder)
    {
        for (const char *name : {"Z810Viewer.jpg", "Z810Viewerlcd.MB2", "Z810Viewerkey.MB2"})
            QFile::copy(QStringLiteral(Z810_BIN_DIR "/") + QLatin1String(name), Dir.filePath(QLatin1String(name)));
        const QString ini = Dir.filePath(QStringLiteral("Z810Viewer.ini"));
        WriteFile(ini, ViewerHarness::NoFirstRun);
        Store = std::make_unique<ConfigStore>(ini);
        Win = std::make_unique<MainWindow>(*Store, nullptr, Dir.filePath(QStringLiteral("Z810Viewer")));
        Win->SetJournalFolder(Folder);
    }
    // Win goes first because it was built on *Store, and both go before the temporary Dir is
    // removed.
    ~ProgramWindow()
    {
        Win.reset();
        Store.reset();
    }
    QTemporaryDir Dir;
    std::unique_ptr<ConfigStore> Store;
    std::unique_ptr<MainWindow> Win;
};

TEST(JournalRecovery, AKilledWindowsLogComesBackAtTheNextStart)
{
    // A simulator streaming at 50 Hz, which gives the child's log its samples.
    SimProcess sim({QStringLiteral("--stream-hz"), QStringLiteral("50")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));

    // Re-runs this same test binary, filtered to the child test. The environment gives it the
    // journal folder, the simulator port and the offscreen platform.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildFolderVariable), folder);
    env.insert(QLatin1String(ChildPortVariable), QString::number(sim.port()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=JournalRecoveryChild.LogsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    qint64 durable = -1;
    // Stdout arrives in pieces, so it is accumulated and searched again each time. For "DURABLE
    // 137\n" at offset 0, end is 11 and mid(8, 3) gives 137. The loop also stops if the child
    // exits early, leaving durable at -1.
    ASSERT_TRUE(RunUntil(
            [&] {
                output += child.readAllStandardOutput();
                const qsizetype at = output.indexOf("DURABLE ");
                const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
                if (end > at)
                    durable = output.mid(at + 8, end - at - 8).toLongLong();
                return durable >= 0 || child.state() == QProcess::NotRunning;
            },
            60000));
    // If the child died or never printed, its stdout and stderr are shown with the failure.
    ASSERT_GE(durable, 100) << output.constData() << child.readAllStandardError().constData();
    // The window dies where it stands, its log still running.
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL gives the child no chance to finish its journal; Qt reports that end as CrashExit.
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Exactly one journal is left. It may hold more than durable samples, because the child kept
    // logging after it printed.
    const QList<UnfinishedJournal> left = FindUnfinishedJournals(folder);
    ASSERT_EQ(left.size(), 1);
    EXPECT_GE(left[0].SampleCount, durable);

    // The next start asks, and Open brings the log onto the Log page.
    ProgramWindow next(folder);
    QString question;
    // Records the question, saves a screenshot of the box and clicks the button labelled Open.
    OnModal<QMessageBox> answer([&](QMessageBox *Box) {
        question = Box->text();
        SaveScreenshot(Box, QStringLiteral("journal_recovery_question"));
        for (QAbstractButton *b : Box->buttons())
            if (b->text() == QStringLiteral("Open"))
                b->click();
    });
    next.Win->show();
    MainWindow &w = *next.Win;
    // The log has been brought back once its store holds rows; a timeout prints the question that
    // was asked.
    ASSERT_TRUE(RunUntil([&] { return !w.Session().Log().Store().Empty(); }, 15000)) << question.toStdString();
    // The question starts with the journal's start time in local time to the minute.
    EXPECT_TRUE(question.startsWith(QStringLiteral("A log from %1 (")
                                            .arg(QDateTime::fromMSecsSinceEpoch(left[0].Header.Origin.StartMs)
                                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm")))))
            << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral(" samples) was not saved. Open it?"))) << question.toStdString();
    const WeightLog &log = w.Session().Log();
    EXPECT_EQ(w.PageShown(), Page(w));
    // The recovered log matches the journal: every row, the channel kind chosen in the child, the
    // origin, the last time and the journal label.
    EXPECT_EQ(log.Store().RowCount(), left[0].SampleCount);
    EXPECT_GE(log.Store().RowCount(), durable);
    EXPECT_EQ(log.Channel(1).Kind(), 1);
    EXPECT_EQ(log.Origin().StartMs, left[0].Header.Origin.StartMs);
    EXPECT_EQ(log.Store().LastTime(), left[0].Duration);
    EXPECT_EQ(WindowPart<QLabel>(w, "lblJournal")->text(), QStringLiteral("Journal: ") + left[0].Path);
    SaveScreenshot(&w, QStringLiteral("journal_recovered_log"));

    // Saved, the log leaves no journal; the saved file holds every sample.
    const QString saved = dir.filePath(QStringLiteral("recovered.log"));
    // Saving removes the journal and clears the journal label.
    ASSERT_TRUE(Page(w)->SaveLogFile(saved));
    EXPECT_FALSE(QFileInfo::exists(left[0].Path));
    EXPECT_TRUE(WindowPart<QLabel>(w, "lblJournal")->text().isEmpty());
    WeightLog reloaded;
    ASSERT_TRUE(reloaded.LoadLogFile(saved, nullptr));
    EXPECT_EQ(reloaded.Store().RowCount(), left[0].SampleCount);
    // Nothing is left in the journal folder, not even hidden files.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(JournalRecovery, DiscardRemovesTheJournalAndAnEmptyOneGoesUnasked)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    // A journal with no samples. It should be removed without a question.
    const QString empty = LeaveJournal(folder, QDateTime(QDate(2026, 12, 16), QTime(9, 30)), 0);
    // 5 h 12 min at 50 Hz.
    const QString full = LeaveJournal(folder, QDateTime(QDate(2026, 12, 17), QTime(14, 2, 5)), 936000);
    // A file that is not a journal; it must survive the scan untouched.
    WriteFile(folder + QStringLiteral("/notes.log"), "Drift test\r\n0,0,0,0,0,0,0,0,\r\n0.00,1.00\r\n");

    ViewerHarness h(ViewerHarness::NoFirstRun, false);
    h.W().SetJournalFolder(folder);
    h.Ui.Answers.enqueue(false); // Discard
    h.W().show();
    // The discarded journal's removal is the sign that the question was answered.
    ASSERT_TRUE(RunUntil([&] { return !QFileInfo::exists(full); }));
    QStringList questions;
    // Only one question is expected: the journal with no samples is passed over unasked.
    for (const auto &e : h.Ui.Events)
        if (e.first == ScriptedInteraction::Question)
            questions << e.second;
    // 936000 samples at 0.02 s give 18720 s, which is 5 h 12 min; the count is grouped with
    // spaces.
    EXPECT_EQ(questions, QStringList(QStringLiteral(
                                 "A log from 2026-12-17 14:02 (5 h 12 min, 936 000 samples) was not saved. Open it?")));
    EXPECT_FALSE(QFileInfo::exists(empty));
    // Both journals are gone and only notes.log is left.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("notes.log")));
    EXPECT_TRUE(h.W().Session().Log().Store().Empty());
    // No other text was shown to the user during the scan.
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST(JournalRecovery, QuestionNamesTheStartTheSpanAndTheSamples)
{
    // The start includes 59 s, yet the question shows 14:02, so seconds are dropped, not rounded.
    const qint64 start = QDateTime(QDate(2026, 12, 17), QTime(14, 2, 59)).toMSecsSinceEpoch();
    struct Case
    {
        double Duration;
        qint64 Samples;
        const char *Text;
    };
    // 18719.9 s shows as 5 h 11 min, so minutes are truncated too. A whole hour still shows "0
    // min", under an hour the hours are left out (119 s gives "1 min"), and under a minute seconds
    // are shown. One sample takes the singular.
    const Case cases[] = {
        {18720, 936000, "5 h 12 min, 936 000 samples"},
        {18719.9, 1234567, "5 h 11 min, 1 234 567 samples"},
        {3600, 100, "1 h 0 min, 100 samples"},
        {119, 1000, "1 min, 1 000 samples"},
        {0.5, 1, "0 s, 1 sample"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainWindow::RecoveryQuestion(start, c.Duration, c.Samples),
                  QStringLiteral("A log from 2026-12-17 14:02 (%1) was not saved. Open it?").arg(QLatin1String(c.Text)));
}

// A log with a journal, driven without a link.
void RunLog(MainWindow &W, int Samples)
{
    // Runs a log on channel 1 from replies "100,0,0", "101,0,0" and so on, then ends it. The ended
    // log is still unsaved and keeps its journal.
    WeightLog &log = W.Session().Log();
    log.Begin(1);
    for (int i = 0; i < Samples; ++i)
        log.LogReply(QByteArray::number(100 + i) + ",0,0");
    log.End();
}

TEST(JournalRecovery, ClosingAsksBeforeTheLogGoesAndASignalKeepsIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("journal"));
    QString path;
    {
        ViewerHarness h;
        h.W().SetJournalFolder(folder);
        RunLog(h.W(), 20);
        path = h.W().Session().Log().JournalPath();
        ASSERT_TRUE(QFileInfo::exists(path));
        // The first close is answered No, so it is refused and the journal stays. The second is
        // answered Yes, so the window closes and the journal is removed; the same question comes
        // both times.
        h.Ui.Answers.enqueue(false);
        EXPECT_FALSE(h.W().close());
        EXPECT_TRUE(QFileInfo::exists(path));
        h.Ui.Answers.enqueue(true);
        EXPECT_TRUE(h.W().close());
        EXPECT_FALSE(QFileInfo::exists(path));
        QStringList questions;
        for (const auto &e : h.Ui.Events)
            if (e.first == ScriptedInteraction::Question)
                questions << e.second;
        EXPECT_EQ(questions, QStringList({MainWindow::UnsavedLogQuestion, MainWindow::UnsavedLogQuestion}));
    }
    {
        ViewerHarness h;
        h.W().SetJournalFolder(folder);
        RunLog(h.W(), 20);
        path = h.W().Session().Log().JournalPath();
        // A SIGTERM ends the window without asking. The journal stays and is found as unfinished.
        h.W().Terminate(SIGTERM);
        h.Win.reset();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(FindUnfinishedJournals(folder).size(), 1);
    }
}

} // namespace
