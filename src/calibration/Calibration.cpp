#include "calibration/Calibration.h"

#include "config/CEVersionInfo.h"
#include "config/IniDocument.h"
#include "link/UserInteraction.h"
#include "link/comms.h"
#include "session/ViewerSession.h"
#include "settings/data7300.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace {

const QByteArray CalSection = "CalData";
const QByteArray HeaderSection = "Header";
// The pattern the Calibration mimic shows while an operation runs.
const QByteArray BusySegments = "22002200220022002200220000000000";
constexpr int BlockCount = 5;

const QString NotConnected = QStringLiteral("No instrument connected");

// Num / Den rounded to the nearest integer, halves to even (Den > 0).
qint64 DivRoundHalfEven(qint64 Num, qint64 Den)
{
    qint64 q = Num / Den;
    qint64 r = Num % Den;
    if (r < 0) {
        r += Den;
        --q;
    }
    if (2 * r > Den || (2 * r == Den && (q & 1)))
        ++q;
    return q;
}

// A block goes out as one command: printable ASCII without the terminator.
bool SendableBlock(const QByteArray &Block)
{
    return std::all_of(Block.begin(), Block.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != ';'; });
}

} // namespace

const QString TCalibration::SaveQuestion = QStringLiteral(
    "Save calibration in indicator? If you select 'No' here, 'Write Settings' can be used "
    "later to save the calibration.");

TCalibration::TCalibration(ViewerSession &Session, CalibrationHooks &Hooks)
    : FSession(Session), FHooks(Hooks), FChannel(Session.Channel()), FUi(Session.Channel().Ui)
{
}

template <typename F> bool TCalibration::Run(F Steps)
{
    BeginCalibration();
    std::optional<QString> error;
    if (!FSession.Connected()) {
        error = NotConnected;
    } else {
        error = Steps();
        // A link that closed meanwhile has been reported; the step it cut
        // short adds nothing.
        if (error && !FSession.Connected())
            error = QString();
    }
    EndCalibration();
    // An empty error has been reported already.
    if (error && !error->isEmpty())
        FUi.ShowError(*error);
    return !error;
}

template <typename F> bool TCalibration::RunThenReadSettings(F Steps)
{
    const bool ok = Run(Steps);
    if (ok)
        FSession.ReadSettings();
    return ok;
}

bool TCalibration::Ack(const QByteArray &Command)
{
    return FChannel.SendAndWait(Command, false, FChannel.Handler(&CommandChannel::ReplyAck),
                                Command.left(3));
}

void TCalibration::BeginCalibration()
{
    FRunning = true;
    FLastCalError = 0;
    FHooks.LockWindow(true);
    // Sets FCalBusy and lets a front-panel poll in flight end.
    FBusy.emplace(FChannel, CommandChannel::BusyScope::Calibration);
    if (LcdSink *lcd = FChannel.Consumers.CalibrationLcd) {
        lcd->SetSegmentsFromHex(BusySegments);
        lcd->Redraw();
    }
}

void TCalibration::EndCalibration()
{
    FBusy.reset();
    FHooks.LockWindow(false);
    FSession.UpdateStatusPanel();
    FRunning = false;
}

QString TCalibration::CalibrationErrorText(int Code)
{
    switch (Code) {
    case 101: return QStringLiteral("Zero Too High (> 3 mV/V) Or Too Low (< -3 mV/V)");
    case 104: return QStringLiteral("Span Too High (> 3.2 mV/V) Or Too Low (< -3.2 mV/V)");
    case 106: return QStringLiteral("Internal Error");
    default: return QStringLiteral("Unknown Error");
    }
}

void TCalibration::ShowCalibrationError(int Code)
{
    FUi.ShowError(QStringLiteral("Calibration Error: %1: %2").arg(Code).arg(CalibrationErrorText(Code)));
}

void TCalibration::PollCalibration(const QByteArray &Mnemonic)
{
    // Ends at the fifth "finished" since the last "running", at an error code
    // or at a query that fails; none of these stops the operation.
    int counter = 5;
    while (counter > 0) {
        FChannel.WaitTicks(5);
        if (!FChannel.SendAndWait(Mnemonic + "?", false,
                                  FChannel.Handler(&CommandChannel::ReplyField2), Mnemonic))
            return;
        const int status = FChannel.LastValue2();
        if (status == 1)
            counter = 5;
        else if (status == 0)
            --counter;
        FHooks.CalibrationProgress(Mnemonic, status, counter);
        if (status > 100) {
            FLastCalError = status;
            ShowCalibrationError(status);
            return;
        }
    }
}

