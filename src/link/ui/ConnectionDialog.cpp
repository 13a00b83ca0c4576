#include "link/ui/ConnectionDialog.h"

#include "widgets/FocusGuard.h"
#include "widgets/RadioGroup.h"
#include "config/ConfigStore.h"
#include "link/Link.h"
#include "config/UserInteraction.h"
#include "link/LinkConfigure.h"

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
constexpr int EdgeLeft = 8;
constexpr int Gap = 8;

int ParseInt(const QString &Text, bool &Ok)
{
    const int v = Text.trimmed().toInt(&Ok);
    return Ok ? v : 0;
}
} // namespace

const QStringList ConnectionDialog::BaudItems = {
    QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
    QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
    QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
    QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
    QStringLiteral("256000")};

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
    return QStringLiteral("COM1");
#else
    return Ports.count() > 0 ? Ports.itemText(0) : QString();
#endif
}

// Name is neither listed nor a device present now. A device the system does
// not list (a pty, a link to one) is there when its path is; a bare name
// stands for the node in /dev.
bool PortMissing(const QComboBox &Ports, const QString &Name)
{
    const QString name = Name.trimmed();
    if (name.isEmpty() || Ports.findText(name) >= 0)
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    return !QFileInfo::exists(path);
#endif
}

} // namespace

const QString ConnectionDialog::PortNotFoundText = QStringLiteral("not found");

QStringList ConnectionDialog::SystemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.portName();
    std::sort(ports.begin(), ports.end());
    ports.removeDuplicates();
    return ports + SerialPortsById();
}

