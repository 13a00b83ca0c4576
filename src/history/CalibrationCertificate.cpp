/*
 * Builds a calibration certificate for the connected indicator and renders it as text or as a PDF.
 * GatherCertificate reads the settings and, between BeginCalibration and EndCalibration, the
 * calibration checksum. It takes the identity and calibration values from the settings and adds
 * the most recent calibration day's steps from the change history. CertificateLines lays all of
 * this out as lines. CertificateText joins those lines, and WriteCertificatePdf paints them under
 * a title block, dropping the lines that the block repeats.
 */
#include "history/CalibrationCertificate.h"

#include "calibration/Calibration.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "printing/ReportPages.h"
#include "session/ViewerSession.h"
#include "settings/IndicatorSettings.h"

#include <QFileInfo>
#include <QPagedPaintDevice>

namespace {

const QString Heading = QStringLiteral("Z810 Calibration Certificate");

bool IsCalibration(HistoryOperation Operation)
{
    // Every history operation except the two kinds of settings write counts as a calibration step.
    return Operation != HistoryOperation::SettingsWrite && Operation != HistoryOperation::SettingsFileWrite;
}

// An empty field is printed as "-" so that the columns of a line stay readable.
QString Shown(const QString &Text) { return Text.isEmpty() ? QStringLiteral("-") : Text; }

// A weight as the indicator displayed it, with the units; "not read" as it is.
QString Reading(const QString &Weight, const QString &Units)
{
    // The units are added only when the weight parses as a number: "150.00" with "kg" gives
    // "150.00 kg", while "-" or "not read" stays as it is.
    bool number = false;
    Weight.toDouble(&number);
    return number && !Units.isEmpty() ? Weight + QLatin1Char(' ') + Units : Weight;
}

QString Value(const HistoryEvent &Event, const QString &Label)
{
    // Returns the first value with that label, or an empty string when there is none. Callers
    // treat an empty value as absent.
    for (const HistoryValue &v : Event.CalibrationValues)
        if (v.Label == Label)
            return v.Value;
    return QString();
}

QString ChecksumText(const std::optional<int> &Checksum)
{
    return Checksum ? QString::number(*Checksum) : QStringLiteral("not read");
}

// The test weights of the steps: "150.00 kg (span), 50.00 kg (point 3)".
QString TestWeights(const QList<HistoryEvent> &Steps)
{
    QStringList weights;
    for (const HistoryEvent &e : Steps) {
        // A span counts only when its test weight was recorded, and a linearisation point only
        // when its weight was recorded.
        if (e.Operation == HistoryOperation::Span && !Value(e, QStringLiteral("Test weight")).isEmpty())
            weights << QStringLiteral("%1 (span)").arg(Value(e, QStringLiteral("Test weight")));
        if (e.Operation == HistoryOperation::LinearisationSet &&
            !Value(e, QStringLiteral("Weight")).isEmpty())
            weights << QStringLiteral("%1 (linearisation point %2)")
                               .arg(Value(e, QStringLiteral("Weight")), Value(e, QStringLiteral("Point")));
    }
    return weights.isEmpty() ? QStringLiteral("none") : weights.join(QStringLiteral(", "));
}

QStringList StepLines(const HistoryEvent &Event, const QString &Units)
{
    const QString indent = QStringLiteral("    ");
    QString outcome = HistoryOutcomeName(Event.Outcome);
    // Hyphens in the outcome name are shown as spaces.
    outcome.replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList lines {QStringLiteral("  %1  %2: %3, by %4")
                               .arg(HistoryTimeText(Event), HistoryOperationCaption(Event.Operation), outcome,
                                    Shown(Event.UserName))};
    // The values a person reads; the counts repeat the weights, and the
    // readings and the save have lines of their own.
    const QStringList apart {QStringLiteral("Test weight (counts)"), QStringLiteral("Weight (counts)"),
                             HistoryRecorder::AsFoundLabel, HistoryRecorder::AsLeftLabel,
                             QStringLiteral("Saved")};
    // Every other value is listed in its recorded order.
    for (const HistoryValue &v : Event.CalibrationValues)
        if (!apart.contains(v.Label))
            lines << indent + QStringLiteral("%1: %2").arg(v.Label, v.Value);
    const QString found = Value(Event, HistoryRecorder::AsFoundLabel);
    const QString left = Value(Event, HistoryRecorder::AsLeftLabel);
    // The line appears when either reading was recorded; the missing side is shown as "-".
    if (!found.isEmpty() || !left.isEmpty())
        lines << indent +
                        QStringLiteral("As found: %1   As left: %2")
                                .arg(Reading(Shown(found), Units), Reading(Shown(left), Units));
    // The line appears when either checksum is known; a missing one prints as "not read".
    if (Event.ChecksumBefore || Event.ChecksumAfter)
        lines << indent +
                        QStringLiteral("Calibration checksum before: %1   after: %2")
                                .arg(ChecksumText(Event.ChecksumBefore), ChecksumText(Event.ChecksumAfter));
    if (const QString saved = Value(Event, QStringLiteral("Saved")); !saved.isEmpty())
        lines << indent + QStringLiteral("Saved in the indicator: %1").arg(saved);
    // simplified collapses line breaks and runs of spaces, so the detail stays on one indented
    // line.
    if (!Event.Detail.isEmpty())
        lines << indent + Event.Detail.simplified();
    return lines;
}

QString TimeText(const QDateTime &Time)
{
    // The time is wrapped in an event so that the certificate's issue time uses the same format,
    // with the local offset, as the steps.
    HistoryEvent at;
    at.TimeUtc = Time.toUTC();
    at.UtcOffsetSeconds = Time.offsetFromUtc();
    return HistoryTimeText(at);
}

} // namespace

