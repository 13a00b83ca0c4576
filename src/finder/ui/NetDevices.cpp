/*
 * Shows a modal Network Devices list: a DeviceFinder sends the request to the address in
 * CBInterfaces and emits DeviceFound per answer, and each answer becomes a table row. The current
 * cell decides whether Connect and the web button are enabled; Connect accepts the dialog.
 * RunDeviceFinder then stores the current row's address and port in the viewer settings. Only one
 * row can be chosen at a time, and the current row is what SelectedDevice returns.
 */
#include "finder/ui/NetDevices.h"

#include <algorithm>

#include "config/dmViewer.h"
#include "link/UserInteraction.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

TfrmNetworkDevices::TfrmNetworkDevices(UserInteraction &Ui, QWidget *Parent, int LocalPort)
    : QDialog(Parent), FUi(Ui), FFinder(LocalPort)
{
    setObjectName(QStringLiteral("frmNetworkDevices"));
    setWindowTitle(QStringLiteral("Network Devices"));
    resize(960, 305);

    GrpBoxDevices = new QGroupBox(QStringLiteral("Network Devices"), this);
    GrpBoxDevices->setObjectName(QStringLiteral("GrpBoxDevices"));
    StringGridNetDevices = new QTableWidget(0, 9, GrpBoxDevices);
    StringGridNetDevices->setObjectName(QStringLiteral("StringGridNetDevices"));
    StringGridNetDevices->setHorizontalHeaderLabels(DeviceColumnTitles());
    StringGridNetDevices->verticalHeader()->hide();
    StringGridNetDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridNetDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time: Connect and the web page act on the current row.
    StringGridNetDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each column as wide as its title and its values, the last one taking
    // what is left: no title is cut (the grid scrolls when it must).
    StringGridNetDevices->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StringGridNetDevices->horizontalHeader()->setStretchLastSection(true);
    StringGridNetDevices->setWordWrap(false);
    StringGridNetDevices->setTextElideMode(Qt::ElideRight);
    lblListFull = new QLabel(GrpBoxDevices);
    lblListFull->setObjectName(QStringLiteral("lblListFull"));
    lblListFull->hide();
    auto *grid = new QVBoxLayout(GrpBoxDevices);
    grid->addWidget(StringGridNetDevices);
    grid->addWidget(lblListFull);

    LabelIPAddress = new QLabel(QStringLiteral("Interface List/IP Address/Broadcast/Hostname"), this);
    LabelIPAddress->setObjectName(QStringLiteral("LabelIPAddress"));
    CBInterfaces = new QComboBox(this);
    CBInterfaces->setObjectName(QStringLiteral("CBInterfaces"));
    CBInterfaces->setEditable(true);
    CBInterfaces->setMinimumContentsLength(32);
    CBInterfaces->setInsertPolicy(QComboBox::NoInsert);
    LabelIPAddress->setBuddy(CBInterfaces);

    const auto button = [this](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoDefault(false);
        return b;
    };
    BtnFind = button("BtnFind", QStringLiteral("Find Devices"));
    BtnWeb = button("BtnWeb", QStringLiteral("http://"));
    BtnConnect = button("BtnConnect", QStringLiteral("Connect"));
    BtnClose = button("BtnClose", QStringLiteral("Close"));
    BtnFind->setDefault(true);

    auto *bottom = new QGridLayout;
    bottom->addWidget(LabelIPAddress, 0, 0);
    bottom->addWidget(CBInterfaces, 1, 0);
    bottom->setColumnStretch(0, 1);
    bottom->addWidget(BtnFind, 1, 1);
    bottom->addWidget(BtnWeb, 1, 2);
    bottom->addWidget(BtnConnect, 1, 3);
    bottom->addWidget(BtnClose, 1, 4);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GrpBoxDevices, 1);
    layout->addLayout(bottom);

    connect(BtnFind, &QPushButton::clicked, this, &TfrmNetworkDevices::BtnFindClick);
    connect(BtnWeb, &QPushButton::clicked, this, &TfrmNetworkDevices::BtnWebClick);
    connect(BtnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnClose, &QPushButton::clicked, this, &TfrmNetworkDevices::BtnCloseClick);
    // Only the new current row matters; it is -1 when the table loses its current cell, which
    // disables both buttons.
    connect(StringGridNetDevices, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int, int) { StringGridNetDevicesSelectCell(Row); });
    connect(&FFinder, &DeviceFinder::DeviceFound, this, &TfrmNetworkDevices::AddRow);
    connect(&FFinder, &DeviceFinder::DeviceDropped, this, &TfrmNetworkDevices::ShowDropped);
    // Setting Handled makes the socket retry the look-up once after the message; a second failure
    // throws, and BtnFindClick shows it.
    FFinder.Socket().OnInvalidHost = [this](bool &Handled) {
        FUi.ShowError(QStringLiteral("Invalid Hostname/IP Address: ") + CBInterfaces->currentText());
        Handled = true;
    };

    // Wide enough for every column title, where the screen allows.
    {
        const QHeaderView *header = StringGridNetDevices->horizontalHeader();
        int titles = 0;
        for (int c = 0; c < header->count(); ++c)
            titles += header->sectionSizeHint(c);
        // For example, titles summing to 1000 give 1064, which a screen 1024 wide then caps.
        int width = std::max(960, titles + 64);
        if (const QScreen *s = screen())
            width = std::min(width, s->availableGeometry().width());
        resize(width, 305);
    }

    CBInterfaces->setEditText(QStringLiteral("192.168.0.255"));
    // No row yet, so nothing to connect to or browse.
    BtnConnect->setEnabled(false);
    BtnWeb->setEnabled(false);
    SetInterfaces(SystemInterfaces());
}

