// The change history in the window: a write from the window against the
// simulator leaves exactly its event, which Instrument > "History..." lists
// with its changes; the History window's filters, its limit, its exports to
// CSV and PDF, and a history it cannot read; the calibration certificate's
// window after a calibration from the window.
#include "MainWindowRig.h"

#include "history/HistoryCsv.h"
#include "history/HistoryStore.h"
#include "history/ui/CertificateDialog.h"
#include "history/ui/HistoryDialog.h"

#include "CaseName.h"
#include "PdfText.h"
#include "Screenshot.h"
#include "WindowPart.h"
#include "common/CaseName.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QDateEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>

namespace {

// The texts of a column of a table, top down.
QStringList Column(const QAbstractItemModel &Model, int Column)
{
    // Walks the rows in the model's own order, which is the order the table shows, and reads each
    // cell's display text. An empty model gives an empty list.
    QStringList texts;
    for (int r = 0; r < Model.rowCount(); ++r)
        texts << Model.index(r, Column).data().toString();
    return texts;
}

QByteArray FileBytes(const QString &Path)
{
    QFile f(Path);
    // A file that cannot be opened reads as empty bytes, so a comparison against the expected
    // content fails instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An event at noon of Day in the computer's time zone (so that the date
// filters, which take the computer's dates, hold it on Day wherever the test
// runs); its detail names it.
HistoryEvent EventOn(const QDate &Day, const char *Serial, HistoryOperation Operation, const char *Name)
{
    HistoryEvent e;
    // The UTC time and the offset both come from the same local noon, so the offset matches that
    // day's daylight-saving state. At UTC+1, for example, TimeUtc is 11:00 UTC and
    // UtcOffsetSeconds is 3600.
    const QDateTime local(Day, QTime(12, 0));
    e.TimeUtc = local.toUTC();
    e.UtcOffsetSeconds = local.offsetFromUtc();
    // Only the serial, the operation and the detail differ between events; the user, version, ID
    // and link are the same for all of them.
    e.UserName = QStringLiteral("tech");
    e.Serial = QString::fromLatin1(Serial);
    e.Version = QStringLiteral("1.5.3");
    e.IndicatorId = QStringLiteral("LINE 4");
    e.Link = QStringLiteral("/dev/ttyUSB0");
    e.Operation = Operation;
    // The detail carries the one-letter name that Listed() reads back from column 8.
    e.Detail = QString::fromLatin1(Name);
    return e;
}

// The History window on a store of its own in a temporary folder, holding
// four events of two indicators.
class HistoryWindow : public ::testing::Test
{
protected:
    // Records four events: D (zero, 810999, Feb 20), A (write, 810123, Mar 2), B (span, 810123,
    // Mar 15) and C (write, 810999, Apr 1). Listed newest first, that gives C, B, A, D.
    void SetUp() override
    {
        HistoryEvent write = EventOn(QDate(2026, 3, 2), "810123", HistoryOperation::SettingsWrite, "A");
        // Two changes, so the changes table gets two rows for A, in this order.
        write.Changes = {
                {QStringLiteral("Weighing / Decimal places"), QStringLiteral("1"), QStringLiteral("2")},
                {QStringLiteral("Comms / Baud rate"), QStringLiteral("9600"), QStringLiteral("19200")}};
        HistoryEvent span = EventOn(QDate(2026, 3, 15), "810123", HistoryOperation::Span, "B");
        // A stopped outcome shows as "Stopped part way", both in the outcome column and at the
        // head of the event text.
        span.Outcome = HistoryOutcome::Stopped;
        span.CalibrationValues = {{QStringLiteral("Test weight"), QStringLiteral("1000.0")},
                                  {QStringLiteral("Saved"), QStringLiteral("no")}};
        // The checksums show up as a single "Calibration checksum" row in the changes table, from
        // 4711 to 4712.
        span.ChecksumBefore = 4711;
        span.ChecksumAfter = 4712;
        // Record returns no error (std::nullopt) when all four events are stored in one call.
        ASSERT_EQ(
                Store.Record({EventOn(QDate(2026, 2, 20), "810999", HistoryOperation::Zero, "D"), write, span,
                              EventOn(QDate(2026, 4, 1), "810999", HistoryOperation::SettingsWrite, "C")}),
                std::nullopt);
    }

    // Exported files go under the temporary folder, so they disappear with it.
    QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    // Column 8 holds each event's detail, so this gives the one-letter names in the order they are
    // listed.
    QStringList Listed() const { return Column(*WindowPart<QTableView>(Dialog, "eventsTable")->model(), 8); }

    // The declaration order matters. Dir exists before Store takes a path in it, and Store and Ui
    // exist before Dialog, which is built on both. Destruction runs in the reverse order.
    QTemporaryDir Dir;
    HistoryStore Store {Dir.filePath(QStringLiteral("history.sqlite"))};
    ScriptedInteraction Ui;
    HistoryDialog Dialog {Store, Ui};
};

struct FilterCase
{
    // Used only to name the case in test output.
    const char *Name;
    // Typed into the editable serial combo. Surrounding blanks are trimmed, as the
    // SerialWithBlanks case shows.
    const char *Serial;
    // The operation's place in the combo (0: all).
    int Operation;
    // An invalid date leaves that date's check box off.
    QDate From;
    QDate To;
    // The expected names, newest first.
    QStringList Listed;
    // The expected FilterText(); the PDF title line also shows this text.
    const char *Text;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const FilterCase &Case, std::ostream *Out) { *Out << CaseName::Text(Case.Name); }

// Each FilterCase runs on a fresh fixture holding the four events.
class HistoryFilters : public HistoryWindow, public ::testing::WithParamInterface<FilterCase>
{
};

// The operation combo indices follow the expected texts: 1 is Write Settings, 3 is Zero
// calibration and 4 is Span calibration. UnknownSerial shows that a serial's prefix (81012 of
// 810123) matches nothing, so only whole serials match.
const FilterCase FilterCases[] = {
        {"All", "", 0, {}, {}, {"C", "B", "A", "D"}, "All events"},
        {"Serial", "810123", 0, {}, {}, {"B", "A"}, "Serial number 810123"},
        {"SerialWithBlanks", " 810999 ", 0, {}, {}, {"C", "D"}, "Serial number 810999"},
        {"UnknownSerial", "81012", 0, {}, {}, {}, "Serial number 81012"},
        {"Operation", "", 1, {}, {}, {"C", "A"}, "Write Settings"},
        {"SerialAndOperation", "810999", 3, {}, {}, {"D"}, "Serial number 810999, Zero calibration"},
        // From takes its whole day, and so does To.
        {"From", "", 0, QDate(2026, 3, 2), {}, {"C", "B", "A"}, "from 2026-03-02"},
        {"To", "", 0, {}, QDate(2026, 3, 2), {"A", "D"}, "to 2026-03-02"},
        {"Range", "", 0, QDate(2026, 3, 3), QDate(2026, 3, 31), {"B"}, "from 2026-03-03, to 2026-03-31"},
        {"Everything",
         "810123",
         4,
         QDate(2026, 3, 1),
         QDate(2026, 3, 31),
         {"B"},
         "Serial number 810123, Span calibration, from 2026-03-01, to 2026-03-31"},
};

} // namespace

TEST_P(HistoryFilters, ListTheMatchingEventsNewestFirst)
{
    const FilterCase &c = GetParam();
    // Without a filter, all four events are listed newest first. This checks the starting point
    // before any control changes.
    Dialog.Reload();
    ASSERT_EQ(Listed(), QStringList({"C", "B", "A", "D"}));
    WindowPart<QComboBox>(Dialog, "serialFilter")->setEditText(QString::fromLatin1(c.Serial));
    WindowPart<QComboBox>(Dialog, "operationFilter")->setCurrentIndex(c.Operation);
    // From sets its date before ticking its box, while To ticks its box first. The result must
    // therefore hold whichever control changes last.
    if (c.From.isValid()) {
        WindowPart<QDateEdit>(Dialog, "fromDate")->setDate(c.From);
        WindowPart<QCheckBox>(Dialog, "fromCheck")->setChecked(true);
    }
    if (c.To.isValid()) {
        WindowPart<QCheckBox>(Dialog, "toCheck")->setChecked(true);
        WindowPart<QDateEdit>(Dialog, "toDate")->setDate(c.To);
    }
    // The controls filter as they change.
    EXPECT_EQ(Listed(), c.Listed);
    EXPECT_EQ(Dialog.FilterText(), QString::fromLatin1(c.Text));
    // Export is enabled only while at least one event is listed.
    EXPECT_EQ(WindowPart<QPushButton>(Dialog, "exportCsvButton")->isEnabled(), !c.Listed.isEmpty());
    // The message label stays hidden because the history was read without error.
    EXPECT_FALSE(WindowPart<QLabel>(Dialog, "messageLabel")->isVisibleTo(&Dialog));
}

// CaseName gives each instance the name from its case.
INSTANTIATE_TEST_SUITE_P(Table, HistoryFilters, ::testing::ValuesIn(FilterCases), CaseName());

TEST_F(HistoryWindow, ShowsTheSelectedEventsChangesAndCalibrationValues)
{
    Dialog.Reload();
    auto *events = WindowPart<QTableView>(Dialog, "eventsTable");
    auto *changes = WindowPart<QTableWidget>(Dialog, "changesTable");
    auto *text = WindowPart<QPlainTextEdit>(Dialog, "eventText");
    const QAbstractItemModel &m = *events->model();
    // Column 0 shows the time as TimeText formats it for the newest event. Columns 1, 5, 6 and 7
    // hold the serial, operation, outcome and user.
    EXPECT_EQ(Column(m, 0).first(), HistoryDialog::TimeText(Dialog.Events().first()));
    EXPECT_EQ(Column(m, 1), QStringList({"810999", "810123", "810123", "810999"}));
    EXPECT_EQ(Column(m, 5),
              QStringList({"Write Settings", "Span calibration", "Write Settings", "Zero calibration"}));
    EXPECT_EQ(Column(m, 6), QStringList({"Completed", "Stopped part way", "Completed", "Completed"}));
    EXPECT_EQ(m.index(0, 7).data().toString(), "tech");

    // Row 2 is A, the settings write with two changes. The dialog is shown and events are
    // processed so that the screenshot is drawn.
    events->selectRow(2);
    Dialog.show();
    QApplication::processEvents();
    SaveScreenshot(&Dialog, QStringLiteral("history-window"));
    ASSERT_EQ(changes->rowCount(), 2);
    EXPECT_EQ(changes->item(0, 0)->text(), "Weighing / Decimal places");
    EXPECT_EQ(changes->item(0, 1)->text(), "1");
    EXPECT_EQ(changes->item(0, 2)->text(), "2");
    EXPECT_EQ(changes->item(1, 2)->text(), "19200");

    // Row 1 is B, the span. Its only change row comes from the checksums, and its calibration
    // values appear as "name: value" lines in the event text.
    events->selectRow(1);
    ASSERT_EQ(changes->rowCount(), 1);
    EXPECT_EQ(changes->item(0, 0)->text(), "Calibration checksum");
    EXPECT_EQ(changes->item(0, 1)->text(), "4711");
    EXPECT_EQ(changes->item(0, 2)->text(), "4712");
    EXPECT_TRUE(text->toPlainText().contains("Test weight: 1000.0\nSaved: no"))
            << text->toPlainText().toStdString();
    EXPECT_TRUE(text->toPlainText().startsWith("Span calibration: Stopped part way"));

    // A new filter keeps the event selected where it is still listed.
    WindowPart<QComboBox>(Dialog, "serialFilter")->setEditText("810123");
    // The 810123 filter lists B, A, so B moves from row 1 to row 0 and stays selected.
    EXPECT_EQ(events->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(changes->item(0, 0)->text(), "Calibration checksum");
}

TEST_F(HistoryWindow, ListsTheNewestThousandUntilAllAreAsked)
{
    // Events dated from May 1 2026 onward, across 200 days, are all newer than the fixture's four.
    // D, dated Feb 20, is therefore the first to fall past the limit.
    const auto add = [this](int Count) {
        QList<HistoryEvent> many;
        for (int i = 0; i < Count; ++i)
            many << EventOn(QDate(2026, 5, 1).addDays(i % 200), "820000", HistoryOperation::Zero, "many");
        ASSERT_EQ(Store.Record(many), std::nullopt);
    };
    auto *all = WindowPart<QPushButton>(Dialog, "showAllButton");
    auto *count = WindowPart<QLabel>(Dialog, "countLabel");
    // Exactly the limit: all are listed, and nothing more is offered.
    add(HistoryDialog::DefaultLimit - 4);
    Dialog.Reload();
    EXPECT_EQ(Dialog.Events().size(), HistoryDialog::DefaultLimit);
    EXPECT_FALSE(all->isVisibleTo(&Dialog));
    EXPECT_EQ(count->text(), "1000 events.");

    // One more makes 1001. The newest 1000 leave out D, the oldest.
    add(1);
    Dialog.Reload();
    EXPECT_EQ(Dialog.Events().size(), HistoryDialog::DefaultLimit);
    EXPECT_FALSE(Listed().contains("D"));
    EXPECT_TRUE(all->isVisibleTo(&Dialog));
    EXPECT_EQ(count->text(), "The newest 1000 events are listed.");
    // Show All lists all 1001 events, with D last, and hides itself again.
    all->click();
    EXPECT_EQ(Dialog.Events().size(), HistoryDialog::DefaultLimit + 1);
    EXPECT_EQ(Listed().last(), "D");
    EXPECT_FALSE(all->isVisibleTo(&Dialog));
    EXPECT_EQ(count->text(), "1001 events.");
}

TEST_F(HistoryWindow, ExportsTheEventsListedToCsvAndPdf)
{
    Dialog.Reload();
    WindowPart<QComboBox>(Dialog, "serialFilter")->setEditText("810123");
    ASSERT_EQ(Listed(), QStringList({"B", "A"}));

    // The queued path stands in for the save dialog's answer.
    Ui.Files.enqueue(Path("shown.csv"));
    WindowPart<QPushButton>(Dialog, "exportCsvButton")->click();
    const QByteArray csv = FileBytes(Path("shown.csv"));
    // The file is exactly HistoryCsv of the listed events, so only the filtered events are
    // exported.
    EXPECT_EQ(csv, HistoryCsv(Dialog.Events()));
    // The header, the span's line and one line per change of the write.
    EXPECT_EQ(csv.count("\r\n"), 4);
    EXPECT_FALSE(csv.contains("810999"));

    Ui.Files.enqueue(Path("shown.pdf"));
    WindowPart<QPushButton>(Dialog, "exportPdfButton")->click();
    // No message is shown when the PDF export succeeds.
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join(" | ").toStdString();
    // When a screenshot folder is set, the PDF is kept there too.
    if (const QString shots = qEnvironmentVariable("Z810_SCREENSHOT_DIR"); !shots.isEmpty())
        QFile::copy(Path("shown.pdf"), shots + QStringLiteral("/history-export.pdf"));
    // Pages returns a negative value when the PDF cannot be read; the test then skips instead of
    // failing.
    if (pdf_text::Pages(Path("shown.pdf")) < 0)
        GTEST_SKIP() << "pdfinfo cannot read the PDF (poppler-utils missing?)";
    // Every page: the title block with the filter, the events, "Page N of M".
    QList<QRegularExpression> title =
            pdf_text::TitleBlock("Z810 Change History", "Indicator SN 810123 Version - ID -");
    // The filter line joins FilterText with the event count, here "2 events".
    title << QRegularExpression(QRegularExpression::escape("Serial number 810123; 2 events"));
    const QList<QStringList> pages = pdf_text::PageLines(Path("shown.pdf"));
    const QStringList problems = pdf_text::FrameProblems(pages, title);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // The expected body is EventLines of each listed event in list order, as Latin-1. It is
    // compared with the page bodies once the title lines are removed.
    QByteArrayList expected;
    for (const HistoryEvent &e : Dialog.Events())
        for (const QString &line : HistoryDialog::EventLines(e))
            expected << line.toLatin1();
    const QStringList differences = pdf_text::Differences(expected, pdf_text::PageBodies(pages, title));
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
}

TEST_F(HistoryWindow, AFileThatCannotBeWrittenIsAnErrorAndNothingIsLeft)
{
    Dialog.Reload();
    // Both exports are tried with the same unwritable path.
    for (const char *button : {"exportCsvButton", "exportPdfButton"}) {
        SCOPED_TRACE(button);
        // Clearing per button makes the count of one message belong to that button alone.
        Ui.Clear();
        // A path in a folder that does not exist cannot be written. The error must name the path,
        // and no file may be left behind.
        const QString path = Path("missing/folder/history.out");
        Ui.Files.enqueue(path);
        WindowPart<QPushButton>(Dialog, button)->click();
        ASSERT_EQ(Ui.Texts().size(), 1);
        EXPECT_TRUE(Ui.Texts().first().contains(path)) << Ui.Texts().first().toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(HistoryWindow, AHistoryThatCannotBeReadSaysSo)
{
    // Closes the store so that a second connection can change the database file.
    Store.Close();
    {
        // A named connection keeps clear of any default connection. The inner scope destroys db
        // before removeDatabase, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(Store.Path());
        ASSERT_TRUE(db.open());
        // Sets the stored schema version to 99, which the store then fails to read, as the message
        // check shows.
        EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE schema_version SET version = 99")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    Dialog.Reload();
    auto *message = WindowPart<QLabel>(Dialog, "messageLabel");
    EXPECT_TRUE(message->isVisibleTo(&Dialog));
    EXPECT_TRUE(message->text().startsWith("The change history could not be read: "))
            << message->text().toStdString();
    // A failed read lists nothing and disables the export.
    EXPECT_TRUE(Dialog.Events().isEmpty());
    EXPECT_FALSE(WindowPart<QPushButton>(Dialog, "exportPdfButton")->isEnabled());
}

TEST(HistoryWindowEmpty, ANewHistoryIsEmptyAndNotMade)
{
    QTemporaryDir dir;
    // A path in a data folder that does not exist yet.
    HistoryStore store(dir.filePath(QStringLiteral("data/history.sqlite")));
    ScriptedInteraction ui;
    HistoryDialog dialog(store, ui);
    dialog.Reload();
    EXPECT_TRUE(dialog.Events().isEmpty());
    EXPECT_EQ(WindowPart<QLabel>(dialog, "countLabel")->text(), "0 events.");
    EXPECT_FALSE(WindowPart<QLabel>(dialog, "messageLabel")->isVisibleTo(&dialog));
    // Reloading an absent history creates neither the folder nor the file.
    EXPECT_FALSE(QFile::exists(store.Path()));
}

// A write from the window against the simulator: exactly one event, with the
// indicator, the link and the change, and the History window lists it; a
// zero calibration then adds its own.
TEST(HistoryWindowSim, AWriteAndACalibrationLeaveOneEventEachThatTheHistoryWindowLists)
{
    // The window tests share a data folder per process: start from none.
    const QString path = HistoryStore::DefaultPath();
    // Makes sure the default path lies under XDG_DATA_HOME before any files there are deleted.
    ASSERT_TRUE(path.startsWith(qEnvironmentVariable("XDG_DATA_HOME"))) << path.toStdString();
    // Also removes SQLite's -wal and -shm side files, so no earlier event survives.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--cal-steps"), QStringLiteral("1")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    w.ClickPage(WindowPart<SettingsPage>(w, "settingsPage"));
    const int dp = w.Session().Settings().DecimalPoint;
    // Picks index 2 when DecimalPoint is 1, and index 1 otherwise. The write therefore carries a
    // changed "BUILD / DP" value whose before and after differ.
    WindowPart<SettingsPage>(w, "settingsPage")->CBxDP->setCurrentIndex(dp == 1 ? 2 : 1);
    w.FrmTraffic()->SetTimerInterval(2);
    WindowPart<QToolButton>(w, "writeButton")->click();
    ASSERT_TRUE(SimGot(sim, "TDD1"));
    // Waits until the session reports the settings as sent, so that the event is recorded before
    // it is read.
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return w.Session().SettingsSent(); }));
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join(" | ").toStdString();

    QString error;
    // An empty filter reads all events; any read error goes into error.
    const QList<HistoryEvent> events = w.History().Events({}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(events.size(), 1);
    const HistoryEvent &e = events.first();
    EXPECT_EQ(e.Operation, HistoryOperation::SettingsWrite);
    EXPECT_EQ(e.Outcome, HistoryOutcome::Completed);
    EXPECT_EQ(e.Serial, "81000417");
    EXPECT_EQ(e.Version, "1.5.3");
    // Over TCP, the link is recorded as host:port.
    EXPECT_EQ(e.Link, QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    ASSERT_FALSE(e.Changes.isEmpty());
    const auto decimals = std::find_if(e.Changes.begin(), e.Changes.end(), [](const HistoryChange &c) {
        return c.Label == QLatin1String("BUILD / DP");
    });
    // On failure, prints the first label so the labels actually used can be seen.
    ASSERT_NE(decimals, e.Changes.end()) << e.Changes.first().Label.toStdString();
    EXPECT_NE(decimals->Before, decimals->After);

    // The menu action opens the History window as a non-modal child of the main window, found by
    // its object name.
    WindowPart<QAction>(w, "historyAction")->trigger();
    auto *dialog = WindowPart<HistoryDialog>(w, "historyDialog");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    const QAbstractItemModel &m = *WindowPart<QTableView>(*dialog, "eventsTable")->model();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0, 1).data().toString(), "81000417");
    EXPECT_EQ(m.index(0, 5).data().toString(), "Write Settings");
    auto *changes = WindowPart<QTableWidget>(*dialog, "changesTable");
    // The changes table lists the event's changes in their stored order.
    ASSERT_EQ(changes->rowCount(), e.Changes.size());
    for (int r = 0; r < changes->rowCount(); ++r) {
        EXPECT_EQ(changes->item(r, 0)->text(), e.Changes[r].Label);
        EXPECT_EQ(changes->item(r, 1)->text(), e.Changes[r].Before);
        EXPECT_EQ(changes->item(r, 2)->text(), e.Changes[r].After);
    }
    // The menu item again shows the same window, not a second one.
    WindowPart<QAction>(w, "historyAction")->trigger();
    EXPECT_EQ(w.findChildren<HistoryDialog *>().size(), 1);

    // A zero calibration from the Calibration page is the next event, and
    // the open History window lists it at once.
    auto *page = WindowPart<CalibrationPage>(w, "calibrationPage");
    w.ClickPage(page);
    // The two queued answers are used in order by the calibration's two questions.
    h.Ui.Answers.enqueue(true); // the scale is empty
    h.Ui.Answers.enqueue(true); // save
    QTest::mouseClick(page->BtnZero, Qt::LeftButton);
    EXPECT_TRUE(SimGot(sim, "LDN"));
    // The newest event comes first, so after.first() is the zero calibration.
    const QList<HistoryEvent> after = w.History().Events({});
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.first().Operation, HistoryOperation::Zero);
    EXPECT_EQ(after.first().Outcome, HistoryOutcome::Completed) << after.first().Detail.toStdString();
    EXPECT_TRUE(after.first().CalibrationValues.contains(HistoryValue {"Saved", "yes"}));
    // The open window's model already has two rows without a Reload, so it picks up new events as
    // they are recorded.
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.index(0, 5).data().toString(), "Zero calibration");
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join(" | ").toStdString();
    QApplication::processEvents();
    SaveScreenshot(dialog, QStringLiteral("history-window-sim"));
}

