// The connection dialog, the passcode and progress dialogs, the about box and
// the file-dialog filter.
#include "ConnectionParts.h"
#include "ScriptedInteraction.h"

#include "config/VersionInfo.h"
#include "widgets/RadioGroup.h"
#include "config/ui/AboutDialog.h"
#include "config/ConfigStore.h"
#include "link/Link.h"
#include "link/ui/ConnectionDialog.h"
#include "mainwindow/GuiInteraction.h"
#include "session/SettingsTransfer.h"
#include "session/ui/PasscodeDialog.h"
#include "session/ui/TransferProgressDialog.h"

#include "StoreFile.h"
#include "WindowPart.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {


// The port list given to most dialogs here: its first entry is the one a new dialog shows, and
// index 2, "ttyUSB0", is the one the save test picks.
const QStringList Ports{QStringLiteral("COM1"), QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};

} // namespace

// ---------------------------------------------------------------- connection

TEST(ComDialog, DefaultsAndLayout)
{
    ScriptedInteraction ui;
    ConnectionDialog d(ui, Ports);
    const ConnectionParts parts(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Connection Settings"));
    // These are the default radio indices. As the save test shows, item 0 of data bits stands for
    // 7, item 1 of stop bits for 2, and item 1 of parity for ParityBits=1.
    EXPECT_EQ(parts.Connection->ItemIndex(), 0);
    EXPECT_EQ(parts.Port->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(parts.Baud->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(parts.DataBits->ItemIndex(), 1);
    EXPECT_EQ(parts.StopBits->ItemIndex(), 0);
    EXPECT_EQ(parts.Parity->ItemIndex(), 0);
    EXPECT_EQ(parts.Address->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(parts.Host->text(), QStringLiteral("192.168.1.70"));
    EXPECT_EQ(parts.TcpPort->text(), QStringLiteral("2222"));
    // Sixteen baud entries: "Custom" comes first, which is no number and so fails a save, then the
    // rates up to 256000.
    EXPECT_EQ(parts.Baud->count(), 16);
    EXPECT_EQ(parts.Baud->itemText(0), QStringLiteral("Custom"));
    EXPECT_EQ(parts.Baud->itemText(15), QStringLiteral("256000"));
    // Entry 0 is "Any" and entry n, for n from 1 to 31, is unit address n, so index 12 gives
    // address 12 in the factory test.
    EXPECT_EQ(parts.Address->count(), 32);
    EXPECT_EQ(parts.Address->itemText(31), QStringLiteral("31"));
    EXPECT_TRUE(parts.Ok->isDefault());
    // One group in the place of the other; width = serial group + 2 x 8 + 8.
    EXPECT_EQ(parts.SerialGroup->x(), 8);
    EXPECT_EQ(parts.TcpGroup->x(), 8);
    EXPECT_EQ(parts.TcpGroup->y(), parts.SerialGroup->y());
    // With a 300-pixel serial group, for instance, the dialog would be 324 pixels wide.
    EXPECT_EQ(d.width(), parts.SerialGroup->width() + 2 * 8 + 8);
    // Visibility is checked only after show, because isVisible is false for every widget of a
    // window not yet shown.
    d.show();
    EXPECT_TRUE(parts.SerialGroup->isVisible());
    EXPECT_TRUE(parts.AddressGroup->isVisible());
    EXPECT_FALSE(parts.TcpGroup->isVisible());
    // A click on the button runs the connection handler, which swaps the groups; the TCP
    // connection shows no address group.
    parts.Connection->Button(1)->click();
    EXPECT_FALSE(parts.SerialGroup->isVisible());
    EXPECT_FALSE(parts.AddressGroup->isVisible());
    EXPECT_TRUE(parts.TcpGroup->isVisible());
    parts.Connection->Button(0)->click();
    EXPECT_TRUE(parts.SerialGroup->isVisible());
    // Nothing of the dialog is cut off.
    for (QWidget *w : d.findChildren<QWidget *>()) {
        // Only direct children are compared, because a widget's geometry is in its parent's
        // coordinates and nested ones would be measured against the wrong rectangle.
        if (w->isVisible() && w->parentWidget() == &d) {
            EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

// Runs on whatever ports the machine has, so it checks only their order, not their names.
TEST(ComDialog, PortListIsTheSystemsSortedThenTheStablePaths)
{
    // The system's ports come sorted, the by-id paths after them.
    const QStringList byId = ConnectionDialog::SerialPortsById();
    QStringList system = ConnectionDialog::SystemSerialPorts();
    // The by-id paths are a suffix of the system list; they are compared, then cut off so the
    // remaining names can be checked for sorting.
    ASSERT_GE(system.size(), byId.size());
    EXPECT_EQ(system.mid(system.size() - byId.size()), byId);
    system.resize(system.size() - byId.size());
    QStringList sorted = system;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(system, sorted);

    // By-id entries are the links of the folder, with their full paths.
    QTemporaryDir dir;
    // B is created before A, so the expected A-then-B result shows the list is sorted. The links
    // point at /dev/null, and only their own paths are returned.
    for (const char *name : {"usb-FTDI_B-if00-port0", "usb-FTDI_A-if00-port0"})
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QLatin1String(name))));
    EXPECT_EQ(ConnectionDialog::SerialPortsById(dir.path()),
              (QStringList{dir.filePath(QStringLiteral("usb-FTDI_A-if00-port0")),
                           dir.filePath(QStringLiteral("usb-FTDI_B-if00-port0"))}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ConnectionDialog::SerialPortsById(dir.filePath(QStringLiteral("none"))).isEmpty());
}

// A port name that is not listed (not plugged in, a pty, a typed path) stays
// as it is, marked as not found, and is the port saved and opened: no other
// port is put in its place.
TEST(ComDialog, PortFieldKeepsAnyNameAndMarksOnesNotFound)
{
    ScriptedInteraction ui;
    // Only ttyUSB1 (index 0) and ttyACM0 are listed; a name outside the list is marked unless it
    // is present on the machine.
    ConnectionDialog d(ui, {QStringLiteral("ttyUSB1"), QStringLiteral("ttyACM0")});
    const ConnectionParts parts(d);
    EXPECT_TRUE(parts.Port->isEditable());
    // A name not listed and not present is marked.
    parts.Port->setEditText(QStringLiteral("COM1"));
    EXPECT_TRUE(d.SerialPortMissing());
    EXPECT_EQ(parts.PortMissing->text(), ConnectionDialog::PortNotFoundText);

    // Each row holds the text typed and whether it must be marked. The paths are chosen to be
    // absent on a test machine, and empty text is not marked.
    const struct
    {
        const char *Typed;
        bool Missing;
    } rows[] = {{"ttyACM0", false},
                {"/dev/ttyUSB97", true},
                {"/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", true},
                {"/dev/pts/99999", true},
                {"", false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Typed);
        parts.Port->setEditText(QString::fromLatin1(r.Typed));
        EXPECT_EQ(d.SerialPortMissing(), r.Missing);
        // The label's text is empty exactly when the port is not marked.
        EXPECT_EQ(parts.PortMissing->text().isEmpty(), !r.Missing);
        // Each row, marked or empty, is saved exactly as typed.
        StoreFile s("[Connection]\r\n");
        ASSERT_TRUE(d.SaveToStore(*s.Store));
        EXPECT_EQ(s.Store->GetSerialPort(), QString::fromLatin1(r.Typed));
    }

    // A stored name not present now is shown as it is, and a listed one is
    // selected from the list.
    StoreFile s("[Connection]\r\nSerialPort=/dev/ttyUSB3\r\n");
    d.LoadFromStore(*s.Store);
    EXPECT_EQ(parts.Port->currentText(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_TRUE(d.SerialPortMissing());
    s.Store->SetSerialPort(QStringLiteral("ttyUSB1"));
    d.LoadFromStore(*s.Store);
    // ttyUSB1 is the list's first entry, so loading it selects index 0 instead of leaving it as
    // edit text.
    EXPECT_EQ(parts.Port->currentIndex(), 0);
    EXPECT_FALSE(d.SerialPortMissing());

    // The link opened is the port typed.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget())) {
            const ConnectionParts parts(*dialog);
            parts.Port->setEditText(QStringLiteral("/dev/pts/42"));
            parts.Ok->click();
        }
    });
    int address = 0;
    // address is an out parameter; in the factory test, the cases that make no link leave it as it
    // was.
    std::unique_ptr<IndicatorLink> link = CreateLinkFromDialog(nullptr, *s.Store, ui, address);
    ASSERT_NE(link, nullptr);
    // A serial link describes itself by its port name, here the typed pty path.
    EXPECT_EQ(link->Description(), QStringLiteral("/dev/pts/42"));
    EXPECT_EQ(s.Store->GetSerialPort(), QStringLiteral("/dev/pts/42"));
}

TEST(ComDialog, LoadFromStoreSelectsStoredValues)
{
    // Type, Data, Stop and Parity are radio indices, not stored values; Baud is the combo text,
    // with "" for no current entry.
    struct Row
    {
        const char *Ini;
        int Type;
        const char *Port;
        const char *Baud; // "" for none
        int Data, Stop, Parity;
        const char *Address;
    };
    // Row 1: an empty section gives the defaults. Row 2 sets each key. Row 3 has values outside
    // the lists: an unlisted port is still shown, baud 12345 leaves no entry selected,
    // ParityBits=5 leaves item 0, and address 99 shows "Any". Rows 4 and 5 show address 0 as "Any"
    // and 31 as the last entry.
    const Row rows[] = {
        {"", 0, "COM1", "9600", 1, 0, 0, "Any"},
        {"ConnectionType=1\r\nSerialPort=ttyUSB0\r\nBaudRate=115200\r\nDataBits=7\r\nStopBits=2\r\n"
         "ParityBits=2\r\nSerialAddress=7\r\n",
         1, "ttyUSB0", "115200", 0, 1, 2, "7"},
        {"SerialPort=ttyACM9\r\nBaudRate=12345\r\nParityBits=5\r\nSerialAddress=99\r\n", 0,
         "ttyACM9", "", 1, 0, 0, "Any"},
        {"SerialAddress=0\r\nParityBits=1\r\n", 0, "COM1", "9600", 1, 0, 1, "Any"},
        {"SerialAddress=31\r\n", 0, "COM1", "9600", 1, 0, 0, "31"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Ini);
        // Each row gets its own [Connection] section in a fresh store and dialog, so no row sees
        // another's values.
        StoreFile s(QByteArray("[Connection]\r\n") + r.Ini);
        ScriptedInteraction ui;
        ConnectionDialog d(ui, Ports);
        const ConnectionParts parts(d);
        d.LoadFromStore(*s.Store);
        EXPECT_EQ(parts.Connection->ItemIndex(), r.Type);
        EXPECT_EQ(parts.Port->currentText(), QString::fromLatin1(r.Port));
        // With no current entry the expected text is "", so index -1 is mapped to an empty string
        // before comparing.
        EXPECT_EQ(parts.Baud->currentIndex() < 0 ? QString() : parts.Baud->currentText(),
                  QString::fromLatin1(r.Baud));
        EXPECT_EQ(parts.DataBits->ItemIndex(), r.Data);
        EXPECT_EQ(parts.StopBits->ItemIndex(), r.Stop);
        EXPECT_EQ(parts.Parity->ItemIndex(), r.Parity);
        EXPECT_EQ(parts.Address->currentText(), QString::fromLatin1(r.Address));
    }
}

TEST(ComDialog, SaveToStoreWritesEveryKeyAndTcpSavesAnyUnit)
{
    // Address 7 is loaded first so that both the serial save, which keeps 7, and the TCP save,
    // which replaces it, can be seen.
    StoreFile s("[Connection]\r\nSerialAddress=7\r\n");
    ScriptedInteraction ui;
    ConnectionDialog d(ui, Ports);
    const ConnectionParts parts(d);
    d.LoadFromStore(*s.Store);
    ASSERT_EQ(parts.Address->currentText(), QStringLiteral("7"));
    // Index 2 of Ports is "ttyUSB0"; the radio indices below are saved as 7 data bits, 2 stop bits
    // and ParityBits=1.
    parts.Port->setCurrentIndex(2);
    parts.Baud->setCurrentIndex(parts.Baud->findText(QStringLiteral("19200")));
    parts.DataBits->SetItemIndex(0);
    parts.StopBits->SetItemIndex(1);
    parts.Parity->SetItemIndex(1);
    parts.Host->setText(QStringLiteral("scale.local"));
    parts.TcpPort->setText(QStringLiteral("4001"));
    ASSERT_TRUE(d.SaveToStore(*s.Store));
    EXPECT_EQ(s.Store->GetConnectionType(), 0);
    EXPECT_EQ(s.Store->GetSerialPort(), QStringLiteral("ttyUSB0"));
    EXPECT_EQ(s.Store->GetBaudRate(), 19200);
    EXPECT_EQ(s.Store->GetDataBits(), 7);
    EXPECT_EQ(s.Store->GetStopBits(), 2);
    EXPECT_EQ(s.Store->GetParityBits(), 1);
    EXPECT_EQ(s.Store->GetSerialAddress(), 7);
    EXPECT_EQ(s.Store->GetTcpHostname(), QStringLiteral("scale.local"));
    EXPECT_EQ(s.Store->GetTcpPort(), 4001);

    // Only the connection type changes: a TCP save writes 99 as the unit address whatever the
    // address combo shows, and UnitAddress reports the same.
    parts.Connection->SetItemIndex(1);
    ASSERT_TRUE(d.SaveToStore(*s.Store));
    EXPECT_EQ(s.Store->GetConnectionType(), 1);
    EXPECT_EQ(s.Store->GetSerialAddress(), 99);
    EXPECT_EQ(d.UnitAddress(), 99);
}

// A value that is not a number stops saving at its key; the keys before it
// are written, the ones after it are not.
TEST(ComDialog, SaveStopsAtABadBaudOrPort)
{
    {
        // 12345 is not a baud entry, so loading leaves index -1 and empty baud text, which the
        // save then rejects.
        StoreFile s("[Connection]\r\nBaudRate=12345\r\nConnectionType=0\r\n");
        ScriptedInteraction ui;
        ConnectionDialog d(ui, Ports);
        const ConnectionParts parts(d);
        d.LoadFromStore(*s.Store);
        ASSERT_EQ(parts.Baud->currentIndex(), -1);
        parts.Connection->SetItemIndex(1);
        parts.Port->setCurrentIndex(1);
        parts.Host->setText(QStringLiteral("10.1.1.1"));
        QString error;
        EXPECT_FALSE(d.SaveToStore(*s.Store, &error));
        EXPECT_EQ(error, QStringLiteral("Baud Rate: '' is not a valid integer value"));
        EXPECT_EQ(s.Store->GetConnectionType(), 1);
        EXPECT_EQ(s.Store->GetSerialPort(), QStringLiteral("ttyS0"));
        EXPECT_EQ(s.Store->GetBaudRate(), 12345);
        EXPECT_EQ(s.Store->GetTcpHostname(), QStringLiteral("192.168.1.70"));
        // Selecting "Custom" fails the same way, with its caption in the message.
        parts.Baud->setCurrentIndex(0);
        EXPECT_FALSE(d.SaveToStore(*s.Store, &error));
        EXPECT_EQ(error, QStringLiteral("Baud Rate: 'Custom' is not a valid integer value"));
    }
    {
        StoreFile s;
        ScriptedInteraction ui;
        ConnectionDialog d(ui, Ports);
        const ConnectionParts parts(d);
        // The host is written before the TCP port, so "host1" is saved while the port keeps 2222.
        parts.TcpPort->setText(QStringLiteral("22x"));
        parts.Host->setText(QStringLiteral("host1"));
        QString error;
        EXPECT_FALSE(d.SaveToStore(*s.Store, &error));
        EXPECT_EQ(error, QStringLiteral("TCP Port: '22x' is not a valid integer value"));
        EXPECT_EQ(s.Store->GetTcpHostname(), QStringLiteral("host1"));
        EXPECT_EQ(s.Store->GetTcpPort(), 2222);
    }
}

// The factory: Cancel makes nothing and writes nothing; Ok saves and gives a
// link made of the dialog's values; a bad value is reported and makes none.
TEST(ComDialog, CreateLinkFromDialog)
{
    {
        // The host edit is changed before Cancel, to show that nothing reaches the store.
        StoreFile s("[Connection]\r\nTcpHostname=keep\r\n");
        ScriptedInteraction ui;
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget())) {
                const ConnectionParts parts(*d);
                parts.Host->setText(QStringLiteral("changed"));
                parts.Cancel->click();
            }
        });
        int address = 5;
        EXPECT_EQ(CreateLinkFromDialog(nullptr, *s.Store, ui, address), nullptr);
        EXPECT_EQ(address, 5);
        EXPECT_EQ(s.Store->GetTcpHostname(), QStringLiteral("keep"));
    }
    {
        // The store's address 7 is replaced: choosing TCP makes the address 99, both returned and
        // saved.
        StoreFile s("[Connection]\r\nSerialAddress=7\r\n");
        ScriptedInteraction ui;
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget())) {
                const ConnectionParts parts(*d);
                // The button is clicked, so the dialog's handler switches to TCP as it would for a
                // person.
                parts.Connection->Button(1)->click();
                parts.Host->setText(QStringLiteral("10.0.0.9"));
                parts.TcpPort->setText(QStringLiteral("4321"));
                parts.Ok->click();
            }
        });
        int address = 0;
        std::unique_ptr<IndicatorLink> link = CreateLinkFromDialog(nullptr, *s.Store, ui, address);
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->IsTcp());
        // The factory makes the link without opening it.
        EXPECT_FALSE(link->IsOpen());
        EXPECT_EQ(link->Description(), QStringLiteral("10.0.0.9:4321"));
        EXPECT_EQ(address, 99);
        EXPECT_EQ(s.Store->GetSerialAddress(), 99);
    }
    {
        // Without a configuration file the store keeps nothing, yet the link
        // is the one chosen.
        QTemporaryDir dir;
        // A path with no file behind it: a link is still made, yet reading back gives the default
        // port and no file appears.
        ConfigStore store(dir.filePath(QStringLiteral("none.ini")));
        ScriptedInteraction ui;
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget())) {
                const ConnectionParts parts(*d);
                // An entry is added to the list, so the port chosen is one the dialog did not
                // start with.
                parts.Port->addItem(QStringLiteral("ttyZ9"));
                parts.Port->setCurrentIndex(parts.Port->count() - 1);
                parts.Address->setCurrentIndex(12);
                parts.Ok->click();
            }
        });
        int address = 0;
        std::unique_ptr<IndicatorLink> link = CreateLinkFromDialog(nullptr, store, ui, address);
        ASSERT_NE(link, nullptr);
        EXPECT_FALSE(link->IsTcp());
        EXPECT_EQ(link->Description(), QStringLiteral("ttyZ9"));
        EXPECT_EQ(address, 12);
        EXPECT_EQ(store.GetSerialPort(), QStringLiteral("COM1"));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.ini"))));
    }
    {
        // 12345 again leaves no baud entry, so Ok fails the save. The factory shows one error
        // through the interaction, makes no link and leaves address at 3.
        StoreFile s("[Connection]\r\nBaudRate=12345\r\n");
        ScriptedInteraction ui;
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<ConnectionDialog *>(QApplication::activeModalWidget()))
                ConnectionParts(*d).Ok->click();
        });
        int address = 3;
        EXPECT_EQ(CreateLinkFromDialog(nullptr, *s.Store, ui, address), nullptr);
        EXPECT_EQ(address, 3);
        ASSERT_EQ(ui.Texts().size(), 1);
        EXPECT_EQ(ui.Events[0].first, ScriptedInteraction::Error);
        EXPECT_TRUE(ui.Texts()[0].contains(QStringLiteral("not a valid integer value")));
    }
}

