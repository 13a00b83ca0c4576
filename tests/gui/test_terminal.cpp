// The Test page: the 500-line rule, lines only while the page is shown, and
// commands typed and sent to the simulated indicator with and without
// STX/ETX framing.
#include "Screenshot.h"
#include "MainWindowRig.h"

#include "link/ui/TerminalPage.h"
#include "WindowPart.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>

namespace {

// The page's controls, found by their object names as a person finds them by
// their captions.
struct TerminalParts
{
    // The pointers point into P, so a TerminalParts must not outlive the page it was built from,
    // and a control renamed in the page has to be renamed here too.
    explicit TerminalParts(const TerminalPage &P)
        : Command(WindowPart<QLineEdit>(P, "EdtSendStr")), Send(WindowPart<QPushButton>(P, "sendButton")),
          Clear(WindowPart<QPushButton>(P, "clearButton")), StxEtx(WindowPart<QCheckBox>(P, "stxEtxCheck")),
          Hex(WindowPart<QCheckBox>(P, "hexCheck")), Time(WindowPart<QCheckBox>(P, "timeCheck")),
          SaveLog(WindowPart<QPushButton>(P, "saveLogButton")), Lines(WindowPart<QPlainTextEdit>(P, "MemoRx"))
    {
    }
    QLineEdit *Command;
    QPushButton *Send, *Clear;
    QCheckBox *StxEtx, *Hex, *Time;
    QPushButton *SaveLog;
    QPlainTextEdit *Lines;
};

} // namespace

TEST(TerminalPage, KeepsAboutFiveHundredLines)
{
    TerminalPage page;
    // 501 lines fill the page up to the limit, and none is dropped yet.
    for (int i = 1; i <= 501; ++i)
        page.ShowTraffic(QByteArray::number(i));
    EXPECT_EQ(page.LineCount(), 501);
    page.ShowTraffic("502");
    EXPECT_EQ(page.LineCount(), 492);
    EXPECT_EQ(page.Lines().first(), QStringLiteral("11"));
    EXPECT_EQ(page.Lines().last(), QStringLiteral("502"));
    // Up to 500 lines nothing is dropped.
    page.BtnClearClick();
    EXPECT_EQ(page.LineCount(), 0);
    for (int i = 1; i <= 500; ++i)
        page.ShowTraffic(QByteArray::number(i));
    // After Clear the count starts again, so a 501st line is still kept and the first line stays
    // "1".
    page.ShowTraffic("501");
    EXPECT_EQ(page.LineCount(), 501);
    EXPECT_EQ(page.Lines().first(), QStringLiteral("1"));
}

TEST(TerminalPage, AddsLinesOnlyWhileShownAndKeepsThemMeanwhile)
{
    TerminalPage page;
    bool shown = true;
    // The callback is asked at each ShowTraffic. While it returns false the line is dropped, not
    // queued, so "late reply" never appears, even after the page is shown again.
    page.SetIsPageShown([&shown] { return shown; });
    page.ShowTraffic(">>>IDN?;");
    shown = false;
    page.ShowTraffic("late reply");
    shown = true;
    // Bytes are shown one character per byte, as Latin-1, so bytes above 0x7F and control bytes
    // reach the text unchanged.
    page.ShowTraffic("\xe9\x7f");
    EXPECT_EQ(page.Lines(), (QStringList{">>>IDN?;", QString::fromLatin1("\xe9\x7f")}));
}

