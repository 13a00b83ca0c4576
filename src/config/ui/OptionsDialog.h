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

    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    NumberEdit *edtSerialTimeout;
    NumberEdit *edtTCPTimeout;
    QCheckBox *cbReviewChanges;
    QCheckBox *CbReconnect;
    QCheckBox *CbTrafficLog;
    QLineEdit *EdtTrafficLogFile; // read-only: where the traffic log is written
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    ConfigStore &m_store;
    UserInteraction &m_ui;
};