std::optional<QString> TCalibration::AskSaveCalibration()
{
    // A link that closed meanwhile has been reported ("Instrument Not
    // Connected"); there is nothing left to save on, so nothing is asked.
    if (!FChannel.LinkOpen())
        return QString();
    if (!FUi.AskYesNo(SaveQuestion))
        return std::nullopt;
    if (!Ack("TDD1;"))
        return QStringLiteral("Save settings to indicator failed");
    FSession.FSettingsSent = false;
    return std::nullopt;
}

bool TCalibration::Zero()
{
    return RunThenReadSettings([this]() -> std::optional<QString> {
        if (!Ack("LDN;"))
            return QStringLiteral("Initiating zero calibration failed");
        PollCalibration("LDN");
        return AskSaveCalibration();
    });
}

bool TCalibration::Span(const QByteArray &WeightText)
{
    return RunThenReadSettings([&]() -> std::optional<QString> {
        const int w = DigitsToInt(WeightText);
        if (!Ack("CWT" + QByteArray::number(w)))
            return QStringLiteral("Setting calibration weight failed");
        if (!Ack("LWN;"))
            return QStringLiteral("Initiating span calibration failed");
        PollCalibration("LWN");
        return AskSaveCalibration();
    });
}

std::optional<int> TCalibration::MvvToInt(const QString &Text, const QLocale &Locale)
{
    bool ok = false;
    const double v = Locale.toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e6)
        return std::nullopt;
    // The default rounding mode takes halves to the even neighbour.
    return int(std::nearbyint(v * 10000.0));
}

bool TCalibration::Direct(const QString &ZeroText, const QString &SpanText, const QLocale &Locale)
{
    return RunThenReadSettings([&]() -> std::optional<QString> {
        const std::optional<int> z = MvvToInt(ZeroText, Locale);
        if (!z)
            return QStringLiteral("Invalid mV/V zero value. Calibration failed.");
        FSession.FSettings.DirectZero = *z;
        const std::optional<int> s = MvvToInt(SpanText, Locale);
        if (!s)
            return QStringLiteral("Invalid mV/V span value. Calibration failed.");
        FSession.FSettings.DirectSpan = *s;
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
        if (!Ack("LDN" + QByteArray::number(*z)))
            return QStringLiteral("Writing mV/V zero calibration value failed");
        PollCalibration("LDN");
        if (!Ack("LWN" + QByteArray::number(*s)))
            return QStringLiteral("Writing mV/V span calibration value failed");
        PollCalibration("LWN");
        return AskSaveCalibration();
    });
}

void TCalibration::ReplyLinPoint(const QByteArray &Tag, const QByteArray &Reply)
{
    // "LIC3," + "45,10000": field 1 the point, 2 the correction, 3 the weight.
    Tcommsobj parser;
    parser.Parse(Tag + Reply, true);
    int n = 0, error = 0, weight = 0;
    if (!parser.GetInt(1, 1, 10, n) || !parser.GetInt(2, -150, 150, error) ||
        !parser.GetInt(3, -99999, 999999, weight))
        return;
    FSession.FSettings.LinError[n] = error;
    FSession.FSettings.LinWeight[n] = weight;
    FHooks.SettingsToControls();
    FChannel.EndWait(true);
}

