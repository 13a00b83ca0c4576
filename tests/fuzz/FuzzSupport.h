// Helpers shared by the fuzz targets.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz {

// The input as a byte array that does not copy it.
inline QByteArray Bytes(const uint8_t *Data, size_t Size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
}

// One QCoreApplication for the targets that run event loops or timers.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A file of this process that holds the input, for the readers that take a
// path. Kept in memory where /dev/shm exists.
inline QString WriteInputFile(const QByteArray &Input, const char *Suffix)
{
    static const QString dir = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const QString path = QStringLiteral("%1/z810fuzz-%2%3").arg(dir).arg(getpid()).arg(QLatin1String(Suffix));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Input) != Input.size())
        std::abort();
    return path;
}

// A broken promise of the code under test: crash so that the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                            \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);               \
            abort();                                                                                \
        }                                                                                           \
    } while (0)

} // namespace fuzz
