// ConnectionDialog: the connection dialog, where the person chooses a serial or
// a TCP connection and its settings. It loads from and saves to the
// configuration store; CreateLinkFromDialog turns the saved choice into a link.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
class ConfigStore;
class IndicatorLink;
struct LinkSettings;
class UserInteraction;

class ConnectionDialog : public QDialog
{
    Q_OBJECT
public:
    // Ports lists the serial ports to offer; by default the system's ports.
    explicit ConnectionDialog(UserInteraction &Ui, QWidget *Parent = nullptr);
    ConnectionDialog(UserInteraction &Ui, const QStringList &Ports, QWidget *Parent = nullptr);

    // The system's serial ports, sorted by name (empty when they cannot be
    // listed), followed where the system has them by the stable paths under
    // /dev/serial/by-id.
    static QStringList SystemSerialPorts();
    // The by-id paths in Folder, sorted.
    static QStringList SerialPortsById(const QString &Folder = QStringLiteral("/dev/serial/by-id"));
    // Shows Name in the port field: the listed port of that name, or the name
    // as typed when no such port is listed (marked as not found). An empty
    // name leaves the field empty.
    void SetSerialPortName(const QString &Name);
    // True when the port field names a port that is not in the list.
    bool SerialPortMissing() const;
    // "not found", beside a port field naming a port that is not listed.
    static const QString PortNotFoundText;
    static const QStringList BaudItems;

    void LoadFromStore(const ConfigStore &Store);
    // Saves the keys in order and stops at the first value that is not a
    // number (baud rate, TCP port): false, with the reason in *Error; the keys
    // before it stay written.
    bool SaveToStore(ConfigStore &Store, QString *Error = nullptr) const;
    // The unit address that SaveToStore writes: 99 for TCP and for "Any".
    int UnitAddress() const;
    // The link the dialog shows, read from its fields as they are (a link
    // is made from them even where the store keeps nothing).
    LinkSettings ChosenLink() const;

    void RGConnectionClick();
    // The TCP port must read as an integer; otherwise the focus goes back to
    // it and the conversion error is reported.
    bool EdtTcpPortExit();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormCreate(const QStringList &Ports);
    void LayOut();
    void UpdatePortMissing();

    UserInteraction &m_ui;
    RadioGroup *m_connectionGroup;
    QGroupBox *m_serialGroup;
    QComboBox *m_portCombo;
    QLabel *m_portMissingLabel;
    QComboBox *m_baudCombo;
    RadioGroup *m_parityGroup;
    RadioGroup *m_dataBitsGroup;
    RadioGroup *m_stopBitsGroup;
    QGroupBox *m_tcpGroup;
    QLineEdit *m_hostEdit;
    QLineEdit *m_tcpPortEdit;
    QGroupBox *m_addressGroup;
    QComboBox *m_addressCombo;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};

// "'%1' is not a valid integer value", the message of a failed conversion.
QString NotAnIntegerMessage(const QString &Text);

// Shows the connection dialog loaded from Store. On Ok it saves the dialog to
// Store; when that succeeds it gives a configured, unopened link for the
// stored values and sets UnitAddress to the saved "SerialAddress". Cancel, or
// a value that cannot be saved (reported through Ui), gives no link.
std::unique_ptr<IndicatorLink> CreateLinkFromDialog(QWidget *Parent, ConfigStore &Store,
                                               UserInteraction &Ui, int &UnitAddress);
