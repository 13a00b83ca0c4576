/*
 * A dialog for choosing how to reach the indicator: a Serial/TCP choice, a serial group with port,
 * baud, parity, data and stop bits, a TCP group with host and port, and a unit address for serial
 * only. Widgets are placed by hand in LayOut, which RGConnectionClick runs again whenever the
 * shown group changes. CreateLinkFromDialog drives the usual sequence: LoadFromStore, exec, then
 * SaveToStore, which checks the numbers and writes them, then ChosenLink, whose LinkSettings
 * CreateLink turns into a link. While the dialog is open, a port that is neither listed nor
 * present is marked in red, and leaving the TCP port field with a non-integer holds focus there
 * and shows an error.
 */
#include "link/ui/ConnectionDialog.h"

#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "link/Link.h"
#include "link/LinkConfigure.h"
#include "widgets/DialogButtons.h"
#include "widgets/FocusGuard.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Left margin and spacing, in pixels, that LayOut uses for every group and button.
constexpr int EdgeLeft = 8;
constexpr int Gap = 8;

// The text is trimmed first, so ' 2222 ' gives 2222, while '12a' and an empty text give 0 with Ok
// false.
int ParseInt(const QString &Text, bool &Ok)
{
    const int v = Text.trimmed().toInt(&Ok);
    return Ok ? v : 0;
}
} // namespace

// Index 0, Custom, is not a number: a baud choice left there makes SaveToStore fail with the Baud
// Rate message, and ChosenLink would read it as 0.
const QStringList ConnectionDialog::BaudItems = {
    QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
    QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
    QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
    QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
    QStringLiteral("256000")};

// Used by the TCP port focus check and by SaveToStore, which adds the field name in front.
QString NotAnIntegerMessage(const QString &Text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(Text);
}

namespace {

// Shown in an empty port field.
const QString PortHintText = QStringLiteral("No port found: type one, e.g. /dev/ttyUSB0");

// The port the dialog starts with: COM1 on Windows, else the first port
// listed or none (the empty field then says what to type).
QString DefaultSerialPort(const QComboBox &Ports)
{
#ifdef Q_OS_WIN
    // On Windows the start value is COM1, whether or not it is listed.
    return QStringLiteral("COM1");
#else
    // An empty list gives an empty name, so the field shows the placeholder hint.
    return Ports.count() > 0 ? Ports.itemText(0) : QString();
#endif
}

// Name is neither listed nor a device present now. A device the system does
// not list (a pty, a link to one) is there when its path is; a bare name
// stands for the node in /dev.
bool PortMissing(const QComboBox &Ports, const QString &Name)
{
    const QString name = Name.trimmed();
    // An empty field and any listed name are never reported missing.
    if (name.isEmpty() || Ports.findText(name) >= 0)
        return false;
#ifdef Q_OS_WIN
    // Windows has no device path to test, so any unlisted name counts as missing.
    return true;
#else
    // ttyUSB0 is tested as /dev/ttyUSB0, while /dev/pts/3 is tested as it stands.
    const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    return !QFileInfo::exists(path);
#endif
}

} // namespace

const QString ConnectionDialog::PortNotFoundText = QStringLiteral("not found");

QStringList ConnectionDialog::SystemSerialPorts()
{
    QStringList ports;
    // Names from QSerialPortInfo, sorted and without duplicates; the by-id paths are appended
    // after them in their own name order, not merged into the sort.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.portName();
    std::sort(ports.begin(), ports.end());
    ports.removeDuplicates();
    return ports + SerialPortsById();
}

