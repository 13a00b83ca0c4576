// LogStartDialog: the "Logging" dialog, asked at the start of every log for the
// sample rate and the kind of each of the eight digital channels. Made once
// and kept, so its choices carry over from one log to the next.
#pragma once

#include "logging/LogChannels.h"

#include <QDialog>
#include <array>

class QComboBox;
class QPushButton;

class LogStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LogStartDialog(QWidget *Parent = nullptr);

    // 0 "Auto", 100 "10 Hz", 1000 "1 Hz", 10000 "10 Seconds" (milliseconds).
    int SampleInterval() const;
    // 1 for "Auto" (the indicator streams), else 2 (timed).
    int LogMode() const;
    // The chosen kind of channel I + 1; 0 for I outside 0..7.
    int ChannelKind(int I) const;
    // All the choices at once.
    LogSettings Setup() const;

private:
    QComboBox *m_rateCombo;
    // Digital 1 .. Digital 8, object names "channelCombo1" .. "channelCombo8".
    std::array<QComboBox *, LogChannelCount> m_channelCombos {};
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};
