// Several indicators at once from the device finder window: "Back Up
// Selected..." and "Compare Selected with File..." against a simulated plant
// (z810sim --count 3, member 1 silent), the progress and result dialog, its
// Cancel, Copy and "Save CSV...".
#include "MainWindowRig.h"

#include "WindowPart.h"
#include "common/Screenshot.h"
#include "finder/ui/FinderWindow.h"
#include "fleet/ui/FleetDialog.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// Members must equal the --count given to the simulator, and Silent its --silent-index, so every
// test expects member 1's row to fail while members 0 and 2 answer.
constexpr int Members = 3;
constexpr int Silent = 1;

// Member N's serial is 81000417 + N (member 2 gives 81000419); the checks on backup folder names
// and the Serial Number column expect the simulator to report these values.
QByteArray SerialOf(int Member) { return QByteArray::number(81000417 + Member); }

// The dialog's table: the header and each row's texts.
QStringList HeaderTexts(QTableWidget *Table)
{
    QStringList texts;
    for (int c = 0; c < Table->columnCount(); ++c)
        texts << Table->horizontalHeaderItem(c)->text();
    return texts;
}

QStringList RowTexts(QTableWidget *Table, int Row)
{
    QStringList texts;
    for (int c = 0; c < Table->columnCount(); ++c)
        texts << (Table->item(Row, c) ? Table->item(Row, c)->text() : QString());
    return texts;
}

QTableWidget *TableOf(FleetDialog *D) { return D->findChild<QTableWidget *>(QStringLiteral("fleetTable")); }

class FinderFleetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim = std::make_unique<SimProcess>(QStringList {"--count", QString::number(Members), "--silent-index",
                                                        QString::number(Silent), "--discovery",
                                                        "127.0.0.1:0"});
        ASSERT_TRUE(Sim->ok()) << Sim->error().toStdString();
        ASSERT_TRUE(Dir.isValid());
        Window = std::make_unique<FinderWindow>(Ui);
        // Each call records the title it was asked with and hands out the queued folders in order;
        // an empty queue gives nullopt, which the window treats as no folder chosen, so nothing
        // runs.
        Window->SetFolderChooser([this](const QString &Title) -> std::optional<QString> {
            FolderTitles << Title;
            if (Folders.isEmpty())
                return std::nullopt;
            return Folders.dequeue();
        });
        Window->SetInterfaces({});
        // The finder's requests go to the simulator's discovery port, and the edited combo text
        // names the interface to search from.
        Window->Finder().SetRemotePort(Sim->discoveryPort());
        WindowPart<QComboBox>(*Window, "interfaceCombo")
                ->setEditText(QStringLiteral("127.0.0.1 / 127.0.0.1"));
        Window->show();
        WindowPart<QPushButton>(*Window, "findButton")->click();
        // All three members must be listed, the silent one included: it is found, and it only
        // fails later at the identification step. The wait allows up to 10 s.
        ASSERT_TRUE(RunUntil(
                [&] { return WindowPart<QTableWidget>(*Window, "deviceTable")->rowCount() == Members; },
                10000));
        // Tests that leave the selection alone act on all three indicators.
        WindowPart<QTableWidget>(*Window, "deviceTable")->selectAll();
    }

    // This label matches column 0 of the dialog's table, which Run uses as the key; ports() is
    // indexed by member.
    QString Host(int Member) const { return QStringLiteral("127.0.0.1:%1").arg(Sim->ports().at(Member)); }
    QString Path(const QString &Name) const { return QDir(Dir.path()).filePath(Name); }

    // Presses Button and, in the dialog it opens, calls Act, then waits for
    // the run's end, keeps the dialog's table by host (the header under ""),
    // calls Done and closes the dialog.
    void Run(QPushButton *Button, const std::function<void(FleetDialog *)> &Act,
             const std::function<void(FleetDialog *)> &Done = nullptr)
    {
        // Cleared so that a second Run in the same test, as in the comparison test, never sees
        // rows from the first.
        Table.clear();
        Summary.clear();
        // The handler is registered before the click because the click is what opens the dialog.
        // Act runs first, for example to cancel a run, and the table is read only after the run
        // has ended.
        OnModal<FleetDialog> run([&](FleetDialog *d) {
            if (Act)
                Act(d);
            // Allows up to 60 s; if the run is still going, the expectation fails and the table is
            // read mid-run.
            EXPECT_TRUE(RunUntil([&] { return !d->Running(); }, 60000));
            QTableWidget *table = TableOf(d);
            Table.insert(QString(), HeaderTexts(table));
            for (int row = 0; row < table->rowCount(); ++row)
                Table.insert(table->item(row, 0)->text(), RowTexts(table, row));
            Summary = d->findChild<QLabel *>(QStringLiteral("summary"))->text();
            if (Done)
                Done(d);
            // Closing the dialog ends its modal run and lets Button->click() return.
            d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        });
        Button->click();
        // This is false when no FleetDialog opened, for example when the folder chooser returned
        // nullopt.
        EXPECT_TRUE(run.Seen());
    }

    // Whether each of Member's commands was answered before its link closed.
    bool LastCommandAnswered(int Member) const
    {
        // Field 2 of a simulator log line names the link and field 3 its direction. "<" carries a
        // command to the member (as in "m0.tcp1 < CWT?") and ">" its reply.
        const QByteArray session = "m" + QByteArray::number(Member) + ".tcp1";
        QByteArray last;
        for (const QByteArray &line : Sim->logLines()) {
            const QByteArrayList f = line.split(' ');
            if (f.size() > 3 && f[2] == session && (f[3] == "<" || f[3] == ">"))
                last = f[3];
        }
        // The result is true only if the last line for that link was a reply. A member with no
        // such lines gives false.
        return last == ">";
    }

    // Ui records every message text shown and hands out file names from its Files queue, one per
    // file prompt.
    ScriptedInteraction Ui;
    // The folders the backups are asked for, and the titles asked with.
    QQueue<QString> Folders;
    QStringList FolderTitles;
    std::unique_ptr<SimProcess> Sim;
    std::unique_ptr<FinderWindow> Window;
    QTemporaryDir Dir;
    // Each row's texts, keyed by host label; the header is stored under the empty key.
    QHash<QString, QStringList> Table;
    QString Summary;
};