QList<HistoryEvent> LastCalibrationSteps(const QList<HistoryEvent> &Events)
{
    // Events must come newest first. The first calibration event fixes the day, events are
    // gathered until one from another day appears, and prepending them puts the steps oldest
    // first. Settings writes are skipped and do not end the day: with calibrations at 10:05 and
    // 09:40 on one day and one on the day before, the steps are 09:40 and 10:05.
    QList<HistoryEvent> steps;
    QDate day;
    for (const HistoryEvent &e : Events) {
        if (!IsCalibration(e.Operation))
            continue;
        if (!day.isValid())
            day = e.LocalTime().date();
        if (e.LocalTime().date() != day)
            break;
        steps.prepend(e);
    }
    return steps;
}

std::optional<QString> GatherCertificate(ViewerSession &Session, Calibrator &Calibration, HistoryStore &Store,
                                         const QString &Technician, CalibrationCertificate &Certificate)
{
    if (!Session.Connected())
        return QStringLiteral("No instrument connected");
    // The settings must be read first, because every value below comes from them.
    if (!Session.ReadSettings())
        return QStringLiteral("The indicator's calibration could not be read: no certificate was written.");
    CalibrationCertificate c;
    // The checksum is read inside a calibration session, which is ended before the link is checked
    // again, so a link lost during the read still gets EndCalibration first.
    Calibration.BeginCalibration();
    c.Checksum = Calibration.ReadChecksum();
    Calibration.EndCalibration();
    if (!Session.Connected())
        return QStringLiteral("The link to the indicator was lost: no certificate was written.");
    const IndicatorSettings &m = Session.Settings();
    // The serial prefers the one the session identified and falls back to the settings. The ID
    // works the other way round, preferring the settings.
    c.Serial = QString::fromLatin1(Session.IdentifiedSerial().isEmpty() ? m.SerialNumber
                                                                        : Session.IdentifiedSerial());
    c.Version = QString::fromLatin1(m.FirmwareVersion);
    c.IndicatorId = QString::fromLatin1(m.UnitId.isEmpty() ? Session.IdentifiedUnitId() : m.UnitId);
    c.Issued = QDateTime::currentDateTime();
    c.Technician = Technician;
    c.Units = Calibrator::UnitsName(m.Units);
    c.Decimals = m.DecimalPoint;
    c.DirectZero = m.DirectZero;
    c.DirectSpan = m.DirectSpan;
    c.CalibrationWeight = m.CalWeight;
    c.LinearisationLines = Calibrator::LinearisationLines(m, c.Units, '.');
    // Reading never makes a database: none yet is an empty history.
    if (QFileInfo::exists(Store.Path())) {
        // At most 1000 events of this serial are read.
        HistoryFilter filter;
        filter.Serial = c.Serial;
        filter.Limit = 1000;
        QString error;
        const QList<HistoryEvent> events = Store.Events(filter, &error);
        // A store error ends the call, and Certificate is left untouched, because it is assigned
        // only after every check has passed.
        if (!error.isEmpty())
            return error;
        c.Steps = LastCalibrationSteps(events);
    }
    Certificate = c;
    return std::nullopt;
}