// Leaving the TCP port with a text that is not a number: the focus stays, the
// error is reported, and the button clicked to leave does not act.
TEST(ComDialog, TcpPortMustBeANumberToLeaveIt)
{
    ScriptedInteraction ui;
    ConnectionDialog d(ui, Ports);
    const ConnectionParts parts(d);
    // Only the index is set, then the connection handler is called by hand, so the TCP controls
    // are shown and the port edit can take focus.
    parts.Connection->SetItemIndex(1);
    d.RGConnectionClick();
    // Focus is tracked only for the active window, so the dialog is shown, made active, and its
    // events processed before the focus check.
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    parts.TcpPort->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), parts.TcpPort);
    parts.TcpPort->setText(QStringLiteral("abc"));
    bool accepted = false;
    QObject::connect(&d, &QDialog::accepted, [&accepted] { accepted = true; });
    // The click would take focus from the port edit; the check on leaving keeps it there, and the
    // dialog is not accepted.
    QTest::mouseClick(parts.Ok, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(QApplication::focusWidget(), parts.TcpPort);
    // Unlike the save's message, this one has no "TCP Port:" prefix.
    EXPECT_EQ(ui.Texts(), QStringList{"'abc' is not a valid integer value"});
    // Tab away: the same.
    ui.Clear();
    QTest::keyClick(parts.TcpPort, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), parts.TcpPort);
    EXPECT_EQ(ui.Texts().size(), 1);
    // Cancel leaves without a word.
    ui.Clear();
    bool rejected = false;
    QObject::connect(&d, &QDialog::rejected, [&rejected] { rejected = true; });
    // The port still holds "abc" here; the check on leaving does not stop the Cancel click.
    QTest::mouseClick(parts.Cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(rejected);
    EXPECT_TRUE(ui.Texts().isEmpty());
}

