/*
 * Runs the indicator's calibration steps (zero, span, direct mV/V values and linearisation points)
 * over the session's command channel, and reads a calibration back after the link drops. Each step
 * asks the person first, sends its commands through Ack inside the Measured and WithPasscode
 * wrappers, follows the indicator's progress with PollCalibration, then offers to save with
 * AskSaveCalibration. Ack, PollCalibration and AskSaveCalibration set flags that BeginCalibration
 * clears. MakeRecord turns those flags into a record's outcome, and EmitRecord sends that record
 * once through calibrationEnded. While a read-back is pending, ConnectionChanged and TryReadBack
 * retry on a timer until the same indicator answers and the channel is idle.
 */
#include "calibration/Calibration.h"
#include "calibration/CalibrationSteps.h"

#include "config/VersionInfo.h"
#include "config/IniDocument.h"
#include "config/UserInteraction.h"
#include "link/ReplyFields.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace CalibrationConstants;

namespace {

// Num / Den rounded to the nearest integer, halves to even (Den > 0).
qint64 DivRoundHalfEven(qint64 Num, qint64 Den)
{
    // C++ division truncates toward zero, so a negative remainder is moved up by Den and q down by
    // one, which turns this into floor division: -7/2 gives q -3, r -1, then r 1, q -4.
    qint64 q = Num / Den;
    qint64 r = Num % Den;
    if (r < 0) {
        r += Den;
        --q;
    }
    // The rounding step. 5/2 has q 2 and r 1: it is a tie and q is even, so the result stays 2.
    // 7/2 has q 3, which is odd, so it becomes 4. -7/2 (q -4, r 1) stays -4.
    if (2 * r > Den || (2 * r == Den && (q & 1)))
        ++q;
    return q;
}

} // namespace

const QString Calibrator::SaveQuestion = QStringLiteral(
    "Save calibration in indicator? If you select 'No' here, 'Write Settings' can be used "
    "later to save the calibration.");

const QString Calibrator::ZeroQuestion =
    QStringLiteral("Remove all load from the scale, then press OK.");

QString Calibrator::SpanQuestion(const QString &Weight)
{
    return QStringLiteral("Place %1 on the scale, then press OK.").arg(Weight);
}

// Zero and Span are in ten-thousandths of a mV/V and are shown with four decimals in the given
// locale, so 15000 reads as 1.5000.
QString Calibrator::DirectQuestion(int Zero, int Span, const QLocale &Locale)
{
    return QStringLiteral("Replace the indicator's calibration with zero %1 mV/V and fullscale "
                          "%2 mV/V?")
        .arg(Locale.toString(Zero / 10000.0, 'f', 4), Locale.toString(Span / 10000.0, 'f', 4));
}

QString Calibrator::RestoreQuestion(const QString &FileName, const QByteArray &Serial)
{
    return QStringLiteral("Restore the calibration from %1 into indicator SN %2?")
        .arg(FileName, QString::fromLatin1(Serial));
}

// Passing m_context as the receiver ties this connection's life to that member, so the lambda
// cannot be called once the member is gone.
Calibrator::Calibrator(ViewerSession &Session, CalibrationHooks &Hooks)
    : m_session(Session), m_hooks(Hooks), m_channel(Session.Channel()), m_ui(Session.Channel().Ui())
{
    QObject::connect(&Session, &ViewerSession::connectionChanged, &m_context,
                     [this](bool Connected) { ConnectionChanged(Connected); });
}

Calibrator::~Calibrator() = default;

// Surrounding blanks are trimmed, and the text is normalised to Decimals places with '.' as the
// separator before it becomes an integer count.
int Calibrator::WeightCounts(const QByteArray &Text, int Decimals)
{
    return DigitsToInt(NormaliseDecimal(Text.trimmed(), Decimals, '.'));
}