void TfrmNetworkDevices::SetInterfaces(const QList<FinderInterface> &Interfaces)
{
    FInterfaces = Interfaces;
    // The typed text is kept across clear(), which would otherwise drop it.
    const QString text = CBInterfaces->currentText();
    CBInterfaces->clear();
    CBInterfaces->addItems(InterfaceItems(FInterfaces));
    CBInterfaces->setEditText(text);
}

void TfrmNetworkDevices::SetConnectAllowed(bool Allowed)
{
    FConnectAllowed = Allowed;
    // Re-evaluates the buttons for the current row under the new rule.
    StringGridNetDevicesSelectCell(StringGridNetDevices->currentRow());
}

void TfrmNetworkDevices::ClearGrid()
{
    StringGridNetDevices->setRowCount(0);
    lblListFull->hide();
    // -1 disables Connect and the web button while the table is empty.
    StringGridNetDevicesSelectCell(-1);
}

void TfrmNetworkDevices::BtnFindClick()
{
    // Rows are cleared first because every answer to the new request appends one.
    ClearGrid();
    try {
        FFinder.Find(CBInterfaces->currentText(), FInterfaces);
    } catch (const std::exception &e) {
        // Look-up and send errors are shown here and the window stays open.
        FUi.ShowError(QString::fromStdString(e.what()));
    }
}

void TfrmNetworkDevices::AddRow(int Index)
{
    // Index is a position in FFinder.Devices(); the row goes at the end of the table.
    const QStringList columns = FFinder.Devices().at(Index).Columns();
    const int row = StringGridNetDevices->rowCount();
    StringGridNetDevices->insertRow(row);
    for (int c = 0; c < columns.size(); ++c)
        StringGridNetDevices->setItem(row, c, new QTableWidgetItem(columns.at(c)));
}

void TfrmNetworkDevices::ShowDropped()
{
    lblListFull->setText(QStringLiteral("Only the first %1 answers are listed; %2 more were not.")
                             .arg(DeviceFinder::MaxDevices)
                             .arg(FFinder.Dropped()));
    lblListFull->show();
}

void TfrmNetworkDevices::StringGridNetDevicesSelectCell(int Row)
{
    // All three must hold: with 3 rows, row 2 enables both buttons, row 3 or -1 does not, and
    // neither does any row while FConnectAllowed is false.
    const bool enable = Row >= 0 && Row < StringGridNetDevices->rowCount() && FConnectAllowed;
    BtnConnect->setEnabled(enable);
    BtnWeb->setEnabled(enable);
}

TTarventoDevice TfrmNetworkDevices::SelectedDevice() const
{
    // The current row, checked against the finder's list; out of range gives an empty device.
    const int row = StringGridNetDevices->currentRow();
    if (row < 0 || row >= FFinder.Devices().size())
        return {};
    return FFinder.Devices().at(row);
}

QString TfrmNetworkDevices::WebAddress(const QString &Host)
{
    return QStringLiteral("http://") + Host + QStringLiteral("/");
}

void TfrmNetworkDevices::BtnWebClick()
{
    // The selected device's address is used only while Connect is enabled, that is, while a valid
    // row is current and a connection is allowed.
    const QString host = BtnConnect->isEnabled() ? SelectedDevice().IPAddress : QString();
    QDesktopServices::openUrl(QUrl(WebAddress(host)));
}

void TfrmNetworkDevices::BtnCloseClick()
{
    // Same as the window's close box: exec returns Rejected, so RunDeviceFinder stores no
    // connection.
    reject();
}

bool RunDeviceFinder(TfrmNetworkDevices &Finder, TdatViewer &Store)
{
    // The stored address is put into the list before the modal run.
    Finder.CBInterfaces->setEditText(Store.GetDeviceFinderAddress());
    const bool connect = Finder.exec() == QDialog::Accepted;
    if (connect) {
        const TTarventoDevice device = Finder.SelectedDevice();
        // Written only after Connect: the current row's address becomes the TCP host name.
        Store.SetConnectionType(1);
        Store.SetTcpHostname(device.IPAddress);
        // A port the answer gives out of range (or not a number) is not taken.
        bool ok = false;
        const int port = device.TCPPort.trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            Store.SetTcpPort(port);
    }
    // Saved whether the window ended with Connect or Close.
    Store.SetDeviceFinderAddress(Finder.CBInterfaces->currentText());
    return connect;
}