TEST(TerminalPage, SendAndEnterSendTheTextAndKeepIt)
{
    TerminalPage page;
    const TerminalParts parts(page);
    // Each commandEntered carries the text and whether STX/ETX framing is on, read from the check
    // box when the command is sent.
    QList<QPair<QByteArray, bool>> sent;
    QObject::connect(&page, &TerminalPage::commandEntered, [&sent](const QByteArray &t, bool s) {
        sent.append({t, s});
    });
    page.show();
    // The window must be active for setFocus and the key clicks to reach the field, and for
    // focusWidget to report it.
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    EXPECT_EQ(parts.StxEtx->text(), QStringLiteral("Use STX, ETX"));
    EXPECT_FALSE(parts.StxEtx->isChecked());
    EXPECT_EQ(parts.Lines->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(parts.Lines->isReadOnly());
    parts.Command->setFocus();
    QTest::keyClicks(parts.Command, QStringLiteral("IDN?"));
    // Return sends unframed, since the box starts unchecked, and the text stays in the field for a
    // resend.
    QTest::keyClick(parts.Command, Qt::Key_Return);
    EXPECT_EQ(parts.Command->text(), QStringLiteral("IDN?"));
    EXPECT_EQ(QApplication::focusWidget(), parts.Command);
    // Clicking the box checks it but hands focus back to the command field, as Send and Clear do
    // below, so typing goes on without a click.
    QTest::mouseClick(parts.StxEtx, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), parts.Command);
    QTest::mouseClick(parts.Send, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), parts.Command);
    // The same text is sent twice: first by Return unframed, then by Send framed.
    EXPECT_EQ(sent, (QList<QPair<QByteArray, bool>>{{"IDN?", false}, {"IDN?", true}}));
    page.ShowTraffic("x");
    QTest::mouseClick(parts.Clear, Qt::LeftButton);
    EXPECT_EQ(page.LineCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), parts.Command);
}

// Typed on the Test page of the real window, against the simulator.
TEST(TerminalPage, EchoesCommandsAndRepliesOfTheIndicator)
{
    // The simulator runs as a separate process listening on a TCP port, and the harness connects
    // the real main window to it.
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    MainWindow &w = h.W();
    TerminalPage *t = w.Terminal();
    const TerminalParts parts(*t);
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    // Showing the Test page puts the channel into terminal mode. WaitQuiet lets the connection's
    // own traffic end before the lines are cleared.
    ASSERT_EQ(h.Ch().CommsMode(), cmTerminal);
    ASSERT_TRUE(h.WaitQuiet(200));
    t->BtnClearClick();

    // The simulator counts each command it receives. Reading the count first keeps the check apart
    // from commands sent while connecting.
    const int idn = SimCount(sim, "IDN?");
    QTest::keyClicks(parts.Command, QStringLiteral("IDN?"));
    QTest::keyClick(parts.Command, Qt::Key_Return);
    EXPECT_TRUE(ViewerHarness::WaitFor([&] { return SimCount(sim, "IDN?") == idn + 1; }));
    ASSERT_TRUE(ViewerHarness::WaitFor([t] { return t->LineCount() >= 2; }));
    // A sent command is echoed with ">>>" in front and, without framing, with the ";" that ends
    // it.
    EXPECT_EQ(t->Lines()[0], QStringLiteral(">>>IDN?;"));
    EXPECT_TRUE(t->Lines()[1].contains(QStringLiteral("81000417,1.5.3"))) 
        << t->Lines()[1].toStdString();

    // Framed: no ";" added or shown.
    t->BtnClearClick();
    parts.StxEtx->setChecked(true);
    parts.Command->setText(QStringLiteral("ENU?"));
    parts.Send->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([t] { return t->LineCount() >= 2; }));
    // The echo and the reply are the only two lines, and the reply appears as its bare text.
    EXPECT_EQ(t->Lines(), (QStringList{">>>ENU?", "2"}));
    EXPECT_EQ(SimCount(sim, "ENU?"), 2); // the identification's and this one

    // An empty text sends nothing.
    t->BtnClearClick();
    parts.Command->clear();
    parts.Send->click();
    // One pass of the event loop is enough for any line a send would add, and none must appear.
    QApplication::processEvents();
    EXPECT_EQ(t->LineCount(), 0);

    // Replies that come while another page is shown do not appear later.
    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    // The command goes straight through the channel while the Log page is shown. Its reply must be
    // dropped, not held for the Test page.
    h.Ch().SendCommand("IDN?");
    ASSERT_TRUE(h.WaitQuiet(200));
    w.ClickPage(WindowPart<TerminalPage>(w, "testPage"));
    EXPECT_EQ(t->LineCount(), 0);
}