QString Calibrator::WeightText(int Counts, int Decimals, const QString &Units, char Separator)
{
    const QString number = QString::fromLatin1(FormatScaled(Counts, Decimals, Separator));
    // A space and the units are added only when the units are not empty.
    return Units.isEmpty() ? number : number + QLatin1Char(' ') + Units;
}

QString Calibrator::UnitsName(int Units)
{
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    // The name comes from the units combo's item list. A missing field or an index with no item
    // gives an empty string.
    return units ? units->Items.value(Units) : QString();
}

QString Calibrator::LinkLostText(const QString &What, bool ReadBack)
{
    return QStringLiteral("The link to the indicator was lost during the %1: its outcome is "
                          "unknown. %2")
        .arg(What, ReadBack ? QStringLiteral("The calibration will be read back once the "
                                             "indicator answers again.")
                            : QStringLiteral("Read the calibration back once the indicator "
                                             "answers again."));
}

bool Calibrator::Ack(const QByteArray &Command, bool *Refused, int TimeoutTicks)
{
    // A change counts as sent before the reply arrives, so MakeRecord keeps a record even when the
    // command then fails or times out.
    m_changeSent = true;
    const ReplyHandler ack = m_channel.Handler(&CommandChannel::ReplyAck);
    bool refused = false;
    // This wraps the channel's usual acknowledgement handler so that a "?" reply is noted as a
    // refusal.
    const ReplyHandler handler = [&ack, &refused](const QByteArray &Reply) {
        refused = Reply == "?";
        ack(Reply);
    };
    // A positive TimeoutTicks replaces the channel's own timeout. The reply is matched on the
    // command's first three characters.
    const bool ok = TimeoutTicks > 0
                        ? m_channel.SendAndWaitTicks(Command, false, TimeoutTicks, handler, Command.left(3))
                        : m_channel.SendAndWait(Command, false, handler, Command.left(3));
    if (Refused)
        *Refused = refused;
    // A failure counts as a refusal only if the indicator answered "?", not on a timeout.
    if (ok)
        ++m_changesTaken;
    else if (refused)
        m_changeRefused = true;
    return ok;
}

// Clears everything that MakeRecord reads, so one step's outcome never leaks into the next. The
// window stays locked until EndCalibration.
void Calibrator::BeginCalibration()
{
    m_running = true;
    m_lastCalError = 0;
    m_cancelled = false;
    m_changeSent = false;
    m_changesTaken = 0;
    m_changeRefused = false;
    m_passcodeRefused = false;
    m_saved = false;
    m_values.clear();
    m_asFound.reset();
    m_asLeft.reset();
    m_checksumBefore.reset();
    m_checksumAfter.reset();
    m_hooks.LockWindow(true);
    // Sets m_calBusy and lets a front-panel poll in flight end.
    m_busy.emplace(m_channel, CommandChannel::BusyScope::Calibration);
    // If a calibration display is attached, it shows the busy segments while the step runs.
    if (LcdSink *lcd = m_channel.CalibrationLcd()) {
        lcd->SetSegmentsFromHex(BusySegments);
        lcd->Redraw();
    }
}

void Calibrator::EndCalibration()
{
    // Runs in the reverse order of BeginCalibration: the channel is released first, and m_running
    // is cleared only after the status panel has been refreshed.
    m_busy.reset();
    m_hooks.LockWindow(false);
    m_session.UpdateStatusPanel();
    m_running = false;
}

QString Calibrator::CalibrationErrorText(int Code)
{
    switch (Code) {
    // Only these three codes have texts; any other code, such as 102, reads "Unknown Error".
    case 101: return QStringLiteral("Zero Too High (> 3 mV/V) Or Too Low (< -3 mV/V)");
    case 104: return QStringLiteral("Span Too High (> 3.2 mV/V) Or Too Low (< -3.2 mV/V)");
    case 106: return QStringLiteral("Internal Error");
    default: return QStringLiteral("Unknown Error");
    }
}