bool TCalibration::LinPoint(int Point, const QByteArray *WeightText)
{
    return Run([&]() -> std::optional<QString> {
        if (Point < 0)
            return QStringLiteral("No linearisation point selected");
        const int n = Point + 1;
        const QByteArray num = QByteArray::number(n);
        if (WeightText) {
            const int w = DigitsToInt(*WeightText);
            if (!FChannel.SendAndWaitTicks("LIC" + num + "," + QByteArray::number(w), false,
                                           10 * FChannel.TimeoutTicks(),
                                           FChannel.Handler(&CommandChannel::ReplyAck), "LIC"))
                return QStringLiteral("Setting linearisation point failed");
        } else if (!Ack("LIC" + num + ";")) {
            return QStringLiteral("Clearing linearisation point failed");
        }
        const QByteArray tag = "LIC" + num + ",";
        const QByteArray query = WeightText ? "LIC?" + num : "LIC?" + num + ";";
        if (!FChannel.SendAndWait(query, false,
                                  [this, tag](const QByteArray &Reply) { ReplyLinPoint(tag, Reply); },
                                  tag))
            return QStringLiteral("Reading back linearisation point failed");
        return AskSaveCalibration();
    });
}

bool TCalibration::SetLinPoint(int Point, const QByteArray &WeightText)
{
    return LinPoint(Point, &WeightText);
}

bool TCalibration::ClearLinPoint(int Point) { return LinPoint(Point, nullptr); }

QStringList TCalibration::LinearisationLines(const Tdata7300 &Model, const QString &Units,
                                             char Separator)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        if (Model.LinError[i] == 0) {
            lines << QStringLiteral("%1:").arg(i);
            continue;
        }
        // The weight is kept in sixteenths of a display count; the list shows
        // it with one decimal more than the display. With five display
        // decimals that would need six, so it shows whole display counts.
        QByteArray weight;
        if (Model.DecimalPoint < 5)
            weight = FormatScaled(int(DivRoundHalfEven(qint64(Model.LinWeight[i]) * 10, 16)),
                                  Model.DecimalPoint + 1, Separator);
        else
            weight = FormatScaled(int(DivRoundHalfEven(Model.LinWeight[i], 16)), 5, Separator);
        lines << QString::asprintf("%d: %4d%%   ", i, Model.LinError[i]) +
                     QString::fromLatin1(weight) + QLatin1Char(' ') + Units;
    }
    return lines;
}

// --- backup and restore

int TCalibration::CalChecksum(const QByteArrayList &Lines)
{
    quint32 sum = 165;
    for (const QByteArray &line : Lines) {
        for (char c : line)
            sum += quint8(c);
        sum += '\r' + '\n';
    }
    return int(sum);
}

QByteArrayList TCalibration::ReadCalBlocks()
{
    QByteArrayList lines;
    for (int n = 0; n < BlockCount; ++n) {
        const QByteArray query = "BCA?" + QByteArray::number(n) + ";";
        if (FChannel.SendAndWait(query, false, FChannel.Handler(&CommandChannel::ReplyText), "BCA") &&
            FChannel.ReplyTag().size() > 1)
            lines << "BCA" + QByteArray::number(n) + "=" + FChannel.ReplyTag();
        else
            FUi.ShowWarning(QStringLiteral("Reading calibration information from indicator failed"));
    }
    FBlocksRead = int(lines.size());
    return lines;
}

std::optional<QString> TCalibration::WriteCalFile(const QString &FileName)
{
    const QByteArrayList lines = ReadCalBlocks();
    QString version, product;
    GetViewerVersion(version, product);
    IniDocument ini;
    QString error;
    // Other sections and keys of an existing file stay as they are.
    if (QFile::exists(FileName) && !ini.LoadFile(FileName, &error))
        return error;
    const Tdata7300 &m = FSession.FSettings;
    ini.WriteString(HeaderSection, "ViewerProduct", product.toUtf8());
    ini.WriteString(HeaderSection, "ViewerVersion", version.toUtf8());
    ini.WriteString(HeaderSection, "IndicatorModel", m.UnitId);
    ini.WriteString(HeaderSection, "IndicatorVersion", m.FirmwareVersion);
    ini.WriteString(HeaderSection, "IndicatorSerialNo", m.SerialNumber);
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        ini.WriteString(CalSection, line.left(eq), line.mid(eq + 1));
    }
    ini.WriteInteger(CalSection, "Checksum", CalChecksum(lines));
    if (!ini.SaveFile(FileName, &error))
        return error;
    return std::nullopt;
}

