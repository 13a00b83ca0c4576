// FinderWindow: the device finder window. It broadcasts the finder's
// request on the network chosen in the interface list, lists every indicator
// that answers, and lets the person connect to one over TCP or open its web
// page, or back up or compare several at once (a fleet run, FleetDialog).
#pragma once

#include "finder/DeviceFinder.h"
#include "fleet/FleetTarget.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class UserInteraction;

class FinderWindow : public QDialog
{
    Q_OBJECT
public:
    // LocalPort 0 picks the random port; tests give one.
    explicit FinderWindow(UserInteraction &Ui, QWidget *Parent = nullptr, int LocalPort = 0);

    // Connect and the web button are offered only when allowed (no link open).
    void SetConnectAllowed(bool Allowed);
    bool ConnectAllowed() const { return m_connectAllowed; }
    // How the window asks for the folder of a backup: a folder dialog with
    // Title, unless a test gives another way; nothing when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString &Title)>;
    void SetFolderChooser(FolderChooser Chooser) { m_chooseFolder = std::move(Chooser); }
    // The interfaces the list is filled from and Find matches against; the
    // machine's own unless a test gives others.
    void SetInterfaces(const QList<FinderInterface> &Interfaces);

    // The row chosen when the window ended with Connect: the one selected
    // row (Connect is offered only while one row is selected).
    FoundIndicator SelectedDevice() const;
    // The selected rows' indicators in the list's order, each host:port once;
    // a TCP port that is not a number from 1 to 65535 gives 2222.
    QList<FleetTarget> SelectedTargets() const;
    DeviceFinder &Finder() { return m_finder; }

    // The interface list's text: where Find sends the request.
    QString InterfaceText() const;
    void SetInterfaceText(const QString &Text);
    // The web page of a device: "http://" + address + "/".
    static QString WebAddress(const QString &Host);

private slots:
    // "Find Devices": clears the list and sends the request.
    void FindDevices();
    // "http://": the selected indicator's web page in the browser.
    void OpenWebPage();
    // "Back Up Selected...": asks for a folder and backs up the selected
    // indicators' settings and calibration into FOLDER/SERIAL/.
    void BackUpSelected();
    // "Compare Selected with File...": asks for a settings file and compares
    // each selected indicator's settings with it.
    void CompareSelected();
    // Enables the buttons for the rows selected.
    void EnableForSelection();

private:
    void AddRow(int Index);
    void ShowDropped();
    void ClearGrid();
    QList<int> SelectedRows() const;

    UserInteraction &m_ui;
    DeviceFinder m_finder;
    QList<FinderInterface> m_interfaces;
    bool m_connectAllowed = true;
    FolderChooser m_chooseFolder;

    QGroupBox *m_devicesGroup;
    QTableWidget *m_deviceTable;
    QLabel *m_interfaceLabel;
    QComboBox *m_interfaceCombo;
    QLabel *m_listFullLabel;
    QPushButton *m_findButton;
    QPushButton *m_webButton;
    QPushButton *m_connectButton;
    QPushButton *m_closeButton;
    QPushButton *m_backUpSelectedButton;
    QPushButton *m_compareSelectedButton;
};

class ConfigStore;

// The finder as the main window shows it: the stored finder address in the
// interface list, the window shown modally, and on Connect the chosen
// device's address and TCP port stored as the TCP connection (a port that is
// not a whole number leaves the stored one). The interface text is stored as
// the finder address in every case. True when the window ended with Connect
// (the caller then connects).
bool RunDeviceFinder(FinderWindow &Finder, ConfigStore &Store);