void Calibrator::ShowCalibrationError(int Code)
{
    m_ui.ShowError(QStringLiteral("Calibration Error: %1: %2").arg(Code).arg(CalibrationErrorText(Code)));
}

void Calibrator::PollCalibration(const QByteArray &Mnemonic)
{
    // Ends at the fifth "finished" since the last "running", at an error code
    // or at a query that fails; none of these stops the operation.
    int counter = 5;
    // The counter starts at 5, status 1 sets it back to 5 and status 0 lowers it by one. For the
    // statuses 1, 0, 0, 1, 0, 0, 0, 0, 0 the loop ends at the last of the five zeros after the
    // second 1.
    while (counter > 0) {
        // Each query waits five ticks first, so the indicator is not asked in a tight loop.
        m_channel.WaitTicks(5);
        if (!m_channel.SendAndWait(Mnemonic + "?", false,
                                  m_channel.Handler(&CommandChannel::ReplyField2), Mnemonic))
            return;
        const int status = m_channel.LastValue2();
        if (status == 1)
            counter = 5;
        else if (status == 0)
            --counter;
        m_hooks.CalibrationProgress(Mnemonic, status, counter);
        // A code above 100 is kept for MakeRecord, which then marks the outcome as refused.
        if (status > 100) {
            m_lastCalError = status;
            ShowCalibrationError(status);
            return;
        }
    }
}

std::optional<QString> Calibrator::AskSaveCalibration()
{
    // A link that closed meanwhile has been reported ("Instrument Not
    // Connected"); there is nothing left to save on, so nothing is asked.
    if (!m_channel.LinkOpen())
        return QString();
    if (!m_ui.AskYesNo(SaveQuestion))
        return std::nullopt;
    // The save is not one of the step's own commands.
    const int taken = m_changesTaken;
    const bool saved = Ack("TDD1;");
    m_changesTaken = taken;
    if (!saved)
        return QStringLiteral("Save settings to indicator failed");
    // Only a successful save sets m_saved and clears the session's settings-sent flag.
    m_saved = true;
    m_session.SetSettingsSent(false);
    return std::nullopt;
}