bool TCalibration::ReadCalFile(const QString &FileName, QString &Error)
{
    IniDocument ini;
    if (!ini.LoadFile(FileName, &Error))
        return false;
    QString version, product;
    GetViewerVersion(version, product);
    QByteArrayList lines;
    QList<int> missing, damaged;
    for (int n = 0; n < BlockCount; ++n) {
        const QByteArray key = "BCA" + QByteArray::number(n);
        const QByteArray value = ini.ReadString(CalSection, key);
        if (value.isEmpty())
            missing << n;
        else if (!SendableBlock(value))
            damaged << n;
        lines << key + "=" + value;
    }
    QStringList questions;
    if (ini.ReadInteger(CalSection, "CheckSum", 0) != CalChecksum(lines))
        questions << QStringLiteral("Stored checksum is incorrect. Continue?");
    // An empty block would leave the indicator with a broken calibration:
    // such a block is never sent, and the person says whether the others go.
    const auto numbers = [](const QList<int> &Blocks) {
        QStringList out;
        for (int n : Blocks)
            out << QString::number(n);
        return out.join(QStringLiteral(", "));
    };
    if (!missing.isEmpty())
        questions << (missing.size() == 1
                          ? QStringLiteral("The file holds no calibration block %1. Continue?")
                          : QStringLiteral("The file holds no calibration blocks %1. Continue?"))
                         .arg(numbers(missing));
    // A block with a terminator or a control character in it would send more
    // than the block (any command after a ";"): it is never sent either.
    if (!damaged.isEmpty())
        questions << (damaged.size() == 1
                          ? QStringLiteral("Calibration block %1 of the file is damaged. Continue?")
                          : QStringLiteral("Calibration blocks %1 of the file are damaged. Continue?"))
                         .arg(numbers(damaged));
    const Tdata7300 &m = FSession.FSettings;
    const struct
    {
        const char *Key;
        QByteArray Current;
        const char *Question;
    } headers[] = {
        {"ViewerProduct", product.toUtf8(), "Viewer is different. Continue?"},
        {"ViewerVersion", version.toUtf8(), "Viewer version is different. Continue?"},
        {"IndicatorModel", m.UnitId, "Indicator model is different. Continue?"},
        {"IndicatorVersion", m.FirmwareVersion, "Indicator software version is different. Continue?"},
        {"IndicatorSerialNo", m.SerialNumber, "Z810 serial number is different. Continue?"},
    };
    for (const auto &h : headers)
        if (ini.ReadString(HeaderSection, h.Key) != h.Current)
            questions << QString::fromLatin1(h.Question);
    for (const QString &q : questions)
        if (!FUi.AskYesNo(q))
            return false;
    QByteArrayList present;
    for (int n = 0; n < BlockCount; ++n)
        if (!missing.contains(n) && !damaged.contains(n))
            present << lines[n];
    if (std::optional<QString> e = WriteCalBlocks(present)) {
        Error = *e;
        return false;
    }
    return true;
}

std::optional<QString> TCalibration::WriteCalBlocks(const QByteArrayList &Lines)
{
    for (const QByteArray &line : Lines) {
        const QByteArray value = line.mid(line.indexOf('=') + 1);
        if (value.isEmpty())
            continue; // never an empty block
        // A refused or unanswered block does not stop the others.
        Ack("BCA" + value + ";");
    }
    return AskSaveCalibration();
}

bool TCalibration::Backup()
{
    return Run([this]() -> std::optional<QString> {
        const std::optional<QString> name = FUi.ChooseFile(
            true, QStringLiteral("Select filename for calibration data"),
            QStringLiteral("Calibration files (*.cal)|*.cal|All files (*.*)|*.*"),
            QStringLiteral("cal"));
        if (!name)
            return std::nullopt;
        return WriteCalFile(*name);
    });
}

bool TCalibration::Restore()
{
    bool restored = false;
    const bool ok = Run([&]() -> std::optional<QString> {
        const std::optional<QString> name = FUi.ChooseFile(
            false, QStringLiteral("Select filename containing calibration data"),
            QStringLiteral("Calibration files (*.cal)|*.cal|All files (*.*)|*.*"),
            QStringLiteral("cal"));
        if (!name)
            return std::nullopt;
        QString error;
        restored = ReadCalFile(*name, error);
        if (!restored && !error.isEmpty())
            return error;
        return std::nullopt;
    });
    if (ok && restored)
        FSession.ReadSettings();
    return ok && restored;
}