// Calibration > "Certificate..." after a span from the Calibration page: the
// certificate lists the span with its readings, the technician typed is
// remembered and rewrites the text, "Copy Text" copies it and "Save PDF..."
// writes it.
TEST(HistoryWindowSim, CertificateAfterASpanShowsItsReadingsAndIsCopiedAndSaved)
{
    // Starts from an empty history, so the span is the only event.
    const QString path = HistoryStore::DefaultPath();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    SimProcess sim({QStringLiteral("--steady"), QStringLiteral("--cal-steps"), QStringLiteral("1")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    ASSERT_TRUE(h.ReadSettings());
    auto *page = WindowPart<CalibrationPage>(w, "calibrationPage");
    w.ClickPage(page);
    page->EdtCalWeight->setText(QStringLiteral("100.00"));
    h.Ui.Answers.enqueue(true); // the weight is on
    h.Ui.Answers.enqueue(true); // save
    QTest::mouseClick(page->BTnSpan, Qt::LeftButton);
    ASSERT_TRUE(SimGot(sim, "TDD1"));
    // Waits until the span's event is in the history, because the certificate is built from it.
    ASSERT_TRUE(ViewerHarness::WaitFor([&] { return w.History().Events({}).size() == 1; }));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    // The path that "Save PDF..." will get from the queued file answer.
    h.Ui.Files.enqueue(pdf);
    QString shown, copied;
    // OnModal runs this block while the certificate dialog is open modally. The text is read after
    // the technician has been typed, so it shows the rewritten text.
    OnModal<CertificateDialog> act([&](CertificateDialog *d) {
        auto *text = WindowPart<QPlainTextEdit>(*d, "certificateText");
        QTest::keyClicks(WindowPart<QLineEdit>(*d, "technicianEdit"), QStringLiteral("A. Tester"));
        shown = text->toPlainText();
        WindowPart<QPushButton>(*d, "copyTextButton")->click();
        // Copy Text puts exactly the shown text on the clipboard.
        copied = QGuiApplication::clipboard()->text();
        WindowPart<QPushButton>(*d, "savePdfButton")->click();
        SaveScreenshot(d, QStringLiteral("certificate-window"));
        WindowPart<QPushButton>(*d, "closeButton")->click();
    });
    WindowPart<QAction>(w, "certificateAction")->trigger();
    ASSERT_TRUE(act.Seen());
    EXPECT_TRUE(shown.contains(QStringLiteral("\nTechnician:  A. Tester\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Span calibration: completed, by "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("    Test weight: 100.00 kg\n"
                                              "    Span (mV/V): ")))
            << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("    As found: 125.40 kg   As left: 100.00 kg\n")))
            << shown.toStdString();
    EXPECT_EQ(copied, shown);
    // The technician typed is stored, so it is remembered for the next certificate.
    EXPECT_EQ(h.Store->GetCertificateTechnician(), QStringLiteral("A. Tester"));
    const QList<QStringList> pages = pdf_text::PageLines(pdf);
    // The PDF has one page, which carries the found and left readings.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("As found: 125.40 kg As left: 100.00 kg")))
            << pages[0].join('\n').toStdString();
    // The only message is the confirmation that names the written PDF.
    EXPECT_EQ(h.Ui.Texts(), QStringList {QStringLiteral("Calibration certificate written to %1").arg(pdf)});
}