// ---------------------------------------------------------------- passcode

TEST(Passcode, OnlyDigitsAndControlCharactersUpToSix)
{
    PasscodeDialog d;
    auto *label = WindowPart<QLabel>(d, "passcodeLabel");
    auto *edit = WindowPart<QLineEdit>(d, "passcodeEdit");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Enter Passcode"));
    EXPECT_EQ(label->text(), QStringLiteral("Passcode:"));
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(edit->maxLength(), 6);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Besides digits, the filter accepts code 8 (backspace) and 13 (carriage return), so editing
    // and Enter still work.
    EXPECT_TRUE(PasscodeDialog::EdtPasscodeKeyPress(QChar(8)));
    EXPECT_TRUE(PasscodeDialog::EdtPasscodeKeyPress(QChar(13)));
    EXPECT_TRUE(PasscodeDialog::EdtPasscodeKeyPress(u'0'));
    EXPECT_TRUE(PasscodeDialog::EdtPasscodeKeyPress(u'9'));
    for (QChar c : {u'a', u'-', u' ', u'+', u'.'})
        EXPECT_FALSE(PasscodeDialog::EdtPasscodeKeyPress(c)) << c.toLatin1();
    d.show();
    // Letters, '-' and spaces are dropped, leaving 12345678, of which the six-character limit
    // keeps 123456.
    QTest::keyClicks(edit, QStringLiteral("12a3-4 5678"));
    EXPECT_EQ(edit->text(), QStringLiteral("123456"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("12345"));
    // Shown as stars.
    EXPECT_EQ(edit->displayText(), QStringLiteral("*****"));
}

TEST(Passcode, AskClearsTheFieldAndGivesTheEntryOrNothing)
{
    PasscodeDialog d;
    auto *edit = WindowPart<QLineEdit>(d, "passcodeEdit");
    // Text is preset so the first check proves Ask empties the field before showing it.
    edit->setText(QStringLiteral("999"));
    // Runs inside Ask's modal loop, once the dialog is up.
    QTimer::singleShot(0, [edit] {
        EXPECT_TRUE(edit->text().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("4321"));
        QTest::keyClick(edit, Qt::Key_Return); // Ok is the default
    });
    // Ask gives the entry as bytes when Ok is taken.
    EXPECT_EQ(d.Ask(), std::optional<QByteArray>("4321"));
    QTimer::singleShot(0, [&d, edit] {
        QTest::keyClicks(edit, QStringLiteral("55"));
        WindowPart<QPushButton>(d, "cancelButton")->click();
    });
    // Cancel gives nothing, even with "55" typed.
    EXPECT_EQ(d.Ask(), std::nullopt);
}

// ---------------------------------------------------------------- progress

namespace {

// Builds a transfer whose send callback collects commands into Sent and whose second callback
// counts its calls in NotResponding.
struct TransferRig
{
    TransferRig()
        : Transfer([this](const QByteArray &c) { Sent << c; }, [this] { ++NotResponding; })
    {
    }
    // Declared before Transfer, so both exist before Transfer is built with callbacks that use
    // them.
    QByteArrayList Sent;
    int NotResponding = 0;
    SettingsTransfer Transfer;
};

} // namespace

TEST(TrafficDialog, RunsTheTransferToItsEnd)
{
    TransferProgressDialog d;
    EXPECT_EQ(d.size(), QSize(431, 217));
    EXPECT_EQ(d.TimerInterval(), 20);
    EXPECT_EQ(WindowPart<QPushButton>(d, "cancelButton")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    TransferRig rig;
    // Each command has a head beside it, and the reply kept is the head followed by the answer, so
    // "7" to ADR? becomes "ADR7". TDD1, with an empty head, is not answered here and keeps an
    // empty reply.
    rig.Transfer.LoadCommands({"ADR?", "ENU?", "TDD1"}, {"ADR", "ENU", ""});
    rig.Transfer.SetCaption(QStringLiteral("Read Settings from Instrument"));
    rig.Transfer.SetAnimating(true);
    rig.Transfer.Start();
    // A 1 ms step instead of the default 20 keeps the run short.
    d.SetTimerInterval(1);
    // The indicator answers each query as it is sent.
    int answered = 0;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Read Settings from Instrument"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.Animating());
        // Answers only the first two commands, each once it has been sent and while the transfer
        // waits for its reply.
        if (answered < 2 && rig.Sent.size() > answered && rig.Transfer.Awaiting()) {
            rig.Transfer.TrafficReply(answered == 0 ? "7" : "2");
            ++answered;
        }
    });
    answer.start();
    // Run blocks in the dialog until the transfer ends; true here means it ended OK.
    EXPECT_TRUE(d.Run(rig.Transfer));
    answer.stop();
    EXPECT_EQ(rig.Sent, (QByteArrayList{"ADR?", "ENU?", "TDD1"}));
    EXPECT_EQ(rig.Transfer.Replies(), (QByteArrayList{"ADR7", "ENU2", ""}));
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.Stepping());
    // The bar's maximum is the three commands, and its value ends at 2.
    EXPECT_EQ(WindowPart<QProgressBar>(d, "progressBar")->maximum(), 3);
    EXPECT_EQ(WindowPart<QProgressBar>(d, "progressBar")->value(), 2);
}