QStringList ConnectionDialog::SerialPortsById(const QString &Folder)
{
    QStringList ports;
    // The links name the device node they stand for, whichever it is today.
    for (const QFileInfo &info : QDir(Folder).entryInfoList(
             QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        ports << info.absoluteFilePath();
    return ports;
}

ConnectionDialog::ConnectionDialog(UserInteraction &Ui, QWidget *Parent)
    : ConnectionDialog(Ui, SystemSerialPorts(), Parent)
{
}

ConnectionDialog::ConnectionDialog(UserInteraction &Ui, const QStringList &Ports, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(Ui)
{
    setObjectName(QStringLiteral("FrmComDialog"));
    setWindowTitle(QStringLiteral("Connection Settings"));

    RGConnection = new RadioGroup(QStringLiteral("Connection"),
                                  {QStringLiteral("Serial"), QStringLiteral("TCP")}, 2, this);
    RGConnection->setObjectName(QStringLiteral("RGConnection"));
    connect(RGConnection, &RadioGroup::indexClicked, this, [this] { RGConnectionClick(); });

    GBSerial = new QGroupBox(QStringLiteral("Serial Settings"), this);
    GBSerial->setObjectName(QStringLiteral("GBSerial"));
    CBSerialPort = new QComboBox(GBSerial);
    CBSerialPort->setObjectName(QStringLiteral("CBSerialPort"));
    CBSerialPort->setMinimumContentsLength(12);
    // Any device can be typed: one not plugged in yet, a pty, a by-id path.
    CBSerialPort->setEditable(true);
    CBSerialPort->setInsertPolicy(QComboBox::NoInsert);
    CBSerialPort->lineEdit()->setPlaceholderText(PortHintText);
    lblPortMissing = new QLabel(PortNotFoundText, GBSerial);
    lblPortMissing->setObjectName(QStringLiteral("lblPortMissing"));
    lblPortMissing->setMinimumWidth(lblPortMissing->sizeHint().width());
    {
        QPalette p = lblPortMissing->palette();
        p.setColor(QPalette::WindowText, QColor(Qt::red));
        lblPortMissing->setPalette(p);
    }
    connect(CBSerialPort, &QComboBox::currentTextChanged, this, [this] { UpdatePortMissing(); });
    CBBaud = new QComboBox(GBSerial);
    CBBaud->setObjectName(QStringLiteral("CBBaud"));
    CBBaud->addItems(BaudItems);
    RGParity = new RadioGroup(QStringLiteral("Parity"),
                              {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")},
                              1, GBSerial);
    RGParity->setObjectName(QStringLiteral("RGParity"));
    RGData = new RadioGroup(QStringLiteral("Data Bits"), {QStringLiteral("7"), QStringLiteral("8")},
                            2, GBSerial);
    RGData->setObjectName(QStringLiteral("RGData"));
    RGStop = new RadioGroup(QStringLiteral("Stop Bits"), {QStringLiteral("1"), QStringLiteral("2")},
                            2, GBSerial);
    RGStop->setObjectName(QStringLiteral("RGStop"));
    {
        auto *form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignLeft);
        auto *lPort = new QLabel(QStringLiteral("Serial Port"), GBSerial);
        lPort->setBuddy(CBSerialPort);
        auto *lBaud = new QLabel(QStringLiteral("Baud Rate"), GBSerial);
        lBaud->setBuddy(CBBaud);
        auto *port = new QHBoxLayout;
        port->addWidget(CBSerialPort, 1);
        port->addWidget(lblPortMissing);
        form->addRow(lPort, port);
        form->addRow(lBaud, CBBaud);
        auto *bits = new QVBoxLayout;
        bits->addWidget(RGData);
        bits->addWidget(RGStop);
        auto *radios = new QHBoxLayout;
        radios->addWidget(RGParity);
        radios->addLayout(bits);
        auto *v = new QVBoxLayout(GBSerial);
        v->addLayout(form);
        v->addLayout(radios);
    }

    GBTcp = new QGroupBox(QStringLiteral("TCP Settings"), this);
    GBTcp->setObjectName(QStringLiteral("GBTcp"));
    EdtIndHostname = new QLineEdit(GBTcp);
    EdtIndHostname->setObjectName(QStringLiteral("EdtIndHostname"));
    EdtTcpPort = new QLineEdit(GBTcp);
    EdtTcpPort->setObjectName(QStringLiteral("EdtTcpPort"));
    EdtTcpPort->installEventFilter(this);
    {
        auto *form = new QFormLayout(GBTcp);
        auto *lHost = new QLabel(QStringLiteral("Indicator Hostname/IP"), GBTcp);
        lHost->setBuddy(EdtIndHostname);
        auto *lPort = new QLabel(QStringLiteral("TCP Port"), GBTcp);
        lPort->setBuddy(EdtTcpPort);
        form->addRow(lHost, EdtIndHostname);
        form->addRow(lPort, EdtTcpPort);
    }

    GBUnitAddress = new QGroupBox(QStringLiteral("Unit Address"), this);
    GBUnitAddress->setObjectName(QStringLiteral("GBUnitAddress"));
    CBAddress = new QComboBox(GBUnitAddress);
    CBAddress->setObjectName(QStringLiteral("CBAddress"));
    CBAddress->addItem(QStringLiteral("Any"));
    for (int k = 1; k <= 31; ++k)
        CBAddress->addItem(QString::number(k));
    {
        auto *h = new QHBoxLayout(GBUnitAddress);
        h->addWidget(CBAddress);
        h->addStretch(1);
    }

    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate(Ports);
}

void ConnectionDialog::FormCreate(const QStringList &Ports)
{
    CBSerialPort->clear();
    CBSerialPort->setCurrentIndex(-1);
    CBSerialPort->addItems(Ports);

    RGConnection->SetItemIndex(0);
    SetSerialPortName(DefaultSerialPort(*CBSerialPort));
    CBBaud->setCurrentIndex(CBBaud->findText(QStringLiteral("9600")));
    RGData->SetItemIndex(1);
    RGStop->SetItemIndex(0);
    RGParity->SetItemIndex(0);
    CBAddress->setCurrentIndex(0);
    EdtIndHostname->setText(QStringLiteral("192.168.1.70"));
    EdtTcpPort->setText(QStringLiteral("2222"));

    LayOut();
    RGConnectionClick();
}

// One group box shows in the place of the other: both stand at the same left
// edge, and the dialog is as wide as the serial group plus its margins. It is
// as high as the group shown needs (the TCP group is the shorter one, and the
// unit address belongs to the serial link only).
void ConnectionDialog::LayOut()
{
    const bool tcp = RGConnection->ItemIndex() == 1;
    const QSize serial = GBSerial->sizeHint();
    const int groupWidth = qMax(serial.width(), qMax(GBTcp->sizeHint().width(), 260));
    int y = Gap;
    const int rgHeight = RGConnection->sizeHint().height();
    RGConnection->setGeometry(EdgeLeft, y, groupWidth, rgHeight);
    y += rgHeight + Gap;
    const int tcpHeight = GBTcp->sizeHint().height();
    GBSerial->setGeometry(EdgeLeft, y, groupWidth, serial.height());
    GBTcp->setGeometry(EdgeLeft, y, groupWidth, tcpHeight);
    y += (tcp ? tcpHeight : serial.height()) + Gap;
    const int uaHeight = GBUnitAddress->sizeHint().height();
    GBUnitAddress->setGeometry(EdgeLeft, y, groupWidth, uaHeight);
    if (!tcp)
        y += uaHeight + Gap;
    y += 4;
    const QSize ok = BtnOk->sizeHint().expandedTo(QSize(84, 0));
    const int dialogWidth = groupWidth + 2 * EdgeLeft + 8;
    BtnCancel->setGeometry(EdgeLeft + groupWidth - ok.width(), y, ok.width(), ok.height());
    BtnOk->setGeometry(EdgeLeft + groupWidth - 2 * ok.width() - Gap, y, ok.width(), ok.height());
    y += ok.height() + Gap + 4;
    setFixedSize(dialogWidth, y);
}

void ConnectionDialog::SetSerialPortName(const QString &Name)
{
    const int index = Name.isEmpty() ? -1 : CBSerialPort->findText(Name);
    CBSerialPort->setCurrentIndex(index);
    if (index < 0)
        CBSerialPort->setEditText(Name);
    UpdatePortMissing();
}

bool ConnectionDialog::SerialPortMissing() const { return PortMissing(*CBSerialPort, CBSerialPort->currentText()); }

void ConnectionDialog::UpdatePortMissing()
{
    const bool missing = SerialPortMissing();
    // Keeps its place when hidden, so the field does not jump.
    lblPortMissing->setText(missing ? PortNotFoundText : QString());
    lblPortMissing->setToolTip(missing ? QStringLiteral("No port of this name is present now")
                                       : QString());
}

void ConnectionDialog::RGConnectionClick()
{
    const bool tcp = RGConnection->ItemIndex() == 1;
    GBSerial->setVisible(!tcp);
    GBUnitAddress->setVisible(!tcp);
    GBTcp->setVisible(tcp);
    LayOut();
}

bool ConnectionDialog::EdtTcpPortExit()
{
    bool ok = false;
    ParseInt(EdtTcpPort->text(), ok);
    return ok;
}

bool ConnectionDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == EdtTcpPort && Event->type() == QEvent::FocusOut && isVisible()) {
        const auto *fe = static_cast<QFocusEvent *>(Event);
        QWidget *next = QApplication::focusWidget();
        // Leaving towards Cancel closes the dialog without a check.
        if (IsFocusMoveWithinWindow(fe->reason()) && next != BtnCancel && !EdtTcpPortExit()) {
            HoldFocus(EdtTcpPort, next);
            const QString message = NotAnIntegerMessage(EdtTcpPort->text());
            QPointer<ConnectionDialog> self(this);
            QTimer::singleShot(0, this, [self, message] {
                if (self)
                    self->m_ui.ShowError(message);
            });
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void ConnectionDialog::LoadFromStore(const ConfigStore &Store)
{
    RGConnection->SetItemIndex(Store.GetConnectionType());
    const QString port = Store.GetSerialPort();
#ifndef Q_OS_WIN
    // "COM1", the stored default, names no port here.
    if (port == QStringLiteral("COM1") && PortMissing(*CBSerialPort, port))
        SetSerialPortName(DefaultSerialPort(*CBSerialPort));
    else
#endif
        SetSerialPortName(port);
    CBBaud->setCurrentIndex(CBBaud->findText(QString::number(Store.GetBaudRate())));
    RGData->SetItemIndex(Store.GetDataBits() - 7);
    RGStop->SetItemIndex(Store.GetStopBits() - 1);
    const int parity = Store.GetParityBits();
    RGParity->SetItemIndex(parity >= 0 && parity <= 2 ? parity : 0);
    const int address = Store.GetSerialAddress();
    CBAddress->setCurrentIndex(address == 99 ? 0 : (address >= 0 && address <= 31 ? address : -1));
    EdtIndHostname->setText(Store.GetTcpHostname());
    EdtTcpPort->setText(QString::number(Store.GetTcpPort()));
    RGConnectionClick();
}

int ConnectionDialog::UnitAddress() const
{
    if (RGConnection->ItemIndex() == 1 || CBAddress->currentIndex() <= 0)
        return 99;
    return CBAddress->currentIndex();
}

bool ConnectionDialog::SaveToStore(ConfigStore &Store, QString *Error) const
{
    const auto fail = [Error](const QString &Field, const QString &Text) {
        if (Error)
            *Error = Field + QStringLiteral(": ") + NotAnIntegerMessage(Text);
        return false;
    };
    bool ok = false;
    Store.SetConnectionType(RGConnection->ItemIndex() == 1 ? 1 : 0);
    Store.SetSerialPort(CBSerialPort->currentText().trimmed());
    const QString baudText = CBBaud->currentIndex() >= 0 ? CBBaud->currentText() : QString();
    const int baud = ParseInt(baudText, ok);
    if (!ok)
        return fail(QStringLiteral("Baud Rate"), baudText);
    Store.SetBaudRate(baud);
    const QString dataText = RGData->ItemIndex() >= 0 ? RGData->Button(RGData->ItemIndex())->text()
                                                      : QString();
    const int dataBits = ParseInt(dataText, ok);
    if (!ok)
        return fail(QStringLiteral("Data Bits"), dataText);
    Store.SetDataBits(dataBits);
    const QString stopText = RGStop->ItemIndex() >= 0 ? RGStop->Button(RGStop->ItemIndex())->text()
                                                      : QString();
    const int stopBits = ParseInt(stopText, ok);
    if (!ok)
        return fail(QStringLiteral("Stop Bits"), stopText);
    Store.SetStopBits(stopBits);
    Store.SetParityBits(qMax(0, RGParity->ItemIndex()));
    Store.SetSerialAddress(UnitAddress());
    Store.SetTcpHostname(EdtIndHostname->text());
    const int port = ParseInt(EdtTcpPort->text(), ok);
    if (!ok)
        return fail(QStringLiteral("TCP Port"), EdtTcpPort->text());
    Store.SetTcpPort(port);
    return true;
}

std::unique_ptr<IndicatorLink> CreateLinkFromDialog(QWidget *Parent, ConfigStore &Store,
                                               UserInteraction &Ui, int &UnitAddress)
{
    ConnectionDialog dialog(Ui, Parent);
    dialog.LoadFromStore(Store);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    QString error;
    if (!dialog.SaveToStore(Store, &error)) {
        Ui.ShowError(error);
        return nullptr;
    }
    UnitAddress = dialog.UnitAddress();
    // The link is made from the dialog's values: without a configuration
    // file the store drops what it is given.
    LinkSettings s;
    s.ConnectionType = dialog.RGConnection->ItemIndex() == 1 ? 1 : 0;
    s.SerialPort = dialog.CBSerialPort->currentText().trimmed();
    s.BaudRate = dialog.CBBaud->currentText().toInt();
    s.DataBits = dialog.RGData->ItemIndex() + 7;
    s.StopBits = dialog.RGStop->ItemIndex() + 1;
    s.Parity = qMax(0, dialog.RGParity->ItemIndex());
    s.SerialAddress = UnitAddress;
    s.TcpHostname = dialog.EdtIndHostname->text();
    s.TcpPort = dialog.EdtTcpPort->text().trimmed().toInt();
    return CreateLink(s);
}