TEST_F(FinderFleetTest, BackUpSelectedWritesEachAnsweringMemberWholeAndNamesTheSilentOne)
{
    // Connect takes exactly one row, so it is off with three rows selected, while a backup takes
    // any number of rows.
    EXPECT_FALSE(WindowPart<QPushButton>(*Window, "connectButton")->isEnabled());
    ASSERT_TRUE(WindowPart<QPushButton>(*Window, "backUpSelectedButton")->isEnabled());
    const QString backups = Path("backups");
    QDir().mkpath(backups);
    // A single queued folder: the FolderTitles check below confirms the folder is asked for only
    // once.
    Folders.enqueue(backups);
    QString copied;
    Run(WindowPart<QPushButton>(*Window, "backUpSelectedButton"), nullptr, [&](FleetDialog *d) {
        SaveScreenshot(d, QStringLiteral("fleet-backup"));
        // Copy, then "Save CSV..." twice: once into a folder that is not
        // there (a clear message, no file), once for real.
        QApplication::clipboard()->clear();
        d->findChild<QPushButton *>(QStringLiteral("copyButton"))->click();
        copied = QApplication::clipboard()->text();
        // The two Save CSV clicks consume these names in order: first a path whose folder does not
        // exist, then a real one.
        Ui.Files.enqueue(Path("missing/results.csv"));
        Ui.Files.enqueue(Path("results.csv"));
        for (int i = 0; i < 2; ++i)
            d->findChild<QPushButton *>(QStringLiteral("saveCsvButton"))->click();
    });
    EXPECT_EQ(FolderTitles, QStringList({"Back Up Selected: Folder for the Backups"}));

    EXPECT_EQ(Table.value(QString()), QStringList({"Host", "Serial Number", "Version", "ID", "Result"}));
    for (int i = 0; i < Members; ++i) {
        SCOPED_TRACE(i);
        const QStringList row = Table.value(Host(i));
        ASSERT_EQ(row.size(), 5);
        // For the silent member only the Result column is checked; its other columns are not
        // compared.
        if (i == Silent) {
            EXPECT_TRUE(row[4].startsWith("failed: no answer to the identification (IDN?)"))
                    << row[4].toStdString();
            continue;
        }
        // mid(1, 1) isolates the Serial Number column.
        EXPECT_EQ(row.mid(1, 1), QStringList({QString::fromLatin1(SerialOf(i))}));
        EXPECT_EQ(row[4], "ok");
    }
    EXPECT_EQ(Summary, "fleet backup: 3 indicator(s), 2 succeeded, 1 failed");

    // The layout of "z810ctl fleet backup --dir": SERIAL/settings-DATE.ris
    // and SERIAL/calibration-DATE.cal, each complete, and nothing else.
    const QString date = QDate::currentDate().toString("yyyy-MM-dd");
    // Only the two answering members get a folder. Hidden also catches leftover temporary files,
    // so the list proves nothing else was written.
    EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              QStringList({SerialOf(0), SerialOf(2)}));
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const QDir folder(QDir(backups).filePath(QString::fromLatin1(SerialOf(i))));
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"calibration-" + date + ".cal", "settings-" + date + ".ris"}));
        QFile settings(folder.filePath("settings-" + date + ".ris"));
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        // A settings file counts as complete when it has 68 CRLF line ends.
        EXPECT_EQ(settings.readAll().count("\r\n"), 68);
        QFile calibration(folder.filePath("calibration-" + date + ".cal"));
        ASSERT_TRUE(calibration.open(QIODevice::ReadOnly));
        const QByteArray cal = calibration.readAll();
        // Keys BCA0 to BCA4 must each begin a line, hence the leading newline in each search
        // string.
        for (int n = 0; n < 5; ++n)
            EXPECT_TRUE(cal.contains("\nBCA" + QByteArray::number(n) + '=')) << n;
    }

    // The table as copied and as saved: the header, then a row per indicator.
    const QStringList lines = copied.split('\n', Qt::SkipEmptyParts);
    // One header line plus one line per member, the failed silent member included.
    ASSERT_EQ(lines.size(), Members + 1) << copied.toStdString();
    EXPECT_EQ(lines[0], "Host\tSerial Number\tVersion\tID\tResult");
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 5) << line.toStdString();
        // Each copied line, split on tabs, must equal the dialog's row for its host, so the copy
        // is exactly the table.
        EXPECT_EQ(Table.value(fields[0]), fields);
    }
    // Exactly one message is expected, for the save into the missing folder, and it must name that
    // path; the successful second save shows none.
    EXPECT_EQ(Ui.Texts().size(), 1) << Ui.Texts().join('|').toStdString();
    EXPECT_TRUE(Ui.Texts().value(0).contains(Path("missing/results.csv")))
            << Ui.Texts().join('|').toStdString();
    // The failed save must not create the missing folder.
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    QFile csv(Path("results.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArrayList csvLines = csv.readAll().split('\n');
    // The three rows plus the header give four lines, and the final line end leaves an empty fifth
    // piece after the split.
    ASSERT_EQ(csvLines.size(), Members + 2); // the last line end ends the file
    // Lines end in CRLF, so splitting on '\n' leaves the '\r' on each piece.
    EXPECT_EQ(csvLines[0], "Host,Serial Number,Version,ID,Result\r");
}

TEST_F(FinderFleetTest, CancelStopsEveryLinkBetweenCommandsAndLeavesNoFile)
{
    const QString backups = Path("backups");
    QDir().mkpath(backups);
    Folders.enqueue(backups);
    QStringList seen;
    Run(WindowPart<QPushButton>(*Window, "backUpSelectedButton"), [&](FleetDialog *d) {
        // Each row says what its link does; once member 0 is in the middle of
        // its settings read, Cancel.
        QTableWidget *table = TableOf(d);
        // Each poll records the Result text of the row that is reading settings. Cancel is pressed
        // only once member 0's log shows CWT? received, so the cancel lands while its links are
        // busy.
        EXPECT_TRUE(RunUntil(
                [&] {
                    for (int row = 0; row < table->rowCount(); ++row)
                        if (table->item(row, 4)->text().startsWith(
                                    "running: Read Settings from Instrument: ")) {
                            seen << RowTexts(table, row)[4];
                            return Sim->logLines().join('\n').contains("m0.tcp1 < CWT?");
                        }
                    return false;
                },
                30000));
        SaveScreenshot(d, QStringLiteral("fleet-running"));
        d->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        // Cancel does not end the run at once: the dialog keeps Running() until the links finish
        // their current commands, and Run then waits for that.
        EXPECT_TRUE(d->Running());
    });
    EXPECT_FALSE(seen.isEmpty());
    // The silent member may have given up its identification already.
    const QString silent = Table.value(Host(Silent)).value(4);
    EXPECT_TRUE(silent == "interrupted" || silent.startsWith("failed: no answer to the identification"))
            << silent.toStdString();
    EXPECT_EQ(Table.value(Host(0)).value(4), "interrupted");
    EXPECT_EQ(Table.value(Host(2)).value(4), "interrupted");
    // Only the succeeded count is fixed; the rest of the summary depends on how far the silent
    // member got.
    EXPECT_TRUE(Summary.startsWith("fleet backup: 3 indicator(s), 0 succeeded, ")) << Summary.toStdString();
    // No file was begun, and the answering members' last commands were answered.
    EXPECT_TRUE(QDir(backups).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // A cancel between commands means members 0 and 2 answered everything they were sent.
    EXPECT_TRUE(LastCommandAnswered(0));
    EXPECT_TRUE(LastCommandAnswered(2));
}

TEST_F(FinderFleetTest, CompareSelectedCountsTheDifferencesOfEachMember)
{
    // Member 0's own settings as the reference: its backup.
    const QString backups = Path("backups");
    QDir().mkpath(backups);
    // The device list need not follow member order, so member 0's row is found by its serial
    // number.
    WindowPart<QTableWidget>(*Window, "deviceTable")->clearSelection();
    for (int row = 0; row < Members; ++row)
        if (Window->Finder().Devices().at(row).SerialNumber == QLatin1String(SerialOf(0)))
            WindowPart<QTableWidget>(*Window, "deviceTable")->selectRow(row);
    // With exactly one row selected, Connect is enabled.
    EXPECT_TRUE(WindowPart<QPushButton>(*Window, "connectButton")->isEnabled());
    Folders.enqueue(backups);
    // This backup of member 0 alone provides the reference settings file.
    Run(WindowPart<QPushButton>(*Window, "backUpSelectedButton"), nullptr);
    const QString reference = QDir(backups).filePath(QString::fromLatin1(SerialOf(0)) + "/settings-" +
                                                     QDate::currentDate().toString("yyyy-MM-dd") + ".ris");
    ASSERT_TRUE(QFileInfo::exists(reference));

    WindowPart<QTableWidget>(*Window, "deviceTable")->selectAll();
    // Compare asks for its file through Ui.Files, not through the folder chooser.
    Ui.Files.enqueue(reference);
    Run(WindowPart<QPushButton>(*Window, "compareSelectedButton"), nullptr,
        [&](FleetDialog *d) { SaveScreenshot(d, QStringLiteral("fleet-compare")); });
    // The last prompt shown must be the file prompt with this title.
    EXPECT_EQ(Ui.Events.last(),
              qMakePair(ScriptedInteraction::File,
                        QStringLiteral("Compare Selected with Indicator Setting File")));
    EXPECT_EQ(Table.value(QString()),
              QStringList({"Host", "Serial Number", "Version", "ID", "Differences", "Result"}));
    // Member 0 compared with its own backup shows 0 differences and "same".
    EXPECT_EQ(Table.value(Host(0)).mid(4), QStringList({"0", "same"}));
    const QStringList other = Table.value(Host(2));
    ASSERT_EQ(other.size(), 6);
    // Member 2's settings must differ from member 0's in at least one entry.
    EXPECT_GT(other[4].toInt(), 0) << other[4].toStdString();
    EXPECT_EQ(other[5], "differs");
    EXPECT_TRUE(Table.value(Host(Silent)).value(5).startsWith("failed: "))
            << Table.value(Host(Silent)).join('|').toStdString();
    // The summary counts the differing members and names the reference file path.
    EXPECT_EQ(Summary, "fleet diff: 3 indicator(s), 2 succeeded (1 differ from " + reference + "), 1 failed");
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
}

} // namespace
