// The simulated indicator: its settings (kept as set lines), passcode, save
// counter, calibration, the load on its platform, its display and keys.
//
// It knows nothing of links: a session hands it one command at a time (without
// terminator and address prefix) and sends what it answers.
//
// Indicator.cpp holds the settings and the dispatch of commands,
// IndicatorCalibration.cpp the calibration answers, IndicatorWeight.cpp the
// load, the weight replies, the display and the keys.
#pragma once

#include "SetLines.h"
#include "SimOptions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QVector>

#include <array>
#include <functional>

class SimLog;

// What a session tells the indicator about itself.
struct SessionContext
{
    QByteArray label;  // for the log
    int portNumber = 0;  // the indicator's port the session arrived on (the WFP answer)
};

struct Outcome
{
    enum class Stream { Keep, Start, Stop };
    QList<QByteArray> replies;  // usually one; none for a command that is not answered
    Stream stream = Stream::Keep;
};

class Indicator
{
public:
    Indicator(const SimOptions &options, SimLog &log);

    // Loads set lines from a settings file; lines the indicator refuses are
    // reported in warnings and skipped.
    bool loadSettingsFile(const QString &path, QStringList &warnings, QString *error);

    // Takes one set line as a settings file would give it (no passcode check).
    bool applySetLine(const QByteArray &line, QByteArray *why = nullptr);

    Outcome execute(const QByteArray &command, const SessionContext &context);

    QByteArray weightReply();  // the answer to "MSV?"
    QByteArray panelReply();   // the answer to "FPL?"
    QByteArray discoveryAnswer() const;

    // The set line kept under a storage key ("ETH", "IAD1"); empty for none.
    QByteArray setLine(const QByteArray &key) const { return m_lines.value(key); }

    int address() const;
    int saveCount() const { return m_saves; }
    void setTcpPort(quint16 port) { m_tcpPort = port; }

private:
    struct Reading
    {
        qint64 grossCounts = 0;  // display counts, rounded to the count-by
        qint64 shownCounts = 0;  // gross or net, as displayed
        qint64 fineCounts = 0;   // shown weight in counts without count-by rounding (high resolution)
        int decimals = 0;
        int range = 1;
        bool motion = false;
        bool centreZero = false;
        bool outOfRange = false;
    };

    struct CalibrationRun
    {
        bool active = false;
        int pollsLeft = 0;
        std::function<int()> finish;  // applies the result, gives the final status code
    };

    QByteArray refuse(const QByteArray &command, const QByteArray &why, const SessionContext &context);
    QByteArray setSetting(const QByteArray &mnemonic, const QByteArray &args, const QByteArray &command,
                          const SessionContext &context);
    QByteArray querySetting(const QByteArray &mnemonic, const QByteArray &args, const QByteArray &command,
                            const SessionContext &context);
    QByteArray identity() const;
    QByteArray passcode(bool query, const QByteArray &args, const QByteArray &command, const SessionContext &context);
    QByteArray calibration(const QByteArray &mnemonic, bool query, const QByteArray &args,
                           const QByteArray &command, const SessionContext &context);
    QByteArray linearisation(bool query, const QByteArray &args, const QByteArray &command,
                             const SessionContext &context);
    // A calibration block as the unit with this serial number starts with.
    static QByteArray makeBlock(const QByteArray &serial, int n);
    QByteArray calibrationBlock(bool query, const QByteArray &args, const QByteArray &command,
                                const SessionContext &context);
    QByteArray pressKey(const QByteArray &args, const QByteArray &command, const SessionContext &context);

    void store(const setlines::SetLine &line);
    qint64 field(const QByteArray &key, int number, qint64 fallback = 0) const;
    QByteArray textField(const QByteArray &key, int number) const;
    bool serialPorts() const;
    void syncSecondRange();
    void installDefaults();

    // Weight.
    qint64 nowMs() const { return m_clock.elapsed(); }
    double loadAt(qint64 ms) const;
    double signalAt(qint64 ms) const;
    double grossUnitsAt(qint64 ms) const;
    double signalToUnits(double signal) const;  // mV/V above zero -> display units
    Reading readAt(qint64 ms) const;
    double unitScale() const;  // counts per display unit
    int ioBits(qint64 ms) const;
    QVector<bool> segments();
    void startCalibration(CalibrationRun &run, std::function<int()> finish);

    const SimOptions m_options;
    SimLog &m_log;
    QElapsedTimer m_clock;
    QElapsedTimer m_clockSet;  // since the last clock set, for the running clock

    QHash<QByteArray, QByteArray> m_lines;  // settings, key -> set line
    bool m_locked = false;
    int m_saves = 0;
    bool m_longFormat = false;  // COF12 taken
    quint16 m_tcpPort = 0;

    // Calibration.
    int m_directZero = 500;    // mV/V x 10000
    int m_directSpan = 20500;  // mV/V x 10000 at full scale of range 1
    CalibrationRun m_zeroRun, m_spanRun;
    bool m_calErrorPending = false;
    int m_wrongCalBlockAnswers = 0;  // wrong answers given to "BCA?" of --wrong-cal-block
    std::array<int, 10> m_linError{};
    std::array<int, 10> m_linWeight{};
    std::array<QByteArray, 5> m_blocks;

    // The load cell as it was at start: signal = z0 + load / fs * (s0 - z0).
    double m_cellZero = 0, m_cellSpan = 0, m_cellFullScale = 1;

    // Front panel.
    // Zero and tare are kept as load-cell signal (mV/V), so that they keep
    // their meaning when capacity or decimals change.
    double m_zeroOffset = 0;
    double m_tare = 0;
    bool m_net = false;
    bool m_hold = false;
    Reading m_held;
    bool m_standby = false;
    qint64 m_testUntil = -1;
};
