// The device finder window: its list, the interface it searches and the
// buttons that act on the rows chosen.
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
    setObjectName(QStringLiteral("finderWindow"));
    setWindowTitle(QStringLiteral("Network Devices"));
    resize(960, 340);

    m_devicesGroup = new QGroupBox(QStringLiteral("Network Devices"), this);
    m_devicesGroup->setObjectName(QStringLiteral("devicesGroup"));
    // Nine columns, titled by DeviceColumnTitles; AddRow fills as many as a device's Columns()
    // gives.
    m_deviceTable = new QTableWidget(0, 9, m_devicesGroup);
    m_deviceTable->setObjectName(QStringLiteral("deviceTable"));
    m_deviceTable->setHorizontalHeaderLabels(DeviceColumnTitles());
    m_deviceTable->verticalHeader()->hide();
    m_deviceTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_deviceTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl) for a backup or a comparison.
    m_deviceTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Each column as wide as its title and its values, the last one taking
    // what is left: no title is cut (the grid scrolls when it must).
    m_deviceTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTable->horizontalHeader()->setStretchLastSection(true);
    m_deviceTable->setWordWrap(false);
    m_deviceTable->setTextElideMode(Qt::ElideRight);
    // Stays hidden until ShowDropped reports answers beyond DeviceFinder::MaxDevices; ClearGrid
    // hides it again.
    m_listFullLabel = new QLabel(m_devicesGroup);
    m_listFullLabel->setObjectName(QStringLiteral("listFullLabel"));
    m_listFullLabel->hide();
    auto *grid = new QVBoxLayout(m_devicesGroup);
    grid->addWidget(m_deviceTable);
    grid->addWidget(m_listFullLabel);

    m_interfaceLabel = new QLabel(QStringLiteral("Interface List/IP Address/Broadcast/Hostname"), this);
    m_interfaceLabel->setObjectName(QStringLiteral("interfaceLabel"));
    m_interfaceCombo = new QComboBox(this);
    m_interfaceCombo->setObjectName(QStringLiteral("interfaceCombo"));
    // Editable so an address, broadcast or host name can be typed; NoInsert keeps typed text out
    // of the item list, which SetInterfaces alone fills.
    m_interfaceCombo->setEditable(true);
    m_interfaceCombo->setMinimumContentsLength(32);
    m_interfaceCombo->setInsertPolicy(QComboBox::NoInsert);
    m_interfaceLabel->setBuddy(m_interfaceCombo);

    // No button is an auto-default, so Enter in the editable list triggers only Find Devices, the
    // one default button.
    const auto button = [this](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoDefault(false);
        return b;
    };
    m_findButton = button("findButton", QStringLiteral("Find Devices"));
    m_webButton = button("webButton", QStringLiteral("http://"));
    m_connectButton = button("connectButton", QStringLiteral("Connect"));
    m_closeButton = button("closeButton", QStringLiteral("Close"));
    m_backUpSelectedButton = button("backUpSelectedButton", QStringLiteral("Back Up Selected..."));
    m_compareSelectedButton =
            button("compareSelectedButton", QStringLiteral("Compare Selected with File..."));
    m_findButton->setDefault(true);

    auto *bottom = new QGridLayout;
    bottom->addWidget(m_interfaceLabel, 0, 0);
    bottom->addWidget(m_interfaceCombo, 1, 0);
    bottom->setColumnStretch(0, 1);
    bottom->addWidget(m_findButton, 1, 1);
    bottom->addWidget(m_webButton, 1, 2);
    bottom->addWidget(m_connectButton, 1, 3);
    bottom->addWidget(m_closeButton, 1, 4);
    // What acts on the selected rows lies under the list.
    auto *selected = new QHBoxLayout;
    selected->addWidget(m_backUpSelectedButton);
    selected->addWidget(m_compareSelectedButton);
    selected->addStretch(1);
    // The selection buttons go into the group box's own layout, under the table and the full-list
    // label.
    grid->addLayout(selected);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_devicesGroup, 1);
    layout->addLayout(bottom);

    connect(m_findButton, &QPushButton::clicked, this, &FinderWindow::FindDevices);
    connect(m_webButton, &QPushButton::clicked, this, &FinderWindow::OpenWebPage);
    // Accepting only ends the dialog; RunDeviceFinder then reads the selected device and stores
    // the connection.
    connect(m_connectButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_backUpSelectedButton, &QPushButton::clicked, this, &FinderWindow::BackUpSelected);
    connect(m_compareSelectedButton, &QPushButton::clicked, this, &FinderWindow::CompareSelected);
    connect(m_deviceTable, &QTableWidget::itemSelectionChanged, this, &FinderWindow::EnableForSelection);
    connect(&m_finder, &DeviceFinder::deviceFound, this, &FinderWindow::AddRow);
    connect(&m_finder, &DeviceFinder::deviceDropped, this, &FinderWindow::ShowDropped);
    // Setting Handled makes ResolveRemoteHost look the name up once more after the message; if
    // that also fails, it throws "Host Lookup Canceled", which FindDevices shows.
    m_finder.Socket().SetInvalidHostHandler([this](bool &Handled) {
        m_ui.ShowError(QStringLiteral("Invalid Hostname/IP Address: ") + m_interfaceCombo->currentText());
        Handled = true;
    });

    // Wide enough for every column title, where the screen allows.
    {
        const QHeaderView *header = m_deviceTable->horizontalHeader();
        int titles = 0;
        for (int c = 0; c < header->count(); ++c)
            titles += header->sectionSizeHint(c);
        // For example, titles summing to 1000 give max(960, 1064) = 1064, then capped at a screen
        // 1024 wide; the 64 leaves room for the frame and scroll bar.
        int width = std::max(960, titles + 64);
        if (const QScreen *s = screen())
            width = std::min(width, s->availableGeometry().width());
        resize(width, 340);
    }

    // The default chooser; a cancelled folder dialog returns an empty text, which becomes nullopt
    // so BackUpSelected stops.
    m_chooseFolder = [this](const QString &Title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this, Title);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };

    // Set before SetInterfaces, which keeps the current text, so this stays the starting address
    // unless RunDeviceFinder puts in a stored one.
    m_interfaceCombo->setEditText(QStringLiteral("192.168.0.255"));
    // With no rows yet, every selection button starts disabled.
    EnableForSelection();
    SetInterfaces(SystemInterfaces());
}

