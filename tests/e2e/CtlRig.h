// Running the built z810ctl against z810sim: the process, what the simulator
// received, and the simulator's settings as a settings file.
#pragma once

#include "common/SimProcess.h"
#include "settings/SettingsFile.h"
#include "settings/IndicatorSettings.h"
#include "SimClient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>

struct CtlResult
{
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

// z810ctl as a separate process.
class CtlProcess
{
public:
    // Wrapper: a program (and its arguments) that runs z810ctl, e.g. strace.
    void Start(const QStringList &Args,
               const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment(),
               const QStringList &Wrapper = {})
    {
        const QString ctl = QStringLiteral(Z810_BIN_DIR "/z810ctl");
        m_process.setProgram(Wrapper.isEmpty() ? ctl : Wrapper.first());
        m_process.setArguments(Wrapper.isEmpty() ? Args : Wrapper.mid(1) + QStringList{ctl} + Args);
        // The commands that change an indicator record into the change
        // history in the user's data folder: a test's go into a folder of
        // its own, unless it names one.
        QProcessEnvironment env = Env;
        if (env.value(QStringLiteral("XDG_DATA_HOME")) ==
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_DATA_HOME")))
            env.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        m_process.setProcessEnvironment(env);
        m_process.start();
        m_process.waitForStarted(10000);
    }
    CtlResult Finish(int TimeoutMs = 120000)
    {
        CtlResult r;
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(TimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(3000);
            r.Err = "z810ctl did not finish\n";
        }
        r.Out = m_process.readAllStandardOutput();
        r.Err += m_process.readAllStandardError();
        if (m_process.exitStatus() == QProcess::NormalExit)
            r.Code = m_process.exitCode();
        return r;
    }
    QProcess &Process() { return m_process; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
};

inline CtlResult RunCtl(const QStringList &Args,
                        const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment())
{
    CtlProcess p;
    p.Start(Args, Env);
    return p.Finish();
}

inline QStringList TcpArgs(const SimProcess &Sim)
{
    return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(Sim.port())};
}

inline QStringList PtyArgs(const SimProcess &Sim)
{
    return {QStringLiteral("--serial"), Sim.ptyPath()};
}

// Commands the simulator received in one session ("tcp1", "pty"), in order.
inline QByteArrayList Received(const SimProcess &Sim, const QByteArray &Session)
{
    QByteArrayList out;
    for (const QByteArray &line : Sim.logLines()) {
        // "yyyy-MM-dd hh:mm:ss.zzz SESSION DIR TEXT"
        const QByteArrayList f = line.split(' ');
        if (f.size() < 5 || f[2] != Session || f[3] != "<")
            continue;
        const QByteArray text = line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
        // A unit address prefix ("S99") is logged on its own; it is not a command.
        const bool prefix = text.size() == 3 && text[0] == 'S' && std::isdigit(uchar(text[1])) &&
                            std::isdigit(uchar(text[2]));
        if (!prefix)
            out << text;
    }
    return out;
}

// Events ("!") the simulator logged, any session.
inline QByteArrayList Events(const SimProcess &Sim)
{
    QByteArrayList out;
    for (const QByteArray &line : Sim.logLines()) {
        const QByteArrayList f = line.split(' ');
        if (f.size() >= 5 && f[3] == "!")
            out << line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
    }
    return out;
}

// Set commands (no "?") among Commands, without the passcode, save and stop.
inline QByteArrayList SetLines(const QByteArrayList &Commands)
{
    QByteArrayList out;
    for (const QByteArray &c : Commands)
        if (!c.contains('?') && !c.startsWith("PCD") && c != "TDD1" && c != "STP")
            out << c;
    return out;
}

inline QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// The settings file of a default simulator, found with a raw client asking the
// full query list (not through z810ctl).
inline QByteArray DefaultSettingsFile()
{
    static QByteArray cached;
    if (!cached.isEmpty())
        return cached;
    SimProcess sim;
    if (!sim.ok())
        return {};
    TcpClient client(sim.port());
    QByteArrayList queries, heads, lines;
    IndicatorSettings().BuildQueryList(true, queries, heads);
    for (qsizetype i = 0; i < queries.size(); ++i)
        lines << heads[i] + client.ask(queries[i]);
    IndicatorSettings model;
    model.ApplyLines(lines);
    QByteArrayList set;
    model.BuildSetCommands(set);
    cached = JoinSettingsText(set);
    return cached;
}

// Five edits of the default settings file, one line each, some protected.
inline const QList<QPair<QByteArray, QByteArray>> FiveEdits = {
    {"ADR1", "ADR7"},
    {"CWT20000", "CWT15000"},
    {"ENU2", "ENU3"},
    {"PST2,\"LINE 1\"", "PST2,\"LINE 2\""},
    {"BRT80", "BRT60"},
};

// Text with whole lines replaced: each pair is old line, new line.
inline QByteArray EditLines(QByteArray Text, const QList<QPair<QByteArray, QByteArray>> &Edits)
{
    for (const auto &e : Edits)
        Text.replace("\r\n" + e.first + "\r\n", "\r\n" + e.second + "\r\n");
    return Text;
}

// A test with a temporary folder and the default simulator's settings file.
class CtlSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Default = DefaultSettingsFile();
        ASSERT_FALSE(Default.isEmpty()) << "the default simulator could not be read";
    }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    // Simulator arguments that start it with the default settings, its clock
    // included, so that every simulator of a test holds the same settings.
    QStringList Defaults(const QStringList &Extra = {})
    {
        WriteFile(Path("default.ris"), Default);
        return QStringList{"--settings", Path("default.ris")} + Extra;
    }

    QTemporaryDir Dir;
    QByteArray Default;
};
