#include "finder/ui/FinderWindow.h"

#include <algorithm>

#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "fleet/ui/FleetDialog.h"
#include "settings/IndicatorSettings.h"
#include "settings/SettingsFile.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

FinderWindow::FinderWindow(UserInteraction &Ui, QWidget *Parent, int LocalPort)
    : QDialog(Parent), m_ui(Ui), m_finder(LocalPort)
{
    setObjectName(QStringLiteral("frmNetworkDevices"));
    setWindowTitle(QStringLiteral("Network Devices"));
    resize(960, 340);

    GrpBoxDevices = new QGroupBox(QStringLiteral("Network Devices"), this);
    GrpBoxDevices->setObjectName(QStringLiteral("GrpBoxDevices"));
    StringGridNetDevices = new QTableWidget(0, 9, GrpBoxDevices);
    StringGridNetDevices->setObjectName(QStringLiteral("StringGridNetDevices"));
    StringGridNetDevices->setHorizontalHeaderLabels(DeviceColumnTitles());
    StringGridNetDevices->verticalHeader()->hide();
    StringGridNetDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridNetDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl) for a backup or a comparison.
    StringGridNetDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    BtnBackUpSelected = button("BtnBackUpSelected", QStringLiteral("Back Up Selected..."));
    BtnCompareSelected = button("BtnCompareSelected", QStringLiteral("Compare Selected with File..."));
    BtnFind->setDefault(true);

    auto *bottom = new QGridLayout;
    bottom->addWidget(LabelIPAddress, 0, 0);
    bottom->addWidget(CBInterfaces, 1, 0);
    bottom->setColumnStretch(0, 1);
    bottom->addWidget(BtnFind, 1, 1);
    bottom->addWidget(BtnWeb, 1, 2);
    bottom->addWidget(BtnConnect, 1, 3);
    bottom->addWidget(BtnClose, 1, 4);
    // What acts on the selected rows lies under the list.
    auto *selected = new QHBoxLayout;
    selected->addWidget(BtnBackUpSelected);
    selected->addWidget(BtnCompareSelected);
    selected->addStretch(1);
    grid->addLayout(selected);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GrpBoxDevices, 1);
    layout->addLayout(bottom);

    connect(BtnFind, &QPushButton::clicked, this, &FinderWindow::BtnFindClick);
    connect(BtnWeb, &QPushButton::clicked, this, &FinderWindow::BtnWebClick);
    connect(BtnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnClose, &QPushButton::clicked, this, &FinderWindow::BtnCloseClick);
    connect(BtnBackUpSelected, &QPushButton::clicked, this, &FinderWindow::BtnBackUpSelectedClick);
    connect(BtnCompareSelected, &QPushButton::clicked, this, &FinderWindow::BtnCompareSelectedClick);
    connect(StringGridNetDevices, &QTableWidget::itemSelectionChanged, this, &FinderWindow::SelectionChanged);
    connect(&m_finder, &DeviceFinder::deviceFound, this, &FinderWindow::AddRow);
    connect(&m_finder, &DeviceFinder::deviceDropped, this, &FinderWindow::ShowDropped);
    m_finder.Socket().SetInvalidHostHandler([this](bool &Handled) {
        m_ui.ShowError(QStringLiteral("Invalid Hostname/IP Address: ") + CBInterfaces->currentText());
        Handled = true;
    });

    // Wide enough for every column title, where the screen allows.
    {
        const QHeaderView *header = StringGridNetDevices->horizontalHeader();
        int titles = 0;
        for (int c = 0; c < header->count(); ++c)
            titles += header->sectionSizeHint(c);
        int width = std::max(960, titles + 64);
        if (const QScreen *s = screen())
            width = std::min(width, s->availableGeometry().width());
        resize(width, 340);
    }

    m_chooseFolder = [this](const QString &Title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this, Title);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };

    CBInterfaces->setEditText(QStringLiteral("192.168.0.255"));
    SelectionChanged();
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
    SelectionChanged();
}

void FinderWindow::ClearGrid()
{
    StringGridNetDevices->setRowCount(0);
    lblListFull->hide();
    SelectionChanged();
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

QList<int> FinderWindow::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : StringGridNetDevices->selectionModel()->selectedRows())
        if (index.row() < m_finder.Devices().size())
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FinderWindow::SelectionChanged()
{
    const qsizetype selected = SelectedRows().size();
    // Connect and the web page take one indicator: with several rows
    // selected it would not be clear which.
    const bool one = selected == 1 && m_connectAllowed;
    BtnConnect->setEnabled(one);
    BtnWeb->setEnabled(one);
    BtnBackUpSelected->setEnabled(selected > 0);
    BtnCompareSelected->setEnabled(selected > 0);
}

FoundIndicator FinderWindow::SelectedDevice() const
{
    const QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return {};
    return m_finder.Devices().at(rows.first());
}

QList<FleetTarget> FinderWindow::SelectedTargets() const
{
    QList<FleetTarget> targets;
    QSet<QString> taken;
    for (const int row : SelectedRows()) {
        const FoundIndicator &device = m_finder.Devices().at(row);
        FleetTarget target;
        target.Host = device.IPAddress;
        bool ok = false;
        const int port = device.TCPPort.trimmed().toInt(&ok);
        target.Port = ok && port >= 1 && port <= 65535 ? port : FleetDefaultTcpPort;
        if (taken.contains(target.Label()))
            continue;
        taken.insert(target.Label());
        targets << target;
    }
    return targets;
}

void FinderWindow::BtnBackUpSelectedClick()
{
    FleetRequest request;
    request.Action = FleetAction::Backup;
    request.Targets = SelectedTargets();
    if (request.Targets.isEmpty())
        return;
    const std::optional<QString> folder =
            m_chooseFolder(QStringLiteral("Back Up Selected: Folder for the Backups"));
    if (!folder)
        return;
    request.Dir = *folder;
    FleetDialog dialog(m_ui, request, this);
    dialog.Start();
    dialog.exec();
}

void FinderWindow::BtnCompareSelectedClick()
{
    FleetRequest request;
    request.Action = FleetAction::Diff;
    request.Targets = SelectedTargets();
    if (request.Targets.isEmpty())
        return;
    const std::optional<QString> file = m_ui.ChooseFile(
            false, QStringLiteral("Compare Selected with Indicator Setting File"),
            QStringLiteral("Indicator Settings (*.ris)|*.ris|All Files (*.*)|*.*"), QStringLiteral("ris"));
    if (!file)
        return;
    QString error;
    if (!ReadSettingsFile(*file, request.ReferenceLines, &error)) {
        m_ui.ShowError(error);
        return;
    }
    IndicatorSettings scratch;
    const QStringList notTaken =
            NotTakenLines(request.ReferenceLines, scratch.ApplyLines(request.ReferenceLines));
    if (!notTaken.isEmpty())
        m_ui.ShowWarning(NotTakenMessage(*file, notTaken));
    request.Reference = *file;
    FleetDialog dialog(m_ui, request, this);
    dialog.Start();
    dialog.exec();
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

void FinderWindow::BtnCloseClick() { reject(); }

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