void FinderWindow::SetInterfaces(const QList<FinderInterface> &Interfaces)
{
    m_interfaces = Interfaces;
    // clear() would drop the edit text, so it is saved and put back after the items are replaced.
    const QString text = m_interfaceCombo->currentText();
    m_interfaceCombo->clear();
    m_interfaceCombo->addItems(InterfaceItems(m_interfaces));
    m_interfaceCombo->setEditText(text);
}

void FinderWindow::SetConnectAllowed(bool Allowed)
{
    m_connectAllowed = Allowed;
    EnableForSelection();
}

void FinderWindow::ClearGrid()
{
    // Removing the rows also drops the selection, so the buttons are refreshed for zero rows.
    m_deviceTable->setRowCount(0);
    m_listFullLabel->hide();
    EnableForSelection();
}

void FinderWindow::FindDevices()
{
    // The old rows go before the request, since answers arrive as deviceFound signals, each adding
    // a row.
    ClearGrid();
    try {
        m_finder.Find(m_interfaceCombo->currentText(), m_interfaces);
    } catch (const std::exception &e) {
        // Errors from the look-up or the send are shown, not passed on, so the window stays open.
        m_ui.ShowError(QString::fromStdString(e.what()));
    }
}

void FinderWindow::AddRow(int Index)
{
    // Index is a position in the finder's device list; rows are appended in signal order, so row n
    // shows the device at index n when every signal follows a list append.
    const QStringList columns = m_finder.Devices().at(Index).Columns();
    const int row = m_deviceTable->rowCount();
    m_deviceTable->insertRow(row);
    for (int c = 0; c < columns.size(); ++c)
        m_deviceTable->setItem(row, c, new QTableWidgetItem(columns.at(c)));
}

void FinderWindow::ShowDropped()
{
    m_listFullLabel->setText(QStringLiteral("Only the first %1 answers are listed; %2 more were not.")
                                     .arg(DeviceFinder::MaxDevices)
                                     .arg(m_finder.Dropped()));
    m_listFullLabel->show();
}

