// The device finder window: answers listed, Connect and Close with what they
// store, the buttons' enabling, and the whole path from the main window's
// menu to a connection with the simulator.
#include "ConnectionParts.h"
#include "MainWindowRig.h"

#include "finder/ui/FinderWindow.h"
#include "fleet/ui/FleetDialog.h"
#include "StoreFile.h"
#include "common/Screenshot.h"
#include "WindowPart.h"

#include <QDir>
#include <QHeaderView>
#include <QNetworkDatagram>
#include <QTableWidget>
#include <QUdpSocket>

namespace {

// Indicators on loopback that answer the finder's request with given texts.
class FakeIndicators
{
public:
    // Port 0 lets the system choose a port; Port() reports it so the finder can be pointed at it.
    FakeIndicators() { m_socket.bind(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_socket.localPort(); }
    // Waits for the request and sends every answer back to its sender.
    bool Answer(const QList<QByteArray> &Answers)
    {
        // Waits up to 5 s for the finder's request.
        if (!ViewerHarness::WaitFor([&] { return m_socket.hasPendingDatagrams(); }, 5000))
            return false;
        const QNetworkDatagram request = m_socket.receiveDatagram();
        // The sender is kept so that Send can reply again later without a new request, which the
        // list-full test relies on.
        m_from = request.senderAddress();
        m_fromPort = quint16(request.senderPort());
        Send(Answers);
        // The answers go out before the payload is checked, so a wrong request still gets its
        // answers and only the return value reports the mismatch.
        return request.data() == "BlahBlah";
    }
    // More answers to the last request's sender.
    void Send(const QList<QByteArray> &Answers)
    {
        for (const QByteArray &a : Answers)
            m_socket.writeDatagram(a, m_from, m_fromPort);
    }

private:
    QUdpSocket m_socket;
    QHostAddress m_from;
    quint16 m_fromPort = 0;
};

QByteArray Answer(const char *Name, const char *Port, const char *Serial = "1")
{
    // Name, Serial and Port are inserted verbatim, so tests can feed control characters or a port
    // that is not a number.
    return QByteArray("<tarvento><device><class>Indicator</class><name>") + Name +
           "</name><serialnumber>" + Serial + "</serialnumber><tcpport>" + Port +
           "</tcpport></device></tarvento>";
}

QStringList RowTexts(QTableWidget *Grid, int Row)
{
    QStringList texts;
    for (int c = 0; c < Grid->columnCount(); ++c)
        texts << (Grid->item(Row, c) ? Grid->item(Row, c)->text() : QString());
    return texts;
}

class FinderWindowTest : public ::testing::Test
{
protected:
    // Finds through the window and waits for Rows rows.
    bool Find(FinderWindow &F, const QList<QByteArray> &Answers, int Rows)
    {
        F.SetInterfaces({});
        F.Finder().SetRemotePort(Peers.Port());
        WindowPart<QComboBox>(F, "interfaceCombo")->setEditText(QStringLiteral("127.0.0.1 / 127.0.0.1"));
        WindowPart<QPushButton>(F, "findButton")->click();
        // The result is false if no request arrives within 5 s, if the request payload differs, or
        // if the table does not reach Rows rows within 5 s.
        return Peers.Answer(Answers) &&
                ViewerHarness::WaitFor(
                        [&] { return WindowPart<QTableWidget>(F, "deviceTable")->rowCount() == Rows; }, 5000);
    }

