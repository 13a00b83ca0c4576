// TransferProgressDialog: the progress dialog of a settings read or write. It shows the
// transfer's caption, a busy animation and a progress bar, and steps the
// transfer every 20 ms until it ends; Cancel stops it.
#pragma once

#include <QDialog>
#include <QTimer>

class QProgressBar;
class QPushButton;
class SettingsTransfer;

// The busy animation: a sheet of paper travelling from one folder to another,
// played in frames up to StopFrame and then again from the start.
class BusyAnimation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StopFrame = 26;
    explicit BusyAnimation(QWidget *Parent = nullptr);

    void Start();
    void Stop();
    bool Active() const { return m_timer.isActive(); }
    int Frame() const { return m_frame; }

    QSize sizeHint() const override { return {272, 60}; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

class TransferProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TransferProgressDialog(QWidget *Parent = nullptr);

    // Shows the dialog modally over Transfer: its caption, its progress, and
    // one Transfer.Step() every step interval until the transfer has
    // finished. True when it ended with OK.
    bool Run(SettingsTransfer &Transfer);

    // One step of the step timer (also callable by tests).
    void Step();
    void Cancel();

    // The step interval; tests make it 0 to run a transfer at full speed.
    void SetTimerInterval(int Ms) { m_stepTimer.setInterval(Ms); }
    int TimerInterval() const { return m_stepTimer.interval(); }
    // The transfer is being stepped (a run in progress).
    bool Stepping() const { return m_stepTimer.isActive(); }
    // The busy animation plays.
    bool Animating() const { return m_animation->Active(); }

public slots:
    void reject() override;

private:
    void ShowProgress(int Position, int Maximum);

    BusyAnimation *m_animation;
    QProgressBar *m_progressBar;
    QPushButton *m_cancelButton;
    QTimer m_stepTimer;
    SettingsTransfer *m_transfer = nullptr;
    bool m_inTimer = false;
};