QList<int> FinderWindow::SelectedRows() const
{
    QList<int> rows;
    // Rows beyond the finder's list are skipped so that later at() calls stay in range.
    for (const QModelIndex &index : m_deviceTable->selectionModel()->selectedRows())
        if (index.row() < m_finder.Devices().size())
            rows << index.row();
    // selectedRows() follows the order of selection, not of the table; sorting gives the list's
    // order, e.g. picking rows 3 then 1 yields [1, 3].
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FinderWindow::EnableForSelection()
{
    const qsizetype selected = SelectedRows().size();
    // Connect and the web page take one indicator: with several rows
    // selected it would not be clear which.
    const bool one = selected == 1 && m_connectAllowed;
    m_connectButton->setEnabled(one);
    m_webButton->setEnabled(one);
    m_backUpSelectedButton->setEnabled(selected > 0);
    m_compareSelectedButton->setEnabled(selected > 0);
}

// An empty FoundIndicator unless exactly one row is selected.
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
        // Each selected row becomes a host:port target.
        const FoundIndicator &device = m_finder.Devices().at(row);
        FleetTarget target;
        target.Host = device.IPAddress;
        bool ok = false;
        // " 80 " is trimmed to port 80; "0", "70000" or "abc" fall back to FleetDefaultTcpPort.
        const int port = device.TCPPort.trimmed().toInt(&ok);
        target.Port = ok && port >= 1 && port <= 65535 ? port : FleetDefaultTcpPort;
        // Two rows with the same address and port make one target, kept at the first row's
        // position.
        if (taken.contains(target.Label()))
            continue;
        taken.insert(target.Label());
        targets << target;
    }
    return targets;
}

void FinderWindow::BackUpSelected()
{
    FleetRequest request;
    request.Action = FleetAction::Backup;
    request.Targets = SelectedTargets();
    // Nothing to do without targets; checked before the folder is asked for, so no dialog opens in
    // vain.
    if (request.Targets.isEmpty())
        return;
    const std::optional<QString> folder =
            m_chooseFolder(QStringLiteral("Back Up Selected: Folder for the Backups"));
    if (!folder)
        return;
    request.Dir = *folder;
    FleetDialog dialog(m_ui, request, this);
    // Start comes before exec so the run is already going when the modal dialog shows its
    // progress.
    dialog.Start();
    dialog.exec();
}

void FinderWindow::CompareSelected()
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
    // An unreadable file is reported and stops the comparison before any indicator is contacted.
    if (!ReadSettingsFile(*file, request.ReferenceLines, &error)) {
        m_ui.ShowError(error);
        return;
    }
    IndicatorSettings scratch;
    // Lines that a fresh IndicatorSettings would not take are only warned about; the comparison
    // still runs with the full line list.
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

void FinderWindow::OpenWebPage()
{
    // The device's address is used only while Connect is enabled, which implies exactly one
    // selected row and a connection being allowed.
    const QString host = m_connectButton->isEnabled() ? SelectedDevice().IPAddress : QString();
    QDesktopServices::openUrl(QUrl(WebAddress(host)));
}

QString FinderWindow::InterfaceText() const { return m_interfaceCombo->currentText(); }

void FinderWindow::SetInterfaceText(const QString &Text) { m_interfaceCombo->setEditText(Text); }

bool RunDeviceFinder(FinderWindow &Finder, ConfigStore &Store)
{
    // The stored address replaces the starting text before the window is shown.
    Finder.SetInterfaceText(Store.GetDeviceFinderAddress());
    const bool connect = Finder.exec() == QDialog::Accepted;
    if (connect) {
        const FoundIndicator device = Finder.SelectedDevice();
        // Only on Connect is the stored connection changed: the device's address is written as the
        // TCP host name.
        Store.SetConnectionType(1);
        Store.SetTcpHostname(device.IPAddress);
        // A port the answer gives out of range (or not a number) is not taken.
        bool ok = false;
        const int port = device.TCPPort.trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            Store.SetTcpPort(port);
    }
    // Written on Close as well, so the next run starts from whatever was last typed or chosen.
    Store.SetDeviceFinderAddress(Finder.InterfaceText());
    return connect;
}