    ScriptedInteraction Ui;
    StoreFile Ini;
    FakeIndicators Peers;
};

TEST_F(FinderWindowTest, ListsAnswersAndEnablesConnectOnlyForARowWhenAllowed)
{
    FinderWindow f(Ui);
    f.show();
    EXPECT_EQ(f.windowTitle(), "Network Devices");
    // The table has nine columns, and the TCP port is column 7.
    EXPECT_EQ(WindowPart<QTableWidget>(f, "deviceTable")->columnCount(), 9);
    EXPECT_EQ(WindowPart<QTableWidget>(f, "deviceTable")->horizontalHeaderItem(7)->text(), "TCP Port");
    EXPECT_FALSE(WindowPart<QPushButton>(f, "connectButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(f, "webButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(f, "backUpSelectedButton")->isEnabled());

    // Datagrams that are no indicator's answer make no row; an answer's
    // control characters are not shown.
    ASSERT_TRUE(Find(f,
                     {Answer("Line 3", "2222"), "not xml", "", "hello",
                      Answer("\x1b]0;owned\x07Line\x1b[2J 5\x9b", "22\r22"),
                      Answer("Line 4", "2223", "81000417")},
                     3));
    // Answers are listed in arrival order. The three datagrams that are not answers are counted as
    // Ignored() below; in row 1's port, the carriage return shows as a space.
    EXPECT_EQ(RowTexts(WindowPart<QTableWidget>(f, "deviceTable"), 0),
              (QStringList {"127.0.0.1", "Indicator", "Line 3", "1", "", "", "", "2222", ""}));
    EXPECT_EQ(RowTexts(WindowPart<QTableWidget>(f, "deviceTable"), 1),
              (QStringList {"127.0.0.1", "Indicator", "]0;ownedLine[2J 5", "1", "", "", "", "22 22", ""}));
    EXPECT_EQ(f.Finder().Ignored(), 3);
    SaveScreenshot(&f, QStringLiteral("finder"));

    // Selecting only row 2, the answer with serial 81000417, enables Connect and the web page.
    WindowPart<QTableWidget>(f, "deviceTable")->setCurrentCell(2, 0);
    EXPECT_TRUE(WindowPart<QPushButton>(f, "connectButton")->isEnabled());
    EXPECT_TRUE(WindowPart<QPushButton>(f, "webButton")->isEnabled());
    EXPECT_EQ(f.SelectedDevice().SerialNumber, "81000417");
    // With connecting not allowed, both buttons stay off even with a single row selected.
    f.SetConnectAllowed(false);
    EXPECT_FALSE(WindowPart<QPushButton>(f, "connectButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(f, "webButton")->isEnabled());

    // Several rows: Connect and the web page take one, a backup or a
    // comparison any number. The targets are the rows' host:port, each once
    // (row 1's port is no number: 2222, as row 0's).
    f.SetConnectAllowed(true);
    WindowPart<QTableWidget>(f, "deviceTable")->selectAll();
    SaveScreenshot(&f, QStringLiteral("finder-selected"));
    EXPECT_FALSE(WindowPart<QPushButton>(f, "connectButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(f, "webButton")->isEnabled());
    EXPECT_TRUE(WindowPart<QPushButton>(f, "backUpSelectedButton")->isEnabled());
    EXPECT_TRUE(WindowPart<QPushButton>(f, "compareSelectedButton")->isEnabled());
    QStringList targets;
    for (const FleetTarget &t : f.SelectedTargets())
        targets << t.Label();
    // Rows 0 and 1 both resolve to port 2222, so that target appears once, followed by row 2's
    // 2223.
    EXPECT_EQ(targets, (QStringList{"127.0.0.1:2222", "127.0.0.1:2223"}));
    // No folder or file chosen: nothing runs.
    f.SetFolderChooser([](const QString &) { return std::nullopt; });
    // If a FleetDialog opened anyway, it is rejected so the test cannot hang, and Seen() reports
    // that it opened.
    OnModal<FleetDialog> unexpected([](FleetDialog *d) { d->reject(); });
    WindowPart<QPushButton>(f, "backUpSelectedButton")->click();
    WindowPart<QPushButton>(f, "compareSelectedButton")->click();
    EXPECT_FALSE(unexpected.Seen());
    WindowPart<QTableWidget>(f, "deviceTable")->clearSelection();
    EXPECT_FALSE(WindowPart<QPushButton>(f, "backUpSelectedButton")->isEnabled());
    EXPECT_FALSE(WindowPart<QPushButton>(f, "compareSelectedButton")->isEnabled());

    // A second search empties the list first.
    ASSERT_TRUE(Find(f, {Answer("Only", "1")}, 1));
    EXPECT_EQ(WindowPart<QTableWidget>(f, "deviceTable")->item(0, 2)->text(), "Only");
    EXPECT_EQ(FinderWindow::WebAddress("10.0.0.5"), "http://10.0.0.5/");
    EXPECT_TRUE(Ui.Texts().isEmpty()) << Ui.Texts().join('|').toStdString();
}

TEST_F(FinderWindowTest, ConnectStoresTheRowAndCloseStoresOnlyTheAddress)
{
    ConfigStore &store = *Ini.Store;
    store.SetConnectionType(0);
    store.SetTcpHostname("10.0.0.1");
    store.SetTcpPort(4000);
    const struct
    {
        const char *Port;
        bool Connect;
        int Type;
        const char *Host;
        int StoredPort;
    } cases[] = {
        {"2300", false, 0, "10.0.0.1", 4000}, // Close after selecting: nothing changes
        {"port", true, 1, "127.0.0.1", 4000}, // not a number: the stored port stays
        {"70000", true, 1, "127.0.0.1", 4000},      // out of range: refused too
        {"4294969596", true, 1, "127.0.0.1", 4000}, // 2300 once wrapped: refused
        {"2300", true, 1, "127.0.0.1", 2300},
    };
    // Each case uses a fresh window but the same store. The refused ports leave the stored 4000 in
    // place, so the 2300 case has to come last.
    for (const auto &c : cases) {
        FinderWindow f(Ui);
        bool found = false;
        // The zero timer runs this script once RunDeviceFinder's loop has started. The interface
        // text is set after the search, and that text is what gets stored as the finder address.
        QTimer::singleShot(0, &f, [&] {
            found = Find(f, {Answer("A", c.Port)}, 1);
            WindowPart<QTableWidget>(f, "deviceTable")->setCurrentCell(0, 1);
            WindowPart<QComboBox>(f, "interfaceCombo")->setEditText(QStringLiteral("127.0.0.1"));
            (c.Connect ? WindowPart<QPushButton>(f, "connectButton")
                       : WindowPart<QPushButton>(f, "closeButton"))
                    ->click();
        });
        // RunDeviceFinder returns true for Connect, even when the port is refused, and false for
        // Close.
        EXPECT_EQ(RunDeviceFinder(f, store), c.Connect);
        EXPECT_TRUE(found);
        EXPECT_EQ(store.GetConnectionType(), c.Type) << c.Port;
        EXPECT_EQ(store.GetTcpHostname(), QString::fromLatin1(c.Host)) << c.Port;
        EXPECT_EQ(store.GetTcpPort(), c.StoredPort) << c.Port;
        // The address is stored on Close as well as on Connect.
        EXPECT_EQ(store.GetDeviceFinderAddress(), "127.0.0.1");
    }
}

TEST_F(FinderWindowTest, ShowsTheStoredAddressAndSaysWhenTheListIsFull)
{
    Ini.Store->SetDeviceFinderAddress("10.20.30.255");
    FinderWindow f(Ui);
    QString shown;
    QTimer::singleShot(0, &f, [&] {
        shown = WindowPart<QComboBox>(f, "interfaceCombo")->currentText();
        WindowPart<QPushButton>(f, "closeButton")->click();
    });
    // The script reads the stored address from the combo on opening, then closes the window.
    RunDeviceFinder(f, *Ini.Store);
    EXPECT_EQ(shown, "10.20.30.255");

    // Answers beyond the list's limit are counted, not listed, and the
    // window says so. They go in bursts the loopback buffer holds.
    ASSERT_TRUE(Find(f, {}, 0));
    const int total = DeviceFinder::MaxDevices + 3;
    for (int sent = 0; sent < total;) {
        // Bursts of at most 50 answers: with a limit of 500, the 503 answers go out as ten bursts
        // of 50 and one of 3.
        const int n = std::min(50, total - sent);
        Peers.Send(QList<QByteArray>(n, Answer("x", "1")));
        sent += n;
        // Each burst is waited for until listed plus dropped answers equal the number sent; a
        // timeout is not checked and the loop simply moves on.
        ViewerHarness::WaitFor(
                [&] {
                    return WindowPart<QTableWidget>(f, "deviceTable")->rowCount() + f.Finder().Dropped() ==
                            sent;
                },
                3000);
    }
    EXPECT_EQ(WindowPart<QTableWidget>(f, "deviceTable")->rowCount(), DeviceFinder::MaxDevices);
    EXPECT_TRUE(WindowPart<QLabel>(f, "listFullLabel")->isVisibleTo(&f));
    EXPECT_EQ(WindowPart<QLabel>(f, "listFullLabel")->text(),
              "Only the first 500 answers are listed; 3 more were not.");
}

TEST(FinderFromTheMainWindow, ConnectsToTheChosenSimulator)
{
    SimProcess sim({"--discovery", "127.0.0.1:0", "--serial", "81000417"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    EXPECT_TRUE(WindowPart<QAction>(h.W(), "finderAction")->isEnabled());
    bool changed = false;
    // changed holds the value of the most recent connectionChanged signal, so it ends up true only
    // if the session connected.
    QObject::connect(&h.W().Session(), &ViewerSession::connectionChanged, [&](bool On) { changed = On; });
    OnModal<FinderWindow> finder([&](FinderWindow *f) {
        f->SetInterfaces({});
        f->Finder().SetRemotePort(sim.discoveryPort());
        WindowPart<QComboBox>(*f, "interfaceCombo")->setEditText(QStringLiteral("127.0.0.1 / 127.0.0.1"));
        WindowPart<QPushButton>(*f, "findButton")->click();
        ViewerHarness::WaitFor([&] { return WindowPart<QTableWidget>(*f, "deviceTable")->rowCount() == 1; },
                               5000);
        WindowPart<QTableWidget>(*f, "deviceTable")->setCurrentCell(0, 0);
        WindowPart<QPushButton>(*f, "connectButton")->click();
    });
    // Connecting shows the connection dialog filled with the finder's choice.
    QString host, port;
    // Both handlers are set before the trigger: the finder opens first, and its Connect then opens
    // this connection dialog.
    OnModal<ConnectionDialog> dialog([&](ConnectionDialog *d) {
        const ConnectionParts parts(*d);
        host = parts.Host->text();
        port = parts.TcpPort->text();
        parts.Ok->click();
    });
    WindowPart<QAction>(h.W(), "finderAction")->trigger();
    EXPECT_TRUE(ViewerHarness::WaitFor([&] { return changed; }));
    EXPECT_EQ(host, "127.0.0.1");
    // The expected port is the simulator's TCP port, the one its discovery answer advertises.
    EXPECT_EQ(port, QString::number(sim.port()));
    EXPECT_EQ(h.Store->GetConnectionType(), 1);
    // SimGot confirms the simulator received the identification query.
    EXPECT_TRUE(SimGot(sim, "IDN?"));
}

} // namespace
