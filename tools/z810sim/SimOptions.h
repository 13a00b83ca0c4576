// Everything the simulator's command line sets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

struct SimOptions
{
    // Transports.
    QList<QString> listen;     // ADDR:PORT for TCP
    QList<QString> ptyLinks;   // symlink paths for pty devices
    QList<QString> discovery;  // ADDR:PORT for UDP discovery

    // Identity and settings.
    QString settingsFile;
    QByteArray serial = "81000417";
    QByteArray version = "1.5.3";
    QByteArray unitId = "SCALE1";
    qint64 optionCode = 0;
    int address = 1;
    QByteArray passcode;  // empty: no passcode
    bool liveClock = false;

    // Weight.
    double weight = 125.40;  // gross weight in display units
    bool steady = false;
    quint32 seed = 1;
    bool noCof12 = false;
    int streamHz = 50;

    // Calibration.
    int calSteps = 3;
    int calError = 0;  // 0: none
    // "BCA?n" of this block answers with the next block's text (as a late
    // reply would) for the first wrongCalBlockTimes queries, 0 for all; -1: none.
    int wrongCalBlock = -1;
    int wrongCalBlockTimes = 0;

    // Faults.
    int latencyMs = 0;
    int chunkBytes = 0;
    QByteArray eol = "\r\n";
    bool eolEtx = false;  // STX before, ETX after
    QSet<QByteArray> refuse;
    int dropEvery = 0;
    int garbageEvery = 0;
    int disconnectAfter = 0;
    int streamHangUpAfter = 0;  // hang up once the weight stream has sent this many replies
    QSet<QByteArray> hangUpOn;  // mnemonics whose command ends the connection unanswered
    int spikeEvery = 0;
    int spikeMs = 500;

    QString logFile;

    // A plant: count indicators in one process, on consecutive TCP ports.
    // Each member runs on a copy of these options with its own identity and
    // faults (see main.cpp); member is its 0-based index.
    int count = 1;
    int member = 0;
    bool silent = false;  // takes every command and answers none
};