QStringList ConnectionDialog::SerialPortsById(const QString &Folder)
{
    // A folder that does not exist yields an empty list; each entry is kept as its own absolute
    // path, not the node it leads to.
    QStringList ports;
    // The links name the device node they stand for, whichever it is today.
    for (const QFileInfo &info : QDir(Folder).entryInfoList(
             QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        ports << info.absoluteFilePath();
    return ports;
}

// Uses the ports found on this system; the second constructor takes a given list instead.
ConnectionDialog::ConnectionDialog(UserInteraction &Ui, QWidget *Parent)
    : ConnectionDialog(Ui, SystemSerialPorts(), Parent)
{
}

// Of the window decorations only the title, system menu and close button remain.
ConnectionDialog::ConnectionDialog(UserInteraction &Ui, const QStringList &Ports, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(Ui)
{
    setObjectName(QStringLiteral("FrmComDialog"));
    setWindowTitle(QStringLiteral("Connection Settings"));

    m_connectionGroup = new RadioGroup(QStringLiteral("Connection"),
                                       {QStringLiteral("Serial"), QStringLiteral("TCP")}, 2, this);
    m_connectionGroup->setObjectName(QStringLiteral("connectionGroup"));
    // Each click on Serial or TCP switches the visible group and lays the dialog out again.
    connect(m_connectionGroup, &RadioGroup::indexClicked, this, [this] { RGConnectionClick(); });

    m_serialGroup = new QGroupBox(QStringLiteral("Serial Settings"), this);
    m_serialGroup->setObjectName(QStringLiteral("serialGroup"));
    m_portCombo = new QComboBox(m_serialGroup);
    m_portCombo->setObjectName(QStringLiteral("portCombo"));
    m_portCombo->setMinimumContentsLength(12);
    // Any device can be typed: one not plugged in yet, a pty, a by-id path.
    m_portCombo->setEditable(true);
    // NoInsert keeps typed names out of the list, so the list holds only the ports that were
    // found.
    m_portCombo->setInsertPolicy(QComboBox::NoInsert);
    m_portCombo->lineEdit()->setPlaceholderText(PortHintText);
    m_portMissingLabel = new QLabel(PortNotFoundText, m_serialGroup);
    m_portMissingLabel->setObjectName(QStringLiteral("portMissingLabel"));
    // The width of 'not found' is reserved even while the label is empty.
    m_portMissingLabel->setMinimumWidth(m_portMissingLabel->sizeHint().width());
    {
        QPalette p = m_portMissingLabel->palette();
        p.setColor(QPalette::WindowText, QColor(Qt::red));
        m_portMissingLabel->setPalette(p);
    }
    // Every edit or selection checks again whether the port exists.
    connect(m_portCombo, &QComboBox::currentTextChanged, this, [this] { UpdatePortMissing(); });
    m_baudCombo = new QComboBox(m_serialGroup);
    m_baudCombo->setObjectName(QStringLiteral("baudCombo"));
    m_baudCombo->addItems(BaudItems);
    m_parityGroup = new RadioGroup(QStringLiteral("Parity"),
                                   {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")}, 1,
                                   m_serialGroup);
    m_parityGroup->setObjectName(QStringLiteral("parityGroup"));
    m_dataBitsGroup = new RadioGroup(QStringLiteral("Data Bits"), {QStringLiteral("7"), QStringLiteral("8")},
                                     2, m_serialGroup);
    m_dataBitsGroup->setObjectName(QStringLiteral("dataBitsGroup"));
    m_stopBitsGroup = new RadioGroup(QStringLiteral("Stop Bits"), {QStringLiteral("1"), QStringLiteral("2")},
                                     2, m_serialGroup);
    m_stopBitsGroup->setObjectName(QStringLiteral("stopBitsGroup"));
    {
        auto *form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignLeft);
        auto *lPort = new QLabel(QStringLiteral("Serial Port"), m_serialGroup);
        lPort->setBuddy(m_portCombo);
        auto *lBaud = new QLabel(QStringLiteral("Baud Rate"), m_serialGroup);
        lBaud->setBuddy(m_baudCombo);
        auto *port = new QHBoxLayout;
        port->addWidget(m_portCombo, 1);
        port->addWidget(m_portMissingLabel);
        form->addRow(lPort, port);
        form->addRow(lBaud, m_baudCombo);
        auto *bits = new QVBoxLayout;
        bits->addWidget(m_dataBitsGroup);
        bits->addWidget(m_stopBitsGroup);
        auto *radios = new QHBoxLayout;
        radios->addWidget(m_parityGroup);
        radios->addLayout(bits);
        auto *v = new QVBoxLayout(m_serialGroup);
        v->addLayout(form);
        v->addLayout(radios);
    }

    m_tcpGroup = new QGroupBox(QStringLiteral("TCP Settings"), this);
    m_tcpGroup->setObjectName(QStringLiteral("tcpGroup"));
    m_hostEdit = new QLineEdit(m_tcpGroup);
    m_hostEdit->setObjectName(QStringLiteral("hostEdit"));
    m_tcpPortEdit = new QLineEdit(m_tcpGroup);
    m_tcpPortEdit->setObjectName(QStringLiteral("tcpPortEdit"));
    // eventFilter checks this field when it loses focus.
    m_tcpPortEdit->installEventFilter(this);
    {
        auto *form = new QFormLayout(m_tcpGroup);
        auto *lHost = new QLabel(QStringLiteral("Indicator Hostname/IP"), m_tcpGroup);
        lHost->setBuddy(m_hostEdit);
        auto *lPort = new QLabel(QStringLiteral("TCP Port"), m_tcpGroup);
        lPort->setBuddy(m_tcpPortEdit);
        form->addRow(lHost, m_hostEdit);
        form->addRow(lPort, m_tcpPortEdit);
    }

    m_addressGroup = new QGroupBox(QStringLiteral("Unit Address"), this);
    m_addressGroup->setObjectName(QStringLiteral("addressGroup"));
    m_addressCombo = new QComboBox(m_addressGroup);
    m_addressCombo->setObjectName(QStringLiteral("addressCombo"));
    // The item index equals the address: 0 is Any and 1..31 are serial addresses, which
    // UnitAddress and LoadFromStore rely on.
    m_addressCombo->addItem(QStringLiteral("Any"));
    for (int k = 1; k <= 31; ++k)
        m_addressCombo->addItem(QString::number(k));
    {
        auto *h = new QHBoxLayout(m_addressGroup);
        h->addWidget(m_addressCombo);
        h->addStretch(1);
    }

    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    m_okButton = okCancel.Ok;
    m_cancelButton = okCancel.Cancel;
    // OK and Cancel only close the dialog; checking and saving happen afterwards in SaveToStore.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Fills the widgets with defaults, which LoadFromStore later replaces with stored values.
    FormCreate(Ports);
}

void ConnectionDialog::FormCreate(const QStringList &Ports)
{
    m_portCombo->clear();
    m_portCombo->setCurrentIndex(-1);
    m_portCombo->addItems(Ports);

    m_connectionGroup->SetItemIndex(0);
    SetSerialPortName(DefaultSerialPort(*m_portCombo));
    m_baudCombo->setCurrentIndex(m_baudCombo->findText(QStringLiteral("9600")));
    m_dataBitsGroup->SetItemIndex(1);
    m_stopBitsGroup->SetItemIndex(0);
    m_parityGroup->SetItemIndex(0);
    m_addressCombo->setCurrentIndex(0);
    m_hostEdit->setText(QStringLiteral("192.168.1.70"));
    m_tcpPortEdit->setText(QStringLiteral("2222"));

    LayOut();
    // Shows the serial group, hides the others, and lays the dialog out again with the serial
    // heights.
    RGConnectionClick();
}

// One group box shows in the place of the other: both stand at the same left
// edge, and the dialog is as wide as the serial group plus its margins. It is
// as high as the group shown needs (the TCP group is the shorter one, and the
// unit address belongs to the serial link only).
void ConnectionDialog::LayOut()
{
    const bool tcp = m_connectionGroup->ItemIndex() == 1;
    const QSize serial = m_serialGroup->sizeHint();
    // Both groups share the width of the wider one, which is at least 260 pixels.
    const int groupWidth = qMax(serial.width(), qMax(m_tcpGroup->sizeHint().width(), 260));
    int y = Gap;
    const int rgHeight = m_connectionGroup->sizeHint().height();
    m_connectionGroup->setGeometry(EdgeLeft, y, groupWidth, rgHeight);
    y += rgHeight + Gap;
    const int tcpHeight = m_tcpGroup->sizeHint().height();
    m_serialGroup->setGeometry(EdgeLeft, y, groupWidth, serial.height());
    // Both groups get the same top; only the visible one is seen there.
    m_tcpGroup->setGeometry(EdgeLeft, y, groupWidth, tcpHeight);
    y += (tcp ? tcpHeight : serial.height()) + Gap;
    const int uaHeight = m_addressGroup->sizeHint().height();
    m_addressGroup->setGeometry(EdgeLeft, y, groupWidth, uaHeight);
    // The hidden address group keeps its place under the TCP group but adds no height.
    if (!tcp)
        y += uaHeight + Gap;
    y += 4;
    const QSize ok = m_okButton->sizeHint().expandedTo(QSize(84, 0));
    // With groupWidth 300 the dialog is 300 + 2*8 + 8 = 324 pixels wide.
    const int dialogWidth = groupWidth + 2 * EdgeLeft + 8;
    // Buttons are at least 84 pixels wide and right-aligned to the groups: with groupWidth 300 and
    // 84-pixel buttons, Cancel starts at 8+300-84 = 224 and OK at 8+300-168-8 = 132.
    m_cancelButton->setGeometry(EdgeLeft + groupWidth - ok.width(), y, ok.width(), ok.height());
    m_okButton->setGeometry(EdgeLeft + groupWidth - 2 * ok.width() - Gap, y, ok.width(), ok.height());
    y += ok.height() + Gap + 4;
    // The size is fixed, so the user cannot resize the dialog.
    setFixedSize(dialogWidth, y);
}

void ConnectionDialog::SetSerialPortName(const QString &Name)
{
    // An empty name selects nothing, and an unlisted one, such as a pty path, is written into the
    // edit field.
    const int index = Name.isEmpty() ? -1 : m_portCombo->findText(Name);
    m_portCombo->setCurrentIndex(index);
    if (index < 0)
        m_portCombo->setEditText(Name);
    UpdatePortMissing();
}

bool ConnectionDialog::SerialPortMissing() const
{
    return PortMissing(*m_portCombo, m_portCombo->currentText());
}

void ConnectionDialog::UpdatePortMissing()
{
    const bool missing = SerialPortMissing();
    // Keeps its place when hidden, so the field does not jump.
    m_portMissingLabel->setText(missing ? PortNotFoundText : QString());
    m_portMissingLabel->setToolTip(missing ? QStringLiteral("No port of this name is present now")
                                           : QString());
}

void ConnectionDialog::RGConnectionClick()
{
    // Index 1 is TCP; the unit address is hidden together with the serial group.
    const bool tcp = m_connectionGroup->ItemIndex() == 1;
    m_serialGroup->setVisible(!tcp);
    m_addressGroup->setVisible(!tcp);
    m_tcpGroup->setVisible(tcp);
    LayOut();
}

// This only checks that the text is an integer: 70000 passes here, and TcpLink::Open refuses it
// later.
bool ConnectionDialog::EdtTcpPortExit()
{
    bool ok = false;
    ParseInt(m_tcpPortEdit->text(), ok);
    return ok;
}

bool ConnectionDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    // isVisible skips focus changes while the dialog is hidden or closing.
    if (Watched == m_tcpPortEdit && Event->type() == QEvent::FocusOut && isVisible()) {
        const auto *fe = static_cast<QFocusEvent *>(Event);
        QWidget *next = QApplication::focusWidget();
        // Leaving towards Cancel closes the dialog without a check.
        if (IsFocusMoveWithinWindow(fe->reason()) && next != m_cancelButton && !EdtTcpPortExit()) {
            HoldFocus(m_tcpPortEdit, next);
            const QString message = NotAnIntegerMessage(m_tcpPortEdit->text());
            QPointer<ConnectionDialog> self(this);
            // The message is shown from the event loop once the focus change has finished, not
            // inside the focus event; self guards against the dialog being gone by then.
            QTimer::singleShot(0, this, [self, message] {
                if (self)
                    self->m_ui.ShowError(message);
            });
        }
    }
    // The event is always passed on, never consumed.
    return QDialog::eventFilter(Watched, Event);
}

void ConnectionDialog::LoadFromStore(const ConfigStore &Store)
{
    // The stored type indexes the radio group directly: 0 serial, 1 TCP.
    m_connectionGroup->SetItemIndex(Store.GetConnectionType());
    const QString port = Store.GetSerialPort();
#ifndef Q_OS_WIN
    // "COM1", the stored default, names no port here.
    if (port == QStringLiteral("COM1") && PortMissing(*m_portCombo, port))
        SetSerialPortName(DefaultSerialPort(*m_portCombo));
    else
#endif
        SetSerialPortName(port);
    // A rate missing from BaudItems, such as 4000, gives index -1: nothing is selected, and
    // SaveToStore then fails on an empty baud text.
    m_baudCombo->setCurrentIndex(m_baudCombo->findText(QString::number(Store.GetBaudRate())));
    // 7 data bits is index 0 and 8 is index 1; likewise 1 stop bit is index 0 and 2 is index 1.
    m_dataBitsGroup->SetItemIndex(Store.GetDataBits() - 7);
    m_stopBitsGroup->SetItemIndex(Store.GetStopBits() - 1);
    const int parity = Store.GetParityBits();
    m_parityGroup->SetItemIndex(parity >= 0 && parity <= 2 ? parity : 0);
    const int address = Store.GetSerialAddress();
    // 99 and 0 select Any and 1..31 that address; anything else, such as 45, selects no item,
    // which UnitAddress also reads as 99.
    m_addressCombo->setCurrentIndex(address == 99 ? 0 : (address >= 0 && address <= 31 ? address : -1));
    m_hostEdit->setText(Store.GetTcpHostname());
    m_tcpPortEdit->setText(QString::number(Store.GetTcpPort()));
    // Shows the stored connection's group and lays the dialog out for it.
    RGConnectionClick();
}

int ConnectionDialog::UnitAddress() const
{
    // TCP, Any, or no selection gives 99.
    if (m_connectionGroup->ItemIndex() == 1 || m_addressCombo->currentIndex() <= 0)
        return 99;
    return m_addressCombo->currentIndex();
}

bool ConnectionDialog::SaveToStore(ConfigStore &Store, QString *Error) const
{
    const auto fail = [Error](const QString &Field, const QString &Text) {
        if (Error)
            *Error = Field + QStringLiteral(": ") + NotAnIntegerMessage(Text);
        return false;
    };
    bool ok = false;
    // Values are written in field order, so when a later field fails, the ones before it are
    // already in the store.
    Store.SetConnectionType(m_connectionGroup->ItemIndex() == 1 ? 1 : 0);
    Store.SetSerialPort(m_portCombo->currentText().trimmed());
    // With nothing selected the baud text is empty and fails as such.
    const QString baudText = m_baudCombo->currentIndex() >= 0 ? m_baudCombo->currentText() : QString();
    const int baud = ParseInt(baudText, ok);
    if (!ok)
        return fail(QStringLiteral("Baud Rate"), baudText);
    Store.SetBaudRate(baud);
    // Data and stop bits are read from the checked button's caption: 7 or 8, 1 or 2.
    const QString dataText = m_dataBitsGroup->ItemIndex() >= 0
            ? m_dataBitsGroup->Button(m_dataBitsGroup->ItemIndex())->text()
            : QString();
    const int dataBits = ParseInt(dataText, ok);
    if (!ok)
        return fail(QStringLiteral("Data Bits"), dataText);
    Store.SetDataBits(dataBits);
    const QString stopText = m_stopBitsGroup->ItemIndex() >= 0
            ? m_stopBitsGroup->Button(m_stopBitsGroup->ItemIndex())->text()
            : QString();
    const int stopBits = ParseInt(stopText, ok);
    if (!ok)
        return fail(QStringLiteral("Stop Bits"), stopText);
    Store.SetStopBits(stopBits);
    // With no parity selected, 0 is stored.
    Store.SetParityBits(qMax(0, m_parityGroup->ItemIndex()));
    Store.SetSerialAddress(UnitAddress());
    // The host is stored untrimmed and unchecked; only the TCP port must be an integer, and it is
    // checked even when serial is chosen.
    Store.SetTcpHostname(m_hostEdit->text());
    const int port = ParseInt(m_tcpPortEdit->text(), ok);
    if (!ok)
        return fail(QStringLiteral("TCP Port"), m_tcpPortEdit->text());
    Store.SetTcpPort(port);
    return true;
}

LinkSettings ConnectionDialog::ChosenLink() const
{
    LinkSettings s;
    // Reads the same widgets as SaveToStore but without checks; CreateLinkFromDialog calls it only
    // after SaveToStore has succeeded, so the numbers parse.
    s.ConnectionType = m_connectionGroup->ItemIndex() == 1 ? 1 : 0;
    s.SerialPort = m_portCombo->currentText().trimmed();
    s.BaudRate = m_baudCombo->currentText().toInt();
    // Index 0 or 1 gives 7 or 8 data bits, and likewise 1 or 2 stop bits.
    s.DataBits = m_dataBitsGroup->ItemIndex() + 7;
    s.StopBits = m_stopBitsGroup->ItemIndex() + 1;
    s.Parity = qMax(0, m_parityGroup->ItemIndex());
    s.SerialAddress = UnitAddress();
    s.TcpHostname = m_hostEdit->text();
    s.TcpPort = m_tcpPortEdit->text().trimmed().toInt();
    return s;
}

// Returns nullptr when the dialog is cancelled or a field fails to parse; UnitAddress is set only
// when a link is returned.
std::unique_ptr<IndicatorLink> CreateLinkFromDialog(QWidget *Parent, ConfigStore &Store,
                                               UserInteraction &Ui, int &UnitAddress)
{
    ConnectionDialog dialog(Ui, Parent);
    dialog.LoadFromStore(Store);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    QString error;
    if (!dialog.SaveToStore(Store, &error)) {
        // The error names the field, for example TCP Port: 'abc' is not a valid integer value.
        Ui.ShowError(error);
        return nullptr;
    }
    UnitAddress = dialog.UnitAddress();
    // The link is made from the dialog's values: without a configuration
    // file the store drops what it is given.
    return CreateLink(dialog.ChosenLink());
}
