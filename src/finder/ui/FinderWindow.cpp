#include "finder/ui/FinderWindow.h"

#include <algorithm>

#include "config/ConfigStore.h"
#include "config/UserInteraction.h"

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

FinderWindow::FinderWindow(UserInteraction &Ui, QWidget *Parent, int LocalPort)
    : QDialog(Parent), m_ui(Ui), m_finder(LocalPort)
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

    connect(BtnFind, &QPushButton::clicked, this, &FinderWindow::BtnFindClick);
    connect(BtnWeb, &QPushButton::clicked, this, &FinderWindow::BtnWebClick);
    connect(BtnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnClose, &QPushButton::clicked, this, &FinderWindow::BtnCloseClick);
    connect(StringGridNetDevices, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int, int) { StringGridNetDevicesSelectCell(Row); });
    connect(&m_finder, &DeviceFinder::deviceFound, this, &FinderWindow::AddRow);
    connect(&m_finder, &DeviceFinder::deviceDropped, this, &FinderWindow::ShowDropped);
    m_finder.Socket().OnInvalidHost = [this](bool &Handled) {
        m_ui.ShowError(QStringLiteral("Invalid Hostname/IP Address: ") + CBInterfaces->currentText());
        Handled = true;
    };

    // Wide enough for every column title, where the screen allows.
    {
        const QHeaderView *header = StringGridNetDevices->horizontalHeader();
        int titles = 0;
        for (int c = 0; c < header->count(); ++c)
            titles += header->sectionSizeHint(c);
        int width = std::max(960, titles + 64);
        if (const QScreen *s = screen())
            width = std::min(width, s->availableGeometry().width());
        resize(width, 305);
    }

    CBInterfaces->setEditText(QStringLiteral("192.168.0.255"));
    BtnConnect->setEnabled(false);
    BtnWeb->setEnabled(false);
    SetInterfaces(SystemInterfaces());
}

void FinderWindow::SetInterfaces(const QList<FinderInterface> &Interfaces)
{
    m_interfaces = Interfaces;
    const QString text = CBInterfaces->currentText();
    CBInterfaces->clear();
    CBInterfaces->addItems(InterfaceItems(m_interfaces));
    CBInterfaces->setEditText(text);
}

void FinderWindow::SetConnectAllowed(bool Allowed)
{
    m_connectAllowed = Allowed;
    StringGridNetDevicesSelectCell(StringGridNetDevices->currentRow());
}

void FinderWindow::ClearGrid()
{
    StringGridNetDevices->setRowCount(0);
    lblListFull->hide();
    StringGridNetDevicesSelectCell(-1);
}

void FinderWindow::BtnFindClick()
{
    ClearGrid();
    try {
        m_finder.Find(CBInterfaces->currentText(), m_interfaces);
    } catch (const std::exception &e) {
        m_ui.ShowError(QString::fromStdString(e.what()));
    }
}

void FinderWindow::AddRow(int Index)
{
    const QStringList columns = m_finder.Devices().at(Index).Columns();
    const int row = StringGridNetDevices->rowCount();
    StringGridNetDevices->insertRow(row);
    for (int c = 0; c < columns.size(); ++c)
        StringGridNetDevices->setItem(row, c, new QTableWidgetItem(columns.at(c)));
}

void FinderWindow::ShowDropped()
{
    lblListFull->setText(QStringLiteral("Only the first %1 answers are listed; %2 more were not.")
                             .arg(DeviceFinder::MaxDevices)
                             .arg(m_finder.Dropped()));
    lblListFull->show();
}

void FinderWindow::StringGridNetDevicesSelectCell(int Row)
{
    const bool enable = Row >= 0 && Row < StringGridNetDevices->rowCount() && m_connectAllowed;
    BtnConnect->setEnabled(enable);
    BtnWeb->setEnabled(enable);
}

FoundIndicator FinderWindow::SelectedDevice() const
{
    const int row = StringGridNetDevices->currentRow();
    if (row < 0 || row >= m_finder.Devices().size())
        return {};
    return m_finder.Devices().at(row);
}

QString FinderWindow::WebAddress(const QString &Host)
{
    return QStringLiteral("http://") + Host + QStringLiteral("/");
}

void FinderWindow::BtnWebClick()
{
    const QString host = BtnConnect->isEnabled() ? SelectedDevice().IPAddress : QString();
    QDesktopServices::openUrl(QUrl(WebAddress(host)));
}

void FinderWindow::BtnCloseClick()
{
    reject();
}

bool RunDeviceFinder(FinderWindow &Finder, ConfigStore &Store)
{
    Finder.CBInterfaces->setEditText(Store.GetDeviceFinderAddress());
    const bool connect = Finder.exec() == QDialog::Accepted;
    if (connect) {
        const FoundIndicator device = Finder.SelectedDevice();
        Store.SetConnectionType(1);
        Store.SetTcpHostname(device.IPAddress);
        // A port the answer gives out of range (or not a number) is not taken.
        bool ok = false;
        const int port = device.TCPPort.trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            Store.SetTcpPort(port);
    }
    Store.SetDeviceFinderAddress(Finder.CBInterfaces->currentText());
    return connect;
}
