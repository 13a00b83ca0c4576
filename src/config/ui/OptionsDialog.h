// OptionsDialog: the options dialog, where the person sets the serial and TCP
// time-outs of the command channel in seconds (the configuration keeps them
// as counts of 10 ms ticks, "SerTimeout", "TcpTimeout"), whether Write
// Settings lists its changes first, and whether the comms traffic is
// recorded ("CommsLoggingEnabled"; the file, "CommsLoggingFile", is shown).
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ConfigStore;
class NumberEdit;
class UserInteraction;

class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    OptionsDialog(ConfigStore &Store, UserInteraction &Ui, QWidget *Parent = nullptr);

    // The shortest decimal text of a tick count in seconds, a tick being
    // 10 ms (60 -> "0.6", 250 -> "2.5"), in the locale's notation.
    static QString TicksToSecondsText(int Ticks);
    // Seconds to ticks: times 100, rounded to the nearest integer with a half
    // going to the even neighbour (0.225 -> 22, 0.235 -> 24).
    static int SecondsToTicks(double Seconds);

    void FormShow();
    void btnOKClick();
    void btnCancelClick();
    void edtSerialTimeoutExitError();

    // Every close, by any button or the title bar, writes "FirstRun" = false.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QGroupBox *m_connectionGroup;
    QLabel *m_serialTimeoutLabel;
    QLabel *m_tcpTimeoutLabel;
    QLabel *m_serialSecondsLabel;
    QLabel *m_tcpSecondsLabel;
    NumberEdit *m_serialTimeoutEdit;
    NumberEdit *m_tcpTimeoutEdit;
    QCheckBox *m_reviewChangesCheck;
    QCheckBox *m_reconnectCheck;
    QCheckBox *m_trafficLogCheck;
    QLineEdit *m_trafficLogFileEdit; // read-only: where the traffic log is written
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;

    ConfigStore &m_store;
    UserInteraction &m_ui;
};