bool Calibrator::Zero()
{
    return RunThenReadSettings([this]() -> std::optional<QString> {
        // Declining sets m_cancelled and returns no error. The next check then skips the save
        // question, and MakeRecord writes no record because nothing was sent.
        if (!m_ui.AskOkCancel(ZeroQuestion)) {
            m_cancelled = true;
            return std::nullopt;
        }
        const std::optional<QString> error = Measured([this] {
            return WithPasscode({"LDN;"}, [this]() -> std::optional<QString> {
                if (!Ack("LDN;"))
                    return QStringLiteral("Initiating zero calibration failed");
                PollCalibration("LDN");
                return std::nullopt;
            });
        });
        if (error || m_cancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("zero calibration"), CalibrationStep::Zero);
}

bool Calibrator::Span(int Counts, int Decimals, char Separator)
{
    return RunThenReadSettings([&]() -> std::optional<QString> {
        const QString weight =
            WeightText(Counts, Decimals, UnitsName(m_session.Settings().Units), Separator);
        if (!m_ui.AskOkCancel(SpanQuestion(weight))) {
            m_cancelled = true;
            return std::nullopt;
        }
        // The test weight goes into the record's values before any command is sent, so a step that
        // fails still shows what was asked for.
        m_values.append({QStringLiteral("Test weight"), weight});
        m_values.append({QStringLiteral("Test weight (counts)"), QString::number(Counts)});
        // The weight goes out in display counts, for example CWT12500, and is then followed by
        // LWN;.
        const QByteArray cwt = "CWT" + QByteArray::number(Counts);
        const std::optional<QString> error = Measured([&] {
            return WithPasscode({cwt, "LWN;"}, [&]() -> std::optional<QString> {
                if (!Ack(cwt))
                    return QStringLiteral("Setting calibration weight failed");
                if (!Ack("LWN;"))
                    return QStringLiteral("Initiating span calibration failed");
                PollCalibration("LWN");
                return std::nullopt;
            });
        });
        if (error || m_cancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("span calibration"), CalibrationStep::Span);
}

// Parses the text in the given locale. Non-numbers, infinities and values above 1e6 in size are
// rejected. The value is then scaled by 10000: "1.23456" gives 12346, and "0.00005" gives 0
// because the half goes to the even neighbour.
std::optional<int> Calibrator::MvvToInt(const QString &Text, const QLocale &Locale)
{
    bool ok = false;
    const double v = Locale.toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e6)
        return std::nullopt;
    // The default rounding mode takes halves to the even neighbour.
    return int(std::nearbyint(v * 10000.0));
}

bool Calibrator::Direct(const QString &ZeroText, const QString &SpanText, const QLocale &Locale)
{
    return RunThenReadSettings([&]() -> std::optional<QString> {
        const std::optional<int> z = MvvToInt(ZeroText, Locale);
        if (!z)
            return QStringLiteral("Invalid mV/V zero value. Calibration failed.");
        // Each value is stored in the settings as soon as it parses, so it stays there even when a
        // later check below fails.
        m_session.Settings().DirectZero = *z;
        const std::optional<int> s = MvvToInt(SpanText, Locale);
        if (!s)
            return QStringLiteral("Invalid mV/V span value. Calibration failed.");
        m_session.Settings().DirectSpan = *s;
        // 32000 is 3.2 mV/V in ten-thousandths, and the same limit applies to both ends.
        if (*z > 32000)
            return QStringLiteral("Zero mV/V value error. Calibration failed because direct zero "
                                  "value too big. Must be <= 3.2mV/V");
        if (*z < -32000)
            return QStringLiteral("Zero mV/V value error. Calibration failed because direct zero "
                                  "value too small. Must be >= -3.2mV/V");
        if (*s > 32000)
            return QStringLiteral("Span mV/V value error. Calibration failed because direct span "
                                  "value too big. Must be <= 3.2mV/V");
        if (*s < -32000)
            return QStringLiteral("Span mV/V value error. Calibration failed because direct span "
                                  "value too small. Must be >= -3.2mV/V");
        if (*z == *s)
            return QStringLiteral(
                "Calibration failed because span and zero mV/V values cannot be equal.");
        if (!m_ui.AskYesNo(DirectQuestion(*z, *s, Locale))) {
            m_cancelled = true;
            return std::nullopt;
        }
        m_values.append({QStringLiteral("Zero (mV/V)"), MvvText(*z)});
        m_values.append({QStringLiteral("Span (mV/V)"), MvvText(*s)});
        // The values are sent straight after the mnemonic, for example LDN-1500 and LWN20000. Zero
        // is polled to the end before span is sent.
        const QByteArray ldn = "LDN" + QByteArray::number(*z);
        const QByteArray lwn = "LWN" + QByteArray::number(*s);
        const std::optional<QString> error = Measured([&] {
            return WithPasscode({ldn, lwn}, [&]() -> std::optional<QString> {
                if (!Ack(ldn))
                    return QStringLiteral("Writing mV/V zero calibration value failed");
                PollCalibration("LDN");
                if (!Ack(lwn))
                    return QStringLiteral("Writing mV/V span calibration value failed");
                PollCalibration("LWN");
                return std::nullopt;
            });
        });
        if (error || m_cancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("direct calibration"), CalibrationStep::Direct);
}

void Calibrator::ReplyLinPoint(const QByteArray &Tag, const QByteArray &Reply)
{
    // "LIC3," + "45,10000": field 1 the point, 2 the correction, 3 the weight.
    ReplyFields parser;
    // The tag is put back in front of the reply so that field 1 is the point number.
    parser.Parse(Tag + Reply, true);
    int n = 0, error = 0, weight = 0;
    // A field out of range leaves the settings alone and does not end the wait, so that query
    // fails by timeout.
    if (!parser.GetInt(1, 1, 10, n) || !parser.GetInt(2, -150, 150, error) ||
        !parser.GetInt(3, -99999, 999999, weight))
        return;
    m_session.Settings().LinError[n] = error;
    m_session.Settings().LinWeight[n] = weight;
    m_hooks.SettingsToControls();
    m_channel.EndWait(true);
}

bool Calibrator::LinPoint(int Point, const int *Counts)
{
    const bool ok = Run([&]() -> std::optional<QString> {
        if (Point < 0)
            return QStringLiteral("No linearisation point selected");
        // Point is zero-based and the indicator's points are 1 to 10: Point 2 sends LIC3,<counts>
        // to set and LIC3; to clear.
        const int n = Point + 1;
        m_values.append({QStringLiteral("Point"), QString::number(n)});
        if (Counts) {
            const IndicatorSettings &m = m_session.Settings();
            m_values.append({QStringLiteral("Weight"), WeightText(*Counts, m.DecimalPoint, UnitsName(m.Units))});
            m_values.append({QStringLiteral("Weight (counts)"), QString::number(*Counts)});
        }
        const QByteArray num = QByteArray::number(n);
        const QByteArray command =
            Counts ? "LIC" + num + "," + QByteArray::number(*Counts) : "LIC" + num + ";";
        const std::optional<QString> error = Measured([&] {
            return WithPasscode({command}, [&]() -> std::optional<QString> {
                if (Counts) {
                    // Setting a point gets ten times the channel's usual timeout.
                    if (!Ack(command, nullptr, 10 * m_channel.TimeoutTicks()))
                        return QStringLiteral("Setting linearisation point failed");
                } else if (!Ack(command)) {
                    return QStringLiteral("Clearing linearisation point failed");
                }
                return std::nullopt;
            });
        });
        if (error || m_cancelled)
            return error;
        const QByteArray tag = "LIC" + num + ",";
        // The read-back query matches how the point was written: LIC?3 after a set and LIC?3;
        // after a clear. Either way the reply is matched on the tag LIC3,.
        const QByteArray query = Counts ? "LIC?" + num : "LIC?" + num + ";";
        if (!m_channel.SendAndWait(query, false,
                                  [this, tag](const QByteArray &Reply) { ReplyLinPoint(tag, Reply); },
                                  tag))
            return QStringLiteral("Reading back linearisation point failed");
        if (Counts)
            m_values.append({QStringLiteral("Correction (%)"),
                             QString::number(m_session.Settings().LinError[n])});
        return AskSaveCalibration();
    }, QStringLiteral("linearisation"),
                        Counts ? CalibrationStep::LinearisationSet : CalibrationStep::LinearisationClear);
    // The record is emitted here with no settings values added. For a linearisation step,
    // EmitRecord adds nothing to the record anyway.
    EmitRecord(false);
    return ok;
}

bool Calibrator::SetLinPoint(int Point, int Counts) { return LinPoint(Point, &Counts); }

bool Calibrator::ClearLinPoint(int Point) { return LinPoint(Point, nullptr); }

QStringList Calibrator::LinearisationLines(const IndicatorSettings &Model, const QString &Units,
                                             char Separator)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        // A point with no correction is listed as its number alone, for example "4:".
        if (Model.LinError[i] == 0) {
            lines << QStringLiteral("%1:").arg(i);
            continue;
        }
        // The weight is kept in sixteenths of a display count; the list shows
        // it with one decimal more than the display. With five display
        // decimals that would need six, so it shows whole display counts.
        QByteArray weight;
        // With two display decimals, a stored weight of 200 sixteenths becomes 200*10/16 = 125,
        // shown with three decimals. A stored 4 gives 40/16 = 2.5, which rounds to 2.
        if (Model.DecimalPoint < 5)
            weight = FormatScaled(int(DivRoundHalfEven(qint64(Model.LinWeight[i]) * 10, 16)),
                                  Model.DecimalPoint + 1, Separator);
        else
            weight = FormatScaled(int(DivRoundHalfEven(Model.LinWeight[i], 16)), 5, Separator);
        // The correction is right-aligned in four columns and followed by a percent sign.
        lines << QString::asprintf("%d: %4d%%   ", i, Model.LinError[i]) +
                     QString::fromLatin1(weight) + QLatin1Char(' ') + Units;
    }
    return lines;
}

// Unlike DirectQuestion, this ignores the locale and always uses '.': 12345 gives "1.2345".
QString Calibrator::MvvText(int Value) { return QString::number(Value / 10000.0, 'f', 4); }

void Calibrator::MakeRecord(CalibrationStep Step, const std::optional<QString> &Error)
{
    // No record is made when no command went out and no passcode was refused, for example when the
    // person cancelled at the first question.
    if (!m_changeSent && !m_passcodeRefused)
        return;
    CalibrationRecord r;
    r.Step = Step;
    r.Values = m_values;
    r.Saved = m_saved;
    // The outcomes are tried in order of precedence. Link lost comes first if something was sent
    // and the session is now disconnected. Next is refused, on a calibration error, a refused
    // passcode, or a failure where nothing was taken and the indicator answered "?". Any other
    // error means stopped; otherwise the step completed.
    if (m_changeSent && !m_session.Connected())
        r.Outcome = IndicatorChangeOutcome::LinkLost;
    else if (m_lastCalError != 0 || m_passcodeRefused || (Error && m_changesTaken == 0 && m_changeRefused))
        r.Outcome = IndicatorChangeOutcome::Refused;
    else if (Error)
        r.Outcome = IndicatorChangeOutcome::Stopped;
    else
        r.Outcome = IndicatorChangeOutcome::Completed;
    // An error's own text comes before the calibration error's text, and an empty error text adds
    // no detail.
    if (Error && !Error->isEmpty())
        r.Detail = *Error;
    else if (m_lastCalError != 0)
        r.Detail = QStringLiteral("Calibration Error: %1: %2").arg(m_lastCalError).arg(CalibrationErrorText(m_lastCalError));
    r.AsFound = m_asFound;
    r.AsLeft = m_asLeft;
    r.ChecksumBefore = m_checksumBefore;
    r.ChecksumAfter = m_checksumAfter;
    if (Step == CalibrationStep::Restore) {
        r.Values.append({QStringLiteral("Blocks restored"), BlockNumbers(m_blocksTaken)});
        // All five blocks sent and taken: the indicator holds exactly them.
        if (m_blocksTaken.size() == BlockCount && m_blocksSent.size() == BlockCount)
            r.ChecksumAfter = CalChecksum(m_blocksSent);
    }
    m_record = r;
}

bool Calibrator::RecordWanted() const
{
    // A record is wanted only while something is connected to calibrationEnded.
    return isSignalConnected(QMetaMethod::fromSignal(&Calibrator::calibrationEnded));
}

std::optional<QString> Calibrator::ReadDisplayedWeight()
{
    // "125.40,1,2": the weight as displayed, its range, its status.
    std::optional<QString> weight;
    const ReplyHandler handler = [this, &weight](const QByteArray &Reply) {
        // Only the reply's first field is used, and only when the reply has a comma and the field
        // is a plain signed decimal. Anything else ends the wait as failed.
        const QByteArray first = Reply.left(Reply.indexOf(',')).trimmed();
        static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
        if (Reply.contains(',') && number.match(QString::fromLatin1(first)).hasMatch())
            weight = QString::fromLatin1(first);
        m_channel.EndWait(weight.has_value());
    };
    // After one failed reading, m_readingFailed is set and no further MSV? query is sent.
    if (m_readingFailed || !m_channel.SendAndWaitQuietly("MSV?", false, handler, "MSV")) {
        m_readingFailed = true;
        return std::nullopt;
    }
    return weight;
}

void Calibrator::EmitRecord(bool SettingsRead)
{
    // The record is copied and cleared before it is emitted, so each record goes out at most once.
    if (!m_record)
        return;
    CalibrationRecord r = *m_record;
    m_record.reset();
    const IndicatorSettings &m = m_session.Settings();
    // The mV/V value is added only when the settings have just been read back, because only then
    // does it hold what the indicator now has.
    if (SettingsRead && r.Step == CalibrationStep::Zero)
        r.Values.append({QStringLiteral("Zero (mV/V)"), MvvText(m.DirectZero)});
    if (SettingsRead && r.Step == CalibrationStep::Span)
        r.Values.append({QStringLiteral("Span (mV/V)"), MvvText(m.DirectSpan)});
    emit calibrationEnded(r);
}

void Calibrator::ConnectionChanged(bool Connected)
{
    if (!Connected || !m_readBackPending)
        return;
    TryReadBack();
}

void Calibrator::TryReadBack()
{
    // After the connection's own steps (identification, the page entered),
    // and once nothing else uses the channel.
    QTimer::singleShot(ReadBackRetryMs, &m_context, [this] {
        // The read-back is dropped if it is no longer pending, the link is down, or a different
        // indicator, identified by serial number, has connected.
        if (!m_readBackPending || !m_session.Connected() ||
            m_session.IdentifiedSerial() != m_readBackSerial)
            return;
        // A running step or a busy channel puts the attempt back on the timer, every
        // ReadBackRetryMs, until the channel is free.
        if (m_running || m_channel.Busy())
            TryReadBack();
        else
            ReadBackCalibration();
    });
}

bool Calibrator::ReadBackCalibration()
{
    // Returns false without doing anything while a step runs, the link is down or the channel is
    // busy. In that case m_readBackPending is left as it was.
    if (m_running || !m_session.Connected() || m_channel.Busy())
        return false;
    m_running = true;
    QByteArrayList lines;
    bool ok = true;
    {
        CommandChannel::BusyScope busy(m_channel, CommandChannel::BusyScope::Calibration);
        // Asks for the test weight, zero, span and then the ten linearisation points in turn. The
        // first query that fails stops the rest.
        QList<QPair<QByteArray, QByteArray>> queries = {{"CWT?", "CWT"}, {"LDN?", "LDN"}, {"LWN?", "LWN"}};
        for (int n = 1; n <= 10; ++n)
            queries.append({"LIC?" + QByteArray::number(n), "LIC" + QByteArray::number(n) + ","});
        for (const auto &q : queries) {
            if (!m_channel.SendAndWait(q.first, false, m_channel.Handler(&CommandChannel::ReplyText),
                                      q.second.left(3))) {
                ok = false;
                break;
            }
            // Each line is the query's tag followed by the channel's ReplyTag(). For a point, the
            // tag includes the point number and a comma, for example LIC3,.
            lines << q.second + m_channel.ReplyTag();
        }
    }
    m_running = false;
    // Tried once: an indicator that fails it again is not asked in a loop.
    m_readBackPending = false;
    if (!ok) {
        m_ui.ShowWarning(QStringLiteral("The calibration could not be read back from the indicator: "
                                       "read the settings to see it."));
        return false;
    }
    // The settings, the controls and then the status panel are updated only after the busy scope
    // has closed and m_running has been cleared.
    m_session.ApplyReadBackLines(lines);
    m_hooks.SettingsToControls();
    m_session.UpdateStatusPanel();
    m_ui.ShowMessage(QStringLiteral("The indicator answers again: its calibration was read back "
                                   "(zero %1 mV/V, fullscale %2 mV/V)")
                        .arg(QString::number(m_session.Settings().DirectZero / 10000.0, 'f', 4),
                             QString::number(m_session.Settings().DirectSpan / 10000.0, 'f', 4)));
    return true;
}