TEST(TrafficDialog, CancelEndsTheTransfer)
{
    TransferProgressDialog d;
    TransferRig rig;
    rig.Transfer.LoadCommands({"ADR?", "ENU?"}, {"ADR", "ENU"});
    rig.Transfer.Start();
    // The click comes 50 ms into Run, while the transfer still waits for ADR?, since nothing
    // answers here.
    QTimer::singleShot(50, [&d] { WindowPart<QPushButton>(d, "cancelButton")->click(); });
    EXPECT_FALSE(d.Run(rig.Transfer));
    EXPECT_EQ(rig.Transfer.GetResult(), SettingsTransfer::Cancelled);
    // Cancelling empties the command list.
    EXPECT_TRUE(rig.Transfer.Commands().isEmpty());
    EXPECT_FALSE(d.Animating());
    // Escape is Cancel too.
    rig.Transfer.LoadCommands({"ADR?"}, {"ADR"});
    rig.Transfer.Start();
    QTimer::singleShot(50, [&d] { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_FALSE(d.Run(rig.Transfer));
    EXPECT_EQ(rig.Transfer.GetResult(), SettingsTransfer::Cancelled);
}

// No answer: the fourth sending ends with one message, although the timer
// goes on firing while the message is shown.
TEST(TrafficDialog, GivesUpOnceWhenNothingAnswers)
{
    TransferProgressDialog d;
    int messages = 0;
    // Set after t is built, because the callback below reads the transfer through this pointer.
    SettingsTransfer *transfer = nullptr;
    QByteArrayList sent;
    SettingsTransfer t([&sent](const QByteArray &c) { sent << c; },
                       [&] {
                           ++messages;
                           // A message box runs the event loop meanwhile,
                           // here for longer than a command's answer time.
                           for (int i = 0; i < 3 * SettingsTransfer::AnswerTicks; ++i)
                               QApplication::processEvents(QEventLoop::AllEvents, 2);
                           // The transfer is still unfinished while the message is up, so the
                           // ticks during it must neither send again nor raise a second message.
                           EXPECT_FALSE(transfer->Finished());
                       });
    transfer = &t;
    t.LoadCommands({"IDN?"}, {"IDN"});
    t.SetAnimating(true);
    t.Start();
    d.SetTimerInterval(0);
    EXPECT_FALSE(d.Run(t));
    EXPECT_EQ(t.GetResult(), SettingsTransfer::Cancelled);
    EXPECT_EQ(messages, 1);
    // The one command is sent four times, then the transfer gives up as Cancelled.
    EXPECT_EQ(sent, (QByteArrayList{"IDN?", "IDN?", "IDN?", "IDN?"}));
    EXPECT_FALSE(d.Animating());
}

// ---------------------------------------------------------------- about

TEST(About, ShowsDescriptionVersionAndCopyright)
{
    AboutDialog d;
    const VersionInfo info;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("About Tarvento Z810 Viewer"));
    EXPECT_EQ(WindowPart<QLabel>(d, "descriptionLabel")->text(), QStringLiteral("Tarvento Z810 Viewer"));
    EXPECT_EQ(WindowPart<QLabel>(d, "versionLabel")->text(), QStringLiteral("Version: 1.5.0"));
    EXPECT_EQ(WindowPart<QLabel>(d, "copyrightLabel")->text(), info.LegalCopyright());
    EXPECT_FALSE(WindowPart<QLabel>(d, "copyrightLabel")->text().isEmpty());
    EXPECT_EQ(WindowPart<QLabel>(d, "iconLabel")->size(), QSize(64, 64));
    EXPECT_EQ(WindowPart<QPushButton>(d, "okButton")->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(WindowPart<QLabel>(d, "descriptionLabel")->font().bold());
    EXPECT_EQ(WindowPart<QLabel>(d, "descriptionLabel")->font().pixelSize(), 20);
}

TEST(About, WithoutVersionInformation)
{
    VersionInfo none;
    // Each version part then gives the same placeholder, so the title and all three numbers show
    // it.
    none.SetNotAvailable();
    AboutDialog d(none);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("About <info not available>"));
    EXPECT_EQ(WindowPart<QLabel>(d, "versionLabel")->text(),
              QStringLiteral("Version: <info not available>.<info not available>.<info not available>"));
}

// ---------------------------------------------------------------- file dialogs

TEST(GuiInteraction, FiltersInEitherForm)
{
    // In the pipe form, descriptions and patterns alternate, and each pair becomes one Qt filter
    // joined by ";;".
    EXPECT_EQ(GuiInteraction::QtFilter(
                  QStringLiteral("Indicator Settings (*.ris)|*.ris|All Files (*.*)|*.*")),
              QStringLiteral("Indicator Settings (*.ris);;All Files (*.*)"));
    // Patterns split by ';' after a pipe become one space-separated list in parentheses after the
    // description.
    EXPECT_EQ(GuiInteraction::QtFilter(QStringLiteral("Logs|*.log;*.txt")),
              QStringLiteral("Logs (*.log *.txt)"));
    // Text already in the Qt form is passed through unchanged.
    EXPECT_EQ(GuiInteraction::QtFilter(QStringLiteral("A (*.a);;B (*.b)")),
              QStringLiteral("A (*.a);;B (*.b)"));
}

// File dialogs open in the folder last used for their kind of file, and
// remember the folder of the file chosen.
TEST(GuiInteraction, FileDialogsStartInTheFolderLastUsedForTheirKind)
{
    StoreFile s("[Connection]\r\n");
    QTemporaryDir files;
    const QString ris = files.filePath(QStringLiteral("settings"));
    const QString logs = files.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(ris));
    ASSERT_TRUE(QDir().mkpath(logs));
    GuiInteraction ui;
    // The folders are kept in the configuration store under the kind given to ChooseFile.
    ui.SetFolderStore(s.Store.get());

    // Accepts the first file dialog with Name in its folder; records where it opened.
    const auto choose = [&ui](bool Save, const QString &Kind, const QString &Name, QString &OpenedIn) {
        // Lives on this stack frame while ChooseFile blocks in the file dialog, polling every 5 ms
        // until the dialog is visible.
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            timer.stop();
            OpenedIn = d->directory().absolutePath();
            d->selectFile(Name);
            // accept is a slot, so it is called through the meta-object system.
            QMetaObject::invokeMethod(d, "accept");
        });
        timer.start();
        return ui.ChooseFile(Save, QStringLiteral("Title"), QStringLiteral("Any (*.*)|*.*"), Kind);
    };

    QString opened;
    const QString first = QDir(ris).filePath(QStringLiteral("a.ris"));
    // ChooseFile returns the path chosen, and the folder it lies in is stored for "ris".
    EXPECT_EQ(choose(true, QStringLiteral("ris"), first, opened), first);
    EXPECT_EQ(s.Store->GetFileFolder(QStringLiteral("ris")), ris);
    // Another kind keeps its own folder.
    const QString log = QDir(logs).filePath(QStringLiteral("w.csv"));
    EXPECT_EQ(choose(true, QStringLiteral("csv"), log, opened), log);
    EXPECT_EQ(s.Store->GetFileFolder(QStringLiteral("csv")), logs);
    EXPECT_EQ(s.Store->GetFileFolder(QStringLiteral("ris")), ris);

    // The next settings dialog opens in the settings folder.
    const QString second = QDir(ris).filePath(QStringLiteral("b.ris"));
    EXPECT_EQ(choose(true, QStringLiteral("ris"), second, opened), second);
    // The second settings dialog opened where the first settings file was saved, not in the csv
    // folder used in between.
    EXPECT_EQ(opened, ris);
    EXPECT_EQ(choose(true, QStringLiteral("csv"), log, opened), log);
    EXPECT_EQ(opened, logs);
}
