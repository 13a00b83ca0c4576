// The calibration certificate: what a technician hands over after calibrating
// an indicator. It names the indicator, when it was issued and by whom, the
// steps of the last calibration with their test weights and the weight
// displayed before and after each ("as found", "as left"), and the
// calibration the indicator holds now: its mV/V values, calibration weight,
// linearisation points and the checksum of its calibration backup blocks.
//
// The steps come from the change history (the events recorded for the
// indicator's serial number on the day of its newest calibration event); the
// calibration now is read from the connected indicator. The same lines make
// the plain-text block (for a job sheet) and the PDF's pages.
#pragma once

#include "history/HistoryEvent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Calibrator;
class HistoryStore;
class ViewerSession;

struct CalibrationCertificate
{
    QString Serial;
    QString Version;
    QString IndicatorId;
    // Local time, with its offset from UTC.
    QDateTime Issued;
    QString Technician;
    // The units' name ("kg") and the display's decimals.
    QString Units;
    int Decimals = 0;
    // The calibration now: mV/V in 0.0001 mV/V, the calibration weight in
    // display counts, the ten lines of the linearisation list, the blocks'
    // checksum (nothing when a block could not be read).
    int DirectZero = 0;
    int DirectSpan = 0;
    int CalibrationWeight = 0;
    QStringList LinearisationLines;
    std::optional<int> Checksum;
    // The last calibration's events, oldest first.
    QList<HistoryEvent> Steps;
};

// The calibration events of the newest calibration day among Events (newest
// first, as the store lists them), oldest first: every zero, span, direct,
// linearisation and restore event on the local date of the newest one.
QList<HistoryEvent> LastCalibrationSteps(const QList<HistoryEvent> &Events);

// Reads the certificate of the indicator Session is connected to: its
// settings (a full read) and calibration blocks through Calibration, and its
// last calibration's events from Store (a store whose file does not exist is
// an empty history, and is not made). Nothing, or the error to show.
std::optional<QString> GatherCertificate(ViewerSession &Session, Calibrator &Calibration, HistoryStore &Store,
                                         const QString &Technician, CalibrationCertificate &Certificate);

// The certificate as text lines; joined with line ends, the plain-text block.
QStringList CertificateLines(const CalibrationCertificate &Certificate);
QString CertificateText(const CalibrationCertificate &Certificate);

// Writes the certificate to a PDF file at Path, its pages numbered; saved
// whole, so that a failure (a full disk) leaves the file as it was and no
// part file. Nothing, or the error to show.
std::optional<QString> WriteCertificatePdf(const QString &Path, const CalibrationCertificate &Certificate);