// The command field: the next command typed replaces the one sent, Up and Down
// walk the commands sent, Escape clears, and the history keeps the newest 100.
TEST(TerminalPage, CommandHistoryAndTheFieldAfterASend)
{
    TerminalPage page;
    const TerminalParts parts(page);
    QByteArrayList sent;
    QStringList kept;
    // historyChanged hands over the whole list at each change, so kept always holds the latest
    // one.
    QObject::connect(&page, &TerminalPage::commandEntered, [&sent](const QByteArray &t, bool) { sent << t; });
    QObject::connect(&page, &TerminalPage::historyChanged, [&kept](const QStringList &h) { kept = h; });
    // The seeded entries count as older than anything sent in this run.
    page.SetHistory({"OLD1", "OLD2"});
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    parts.Command->setFocus();

    QTest::keyClicks(parts.Command, QStringLiteral("IDN?"));
    QTest::keyClick(parts.Command, Qt::Key_Return);
    // After a send the text stays and is selected, so the next keys typed replace it, as the MSV?
    // below shows.
    EXPECT_EQ(parts.Command->selectedText(), QStringLiteral("IDN?")) << "kept and selected";
    QTest::keyClicks(parts.Command, QStringLiteral("MSV?"));
    QTest::keyClick(parts.Command, Qt::Key_Return);
    // The command is sent twice, but one equal to the newest entry is not added again.
    QTest::keyClick(parts.Command, Qt::Key_Return); // the same again: one entry
    EXPECT_EQ(sent, (QByteArrayList{"IDN?", "MSV?", "MSV?"}));
    EXPECT_EQ(kept, (QStringList{"OLD1", "OLD2", "IDN?", "MSV?"}));

    // Up walks from the newest entry to the oldest and stays there. Down walks back, and going
    // past the newest empties the field. Escape empties the field and restarts the walk, so the
    // next Up shows the newest again.
    const struct
    {
        Qt::Key Key;
        const char *Shown;
    } walk[] = {{Qt::Key_Up, "MSV?"},   {Qt::Key_Up, "IDN?"},   {Qt::Key_Up, "OLD2"},
                {Qt::Key_Up, "OLD1"},   {Qt::Key_Up, "OLD1"},   {Qt::Key_Down, "OLD2"},
                {Qt::Key_Down, "IDN?"}, {Qt::Key_Down, "MSV?"}, {Qt::Key_Down, ""},
                {Qt::Key_Up, "MSV?"},   {Qt::Key_Escape, ""},   {Qt::Key_Up, "MSV?"}};
    for (const auto &w : walk) {
        QTest::keyClick(parts.Command, w.Key);
        // Printing w.Key with a failure names the step that went wrong.
        EXPECT_EQ(parts.Command->text(), QLatin1String(w.Shown)) << w.Key;
    }
    EXPECT_TRUE(page.isVisible()) << "Escape does not close anything";

    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QString::number(i);
    // 150 entries, newest last, are cut to the newest MaxHistory: 150 - 100 leaves "50" first.
    page.SetHistory(many);
    EXPECT_EQ(page.History().size(), TerminalPage::MaxHistory);
    EXPECT_EQ(page.History().first(), QStringLiteral("50"));
    parts.Command->setText(QStringLiteral("NEW"));
    // A send into a full history drops the oldest entry, so "51" now leads, "NEW" ends the list,
    // and the size stays at MaxHistory.
    page.BtnSendClick();
    EXPECT_EQ(kept.size(), TerminalPage::MaxHistory);
    EXPECT_EQ(kept.first(), QStringLiteral("51"));
    EXPECT_EQ(kept.last(), QStringLiteral("NEW"));
}