QStringList CertificateLines(const CalibrationCertificate &C)
{
    QStringList lines {Heading,
                       QString(),
                       QStringLiteral("Indicator:   SN %1   Version %2   ID %3")
                               .arg(Shown(C.Serial), Shown(C.Version), Shown(C.IndicatorId)),
                       QStringLiteral("Issued:      %1").arg(TimeText(C.Issued)),
                       QStringLiteral("Technician:  %1").arg(Shown(C.Technician)),
                       QString(),
                       QStringLiteral("Calibration carried out")};
    // Even with no recorded steps, the test weights line still follows and reads "none".
    if (C.Steps.isEmpty())
        lines << QStringLiteral("  No calibration of this indicator is recorded in the change history.");
    for (const HistoryEvent &e : C.Steps)
        lines << StepLines(e, C.Units);
    lines << QStringLiteral("  Test weights used: %1").arg(TestWeights(C.Steps)) << QString()
          << QStringLiteral("Calibration in the indicator now")
          << QStringLiteral("  Zero:                %1 mV/V").arg(Calibrator::MvvText(C.DirectZero))
          << QStringLiteral("  Fullscale:           %1 mV/V").arg(Calibrator::MvvText(C.DirectSpan))
          << QStringLiteral("  Calibration weight:  %1")
                     .arg(Calibrator::WeightText(C.CalibrationWeight, C.Decimals, C.Units))
          << QStringLiteral("  Linearisation points:");
    for (const QString &point : C.LinearisationLines)
        lines << QStringLiteral("    ") + point;
    lines << QStringLiteral("  Calibration backup checksum: %1").arg(ChecksumText(C.Checksum));
    return lines;
}

QString CertificateText(const CalibrationCertificate &Certificate)
{
    return CertificateLines(Certificate).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QString> WriteCertificatePdf(const QString &Path, const CalibrationCertificate &Certificate)
{
    PageTitle title;
    title.Heading = Heading;
    title.SerialNumber = Certificate.Serial.toLatin1();
    title.FirmwareVersion = Certificate.Version.toLatin1();
    title.UnitId = Certificate.IndicatorId.toLatin1();
    title.Note = QStringLiteral("Technician: %1").arg(Shown(Certificate.Technician));
    title.Printed = Certificate.Issued;
    // The title block names the certificate, the indicator and the
    // technician on every page; the text's own heading, indicator and
    // technician lines are not repeated below it.
    QStringList lines = CertificateLines(Certificate);
    // The technician line at index 4 is removed before indices 0 to 2 (heading, blank line,
    // indicator). Done the other way round, the shift would move the technician line to index 1,
    // and removeAt(4) would take the wrong line. The PDF text then begins with the Issued line.
    lines.removeAt(4);
    lines.remove(0, 3);
    QString error;
    const bool written = WritePdfFile(
            Path, &error,
            [&](QPagedPaintDevice &Device, QString &Failure) {
                return PaintTextPages(Device, lines, ReportFont(), &Failure, nullptr, {}, &title);
            },
            Heading);
    // WritePdfFile sets error when it fails, and that text is returned as it is.
    if (!written)
        return error;
    return std::nullopt;
}
