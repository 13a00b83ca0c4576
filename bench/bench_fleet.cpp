// "z810ctl fleet backup" of one simulated indicator against N of them
// (z810sim --count N, default 20), each run a process of its own, as a person
// runs it: settings and calibration of every indicator into a fresh folder.
// The links run side by side, so N indicators should take little longer than
// one, whose wire time is the floor (one second's pause after connecting,
// the identification, a full read of 1.66 s and the calibration blocks).
// Prints the wall time of each run, their ratio, and z810ctl's peak resident
// memory, from which the memory per link follows.
//
//   build/bench/bench_fleet [N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// The simulator with Count members on free ports, for the life of the object.
class Plant
{
public:
    bool Start(int Count)
    {
        m_process.setProgram(QStringLiteral(Z810_BIN_DIR "/z810sim"));
        m_process.setArguments({"--count", QString::number(Count), "--listen", "127.0.0.1:0"});
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (out.count("listening on ") < Count && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("listening on "))
                Hosts += "127.0.0.1:" + line.mid(13).trimmed() + '\n';
        return out.count("listening on ") == Count;
    }
    ~Plant()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QByteArray Hosts;

private:
    QProcess m_process;
};

// The peak resident memory of a running process in KiB (VmHWM), -1 once it
// is gone.
long PeakKiB(qint64 Pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct RunFigures
{
    bool Ok = false;
    double Seconds = 0;
    long PeakKiB = 0;
};

RunFigures BackUp(int Count)
{
    RunFigures r;
    Plant plant;
    QTemporaryDir dir;
    if (!plant.Start(Count) || !dir.isValid()) {
        std::fprintf(stderr, "z810sim --count %d did not start (build the z810sim target)\n", Count);
        return r;
    }
    QFile hosts(dir.filePath(QStringLiteral("hosts.txt")));
    if (!hosts.open(QIODevice::WriteOnly) || hosts.write(plant.Hosts) != plant.Hosts.size())
        return r;
    hosts.close();
    QProcess ctl;
    ctl.setProgram(QStringLiteral(Z810_BIN_DIR "/z810ctl"));
    ctl.setArguments({"--quiet", "fleet", "backup", "--dir", dir.filePath(QStringLiteral("backups")),
                      "--hosts", hosts.fileName(), "--jobs", QString::number(Count)});
    QElapsedTimer clock;
    clock.start();
    ctl.start();
    if (!ctl.waitForStarted(10000))
        return r;
    // The peak is read until the process is gone.
    while (!ctl.waitForFinished(20)) {
        const long peak = PeakKiB(ctl.processId());
        r.PeakKiB = qMax(r.PeakKiB, peak);
    }
    r.Seconds = double(clock.nsecsElapsed()) / 1e9;
    r.Ok = ctl.exitStatus() == QProcess::NormalExit && ctl.exitCode() == 0;
    if (!r.Ok)
        std::fprintf(stderr, "z810ctl fleet backup of %d exited with %d: %s\n", Count, ctl.exitCode(),
                     ctl.readAllStandardError().constData());
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int many = argc > 1 ? qMax(2, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const RunFigures one = BackUp(1);
    const RunFigures all = BackUp(many);
    if (!one.Ok || !all.Ok)
        return 1;
    std::printf("fleet backup of 1 indicator:   %6.2f s, z810ctl peak memory %6.1f MB\n", one.Seconds,
                one.PeakKiB / 1024.0);
    std::printf("fleet backup of %d indicators: %6.2f s, z810ctl peak memory %6.1f MB (--jobs %d)\n", many,
                all.Seconds, all.PeakKiB / 1024.0, many);
    std::printf("time ratio %d : 1 = %.2f; memory per further link %.2f MB\n", many,
                all.Seconds / one.Seconds, (all.PeakKiB - one.PeakKiB) / 1024.0 / (many - 1));
    return 0;
}