TEST(TerminalPage, HexAndTimeShowBytesAndMilliseconds)
{
    TerminalPage page;
    const TerminalParts parts(page);
    // A fixed time makes FormatLine's output exact. The milliseconds are written with three
    // digits, so 42 becomes ".042".
    const QTime at(9, 5, 7, 42);
    // Time puts "hh:mm:ss.zzz " before the text. Hex pads the text to 24 columns, writing each
    // control byte as ".", then adds two spaces and each byte as two upper-case hex digits:
    // "\x02OK\x03" gives ".OK." and "02 4F 4B 03".
    const struct
    {
        bool Hex, Time;
        QByteArray Text;
        QString Shown;
    } rows[] = {
        {false, false, ">>>IDN?;", ">>>IDN?;"},
        {false, true, "0,12.5", "09:05:07.042 0,12.5"},
        {true, false, ">>>AB", QStringLiteral(">>>AB").leftJustified(24) + "  41 42"},
        {true, false, "\x02OK\x03", QStringLiteral(".OK.").leftJustified(24) + "  02 4F 4B 03"},
        {true, true, "1", "09:05:07.042 " + QStringLiteral("1").leftJustified(24) + "  31"},
    };
    for (const auto &r : rows) {
        parts.Hex->setChecked(r.Hex);
        parts.Time->setChecked(r.Time);
        EXPECT_EQ(page.FormatLine(r.Text, at), r.Shown) << r.Text.toStdString();
    }
    EXPECT_EQ(parts.Hex->text(), QStringLiteral("Hex"));
    EXPECT_EQ(parts.Time->text(), QStringLiteral("Time"));
    parts.Hex->setChecked(false);
    parts.Time->setChecked(false);
    // The page keeps each line's raw bytes. Without Hex the control byte is shown as it is.
    page.ShowTraffic("A");
    page.ShowTraffic("\x02" "B");
    EXPECT_EQ(page.Lines(), (QStringList{"A", QStringLiteral("\x02" "B")}));
    parts.Hex->setChecked(true);
    EXPECT_EQ(page.Lines(), (QStringList{QStringLiteral("A").leftJustified(24) + "  41",
                                         QStringLiteral(".B").leftJustified(24) + "  02 42"}))
        << "the lines already shown are drawn again";
    parts.Hex->setChecked(false);
    EXPECT_EQ(page.Lines(), (QStringList{"A", QStringLiteral("\x02" "B")}));
    // Clear drops the kept bytes too, so a later redraw has nothing to show.
    page.BtnClearClick();
    parts.Time->setChecked(true);
    EXPECT_EQ(page.LineCount(), 0) << "Clear forgets the lines";
    parts.Time->setChecked(false);
    // MaxLines + 5 lines force a trim. The redraw must show only the lines the trim kept, not
    // everything since Clear.
    for (int i = 0; i < TerminalPage::MaxLines + 5; ++i)
        page.ShowTraffic(QByteArray::number(i));
    const QStringList plain = page.Lines();
    parts.Hex->setChecked(true);
    const QStringList trimmed = page.Lines();
    ASSERT_EQ(trimmed.size(), plain.size()) << "the redraw shows the lines kept, no more";
    // A hex line starts with its plain text and then padding, so it begins with the plain line and
    // a space.
    EXPECT_TRUE(trimmed.first().startsWith(plain.first() + ' '));
    EXPECT_TRUE(trimmed.last().startsWith(QString::number(TerminalPage::MaxLines + 4))) << "redraw keeps the newest";
    page.BtnClearClick();
    parts.Hex->setChecked(true);

    parts.Time->setChecked(true);
    for (const char *line : {">>>IDN?;", "SCALE1,81000417,1.5.3,Z810,0", ">>>MSV?;", "\x02  12.50 kg\x03"})
        page.ShowTraffic(line);
    // The screenshot is for a person to look at, and nothing is compared against it.
    page.resize(900, 260);
    page.show();
    SaveScreenshot(&page, QStringLiteral("terminal_hex_time"));
}

TEST(TerminalPage, SaveLogWritesTheLinesAndReportsFailure)
{
    QTemporaryDir dir;
    TerminalPage page;
    const TerminalParts parts(page);
    QStringList errors;
    QObject::connect(&page, &TerminalPage::saveFailed, [&errors](const QString &t) { errors << t; });
    page.ShowTraffic(">>>IDN?;");
    page.ShowTraffic("SCALE1,81000417");
    const QString file = dir.filePath(QStringLiteral("terminal.txt"));
    // The file chooser is replaced by a callback that returns a fixed path, so Save Log writes
    // there without a dialog.
    page.SetChooseLogFile([&file] { return file; });
    EXPECT_EQ(parts.SaveLog->text(), QStringLiteral("Save Log..."));
    parts.SaveLog->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Line ends are turned into "\n" before comparing, so the check holds for CRLF or LF. Each
    // line ends with one, the last included.
    EXPECT_EQ(f.readAll().replace("\r\n", "\n"), QByteArray(">>>IDN?;\nSCALE1,81000417\n"));
    EXPECT_TRUE(errors.isEmpty());

    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    // A path in a missing folder makes SaveLog return false and emit saveFailed once, with the
    // quoted file name and the system's reason.
    EXPECT_FALSE(page.SaveLog(nowhere));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(nowhere));
}

// The window's terminal starts with the history of the store and keeps it there.
TEST(TerminalPage, HistoryIsKeptInTheStore)
{
    // The [Terminal] section lists the history in order as Command1, Command2, and NoFirstRun is
    // put in front of it.
    ViewerHarness h(QByteArray(ViewerHarness::NoFirstRun) + "[Terminal]\r\nCommand1=A1\r\nCommand2=S01;B2\r\n");
    TerminalPage *t = h.W().Terminal();
    const TerminalParts parts(*t);
    EXPECT_EQ(t->History(), (QStringList{"A1", "S01;B2"}));
    parts.Command->setText(QStringLiteral("C3"));
    t->BtnSendClick();
    // A second ConfigStore reading the saved file shows that the history reached the file, not
    // only memory.
    ASSERT_TRUE(h.Store->Save());
    ConfigStore reread(h.IniPath);
    EXPECT_EQ(reread.GetTerminalHistory(), (QStringList{"A1", "S01;B2", "C3"}));
}

// A passcode typed on the Test page stays in this run's history and never
// reaches the INI file, in any of its spellings; one kept there by an older
// version leaves the file when the window starts.
TEST(TerminalPage, PasscodesAreNeverStored)
{
    ViewerHarness h(QByteArray(ViewerHarness::NoFirstRun) +
                    "[Terminal]\r\nCommand1=A1\r\nCommand2=PCD4321\r\nCommand3=B2\r\n");
    TerminalPage *t = h.W().Terminal();
    const TerminalParts parts(*t);
    // PCD4321 from the file is already gone at start, and the entries around it keep their order.
    EXPECT_EQ(t->History(), (QStringList{"A1", "B2"}));
    const QStringList typed{"PCD1234", "S01;PCD1234;", "pcd1234", "PCD 1234", "C3", "PCD?", "PCD"};
    for (const QString &command : typed) {
        parts.Command->setText(command);
        t->BtnSendClick();
    }
    // In memory every command sent is kept, passcodes included.
    EXPECT_EQ(t->History(), (QStringList{"A1", "B2"} + typed)) << "this run keeps them all";
    ASSERT_TRUE(h.Store->Save());
    QFile ini(h.IniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // Searching the raw file text finds the digits under any key, not only among the history
    // entries read back.
    EXPECT_FALSE(text.contains("1234")) << text.constData();
    EXPECT_FALSE(text.contains("4321")) << text.constData();
    ConfigStore reread(h.IniPath);
    // Only commands with a code after PCD are left out, so "PCD?" and a bare "PCD" are stored.
    // Lower case, a space or a command in front does not keep a passcode from being removed.
    EXPECT_EQ(reread.GetTerminalHistory(), (QStringList{"A1", "B2", "C3", "PCD?", "PCD"}));
}
