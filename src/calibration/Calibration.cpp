#include "calibration/Calibration.h"

#include "config/CEVersionInfo.h"
#include "config/IniDocument.h"
#include "link/UserInteraction.h"
#include "link/comms.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"
#include "settings/data7300.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QByteArray CalSection = "CalData";
const QByteArray HeaderSection = "Header";
// The pattern the Calibration mimic shows while an operation runs.
const QByteArray BusySegments = "22002200220022002200220000000000";
constexpr int BlockCount = 5;

const QString NotConnected = QStringLiteral("No instrument connected");

// "0, 1 and 2"
QString BlockList(const QList<int> &Blocks)
{
    QStringList out;
    for (int n : Blocks)
        out << QString::number(n);
    if (out.size() < 2)
        return out.join(QString());
    const QString last = out.takeLast();
    return out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The block number of a line "BCAn=...", -1 for none.
int LineBlock(const QByteArray &Line)
{
    bool ok = false;
    const int n = Line.mid(3, Line.indexOf('=') - 3).toInt(&ok);
    return ok ? n : -1;
}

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

const QString TCalibration::ZeroQuestion =
    QStringLiteral("Remove all load from the scale, then press OK.");

QString TCalibration::SpanQuestion(const QString &Weight)
{
    return QStringLiteral("Place %1 on the scale, then press OK.").arg(Weight);
}

QString TCalibration::DirectQuestion(int Zero, int Span, const QLocale &Locale)
{
    return QStringLiteral("Replace the indicator's calibration with zero %1 mV/V and fullscale "
                          "%2 mV/V?")
        .arg(Locale.toString(Zero / 10000.0, 'f', 4), Locale.toString(Span / 10000.0, 'f', 4));
}

QString TCalibration::RestoreQuestion(const QString &FileName, const QByteArray &Serial)
{
    return QStringLiteral("Restore the calibration from %1 into indicator SN %2?")
        .arg(FileName, QString::fromLatin1(Serial));
}

TCalibration::TCalibration(ViewerSession &Session, CalibrationHooks &Hooks)
    : FSession(Session), FHooks(Hooks), FChannel(Session.Channel()), FUi(Session.Channel().Ui)
{
    QObject::connect(&Session, &ViewerSession::ConnectionChanged, &FContext,
                     [this](bool Connected) { ConnectionChanged(Connected); });
}

TCalibration::~TCalibration() = default;

int TCalibration::WeightCounts(const QByteArray &Text, int Decimals)
{
    return DigitsToInt(NormaliseDecimal(Text.trimmed(), Decimals, '.'));
}

QString TCalibration::WeightText(int Counts, int Decimals, const QString &Units, char Separator)
{
    const QString number = QString::fromLatin1(FormatScaled(Counts, Decimals, Separator));
    return Units.isEmpty() ? number : number + QLatin1Char(' ') + Units;
}

QString TCalibration::UnitsName(int Units)
{
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    return units ? units->Items.value(Units) : QString();
}

QString TCalibration::LinkLostText(const QString &What, bool ReadBack)
{
    return QStringLiteral("The link to the indicator was lost during the %1: its outcome is "
                          "unknown. %2")
        .arg(What, ReadBack ? QStringLiteral("The calibration will be read back once the "
                                             "indicator answers again.")
                            : QStringLiteral("Read the calibration back once the indicator "
                                             "answers again."));
}

template <typename F> bool TCalibration::Run(F Steps, const QString &What)
{
    BeginCalibration();
    std::optional<QString> error;
    if (!FSession.Connected()) {
        error = NotConnected;
    } else {
        const QByteArray serial = FSession.IdentifiedSerial();
        error = Steps();
        if (!FSession.Connected()) {
            if (!What.isEmpty() && FChangeSent) {
                // Whatever went out may or may not have been taken.
                FReadBackPending = FSession.MayReconnect;
                FReadBackSerial = serial;
                error = LinkLostText(What, FReadBackPending);
            } else if (error) {
                // A link that closed meanwhile has been reported; the step
                // it cut short adds nothing.
                error = QString();
            }
        }
    }
    EndCalibration();
    // An empty error has been reported already.
    if (error && !error->isEmpty())
        FUi.ShowError(*error);
    return !error && !FCancelled;
}

template <typename F> bool TCalibration::RunThenReadSettings(F Steps, const QString &What)
{
    const bool ok = Run(Steps, What);
    if (ok)
        FSession.ReadSettings();
    return ok;
}

template <typename F>
std::optional<QString> TCalibration::WithPasscode(const QByteArrayList &Commands, F Steps)
{
    if (!Tdata7300::HasBuildSettings(Commands))
        return Steps();
    switch (FSession.UnlockProtected()) {
    case ViewerSession::PasscodeStep::Open:
    case ViewerSession::PasscodeStep::Unlocked:
        break;
    case ViewerSession::PasscodeStep::Cancelled:
        FCancelled = true;
        return std::nullopt;
    case ViewerSession::PasscodeStep::Refused:
        return ViewerSession::PasscodeRefusedText;
    case ViewerSession::PasscodeStep::Failed:
        return QStringLiteral("Unlocking the indicator failed. Nothing was written.");
    }
    std::optional<QString> error = Steps();
    // Locked again whatever the steps did, as long as the link is there.
    if (FChannel.LinkOpen() &&
        !FChannel.SendAndWait("PCD", false, FChannel.Handler(&CommandChannel::ReplyAck), "PCD") &&
        !error && FSession.Connected())
        error = QStringLiteral("Locking the indicator again failed: it may still be unlocked.");
    return error;
}

bool TCalibration::Ack(const QByteArray &Command, bool *Refused)
{
    FChangeSent = true;
    const TReplyHandler ack = FChannel.Handler(&CommandChannel::ReplyAck);
    return FChannel.SendAndWait(
        Command, false,
        [&ack, Refused](const QByteArray &Reply) {
            if (Refused)
                *Refused = Reply == "?";
            ack(Reply);
        },
        Command.left(3));
}

void TCalibration::BeginCalibration()
{
    FRunning = true;
    FLastCalError = 0;
    FCancelled = false;
    FChangeSent = false;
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
        if (!FUi.AskOkCancel(ZeroQuestion)) {
            FCancelled = true;
            return std::nullopt;
        }
        const std::optional<QString> error = WithPasscode({"LDN;"}, [this]() -> std::optional<QString> {
            if (!Ack("LDN;"))
                return QStringLiteral("Initiating zero calibration failed");
            PollCalibration("LDN");
            return std::nullopt;
        });
        if (error || FCancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("zero calibration"));
}

bool TCalibration::Span(int Counts, int Decimals, char Separator)
{
    return RunThenReadSettings([&]() -> std::optional<QString> {
        const QString weight =
            WeightText(Counts, Decimals, UnitsName(FSession.FSettings.Units), Separator);
        if (!FUi.AskOkCancel(SpanQuestion(weight))) {
            FCancelled = true;
            return std::nullopt;
        }
        const QByteArray cwt = "CWT" + QByteArray::number(Counts);
        const std::optional<QString> error =
            WithPasscode({cwt, "LWN;"}, [&]() -> std::optional<QString> {
                if (!Ack(cwt))
                    return QStringLiteral("Setting calibration weight failed");
                if (!Ack("LWN;"))
                    return QStringLiteral("Initiating span calibration failed");
                PollCalibration("LWN");
                return std::nullopt;
            });
        if (error || FCancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("span calibration"));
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
        if (!FUi.AskYesNo(DirectQuestion(*z, *s, Locale))) {
            FCancelled = true;
            return std::nullopt;
        }
        const QByteArray ldn = "LDN" + QByteArray::number(*z);
        const QByteArray lwn = "LWN" + QByteArray::number(*s);
        const std::optional<QString> error =
            WithPasscode({ldn, lwn}, [&]() -> std::optional<QString> {
                if (!Ack(ldn))
                    return QStringLiteral("Writing mV/V zero calibration value failed");
                PollCalibration("LDN");
                if (!Ack(lwn))
                    return QStringLiteral("Writing mV/V span calibration value failed");
                PollCalibration("LWN");
                return std::nullopt;
            });
        if (error || FCancelled)
            return error;
        return AskSaveCalibration();
    }, QStringLiteral("direct calibration"));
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

bool TCalibration::LinPoint(int Point, const int *Counts)
{
    return Run([&]() -> std::optional<QString> {
        if (Point < 0)
            return QStringLiteral("No linearisation point selected");
        const int n = Point + 1;
        const QByteArray num = QByteArray::number(n);
        const QByteArray command =
            Counts ? "LIC" + num + "," + QByteArray::number(*Counts) : "LIC" + num + ";";
        const std::optional<QString> error =
            WithPasscode({command}, [&]() -> std::optional<QString> {
                if (Counts) {
                    FChangeSent = true;
                    if (!FChannel.SendAndWaitTicks(command, false, 10 * FChannel.TimeoutTicks(),
                                                   FChannel.Handler(&CommandChannel::ReplyAck),
                                                   "LIC"))
                        return QStringLiteral("Setting linearisation point failed");
                } else if (!Ack(command)) {
                    return QStringLiteral("Clearing linearisation point failed");
                }
                return std::nullopt;
            });
        if (error || FCancelled)
            return error;
        const QByteArray tag = "LIC" + num + ",";
        const QByteArray query = Counts ? "LIC?" + num : "LIC?" + num + ";";
        if (!FChannel.SendAndWait(query, false,
                                  [this, tag](const QByteArray &Reply) { ReplyLinPoint(tag, Reply); },
                                  tag))
            return QStringLiteral("Reading back linearisation point failed");
        return AskSaveCalibration();
    }, QStringLiteral("linearisation"));
}

bool TCalibration::SetLinPoint(int Point, int Counts) { return LinPoint(Point, &Counts); }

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
        const QByteArray number = QByteArray::number(n);
        const QByteArray query = "BCA?" + number + ";";
        bool answered = false;
        QByteArray block;
        // A reply that begins with another number is another block's (a late
        // reply): the block is asked for once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            answered = FChannel.SendAndWait(query, false,
                                            FChannel.Handler(&CommandChannel::ReplyText), "BCA") &&
                       FChannel.ReplyTag().size() > 1;
            if (!answered)
                break;
            block = FChannel.ReplyTag();
            if (block.startsWith(number))
                break;
        }
        if (answered && block.startsWith(number))
            lines << "BCA" + number + "=" + block;
        else if (answered)
            FUi.ShowWarning(QStringLiteral("Reading calibration information from indicator failed: "
                                           "asked twice for calibration block %1, the indicator "
                                           "answered with another block both times.")
                                .arg(n));
        else
            FUi.ShowWarning(QStringLiteral("Reading calibration information from indicator failed"));
    }
    FBlocksRead = int(lines.size());
    return lines;
}

std::optional<QString> TCalibration::WriteCalFile(const QString &FileName)
{
    const QByteArrayList lines = ReadCalBlocks();
    FLastBackupLines = lines;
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
        // Each block begins with its own number: one under another key would
        // be sent in the wrong place, and its own place left as it was.
        if (!value.isEmpty() && !value.startsWith(QByteArray::number(n))) {
            Error = WrongBlockText(n, value);
            return false;
        }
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
    questions << RestoreQuestion(FileName, m.SerialNumber);
    for (const QString &q : questions)
        if (!FUi.AskYesNo(q)) {
            FCancelled = true;
            return false;
        }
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

QString TCalibration::WrongBlockText(int Key, const QByteArray &Block)
{
    const QString begins = Block.isEmpty() || Block[0] < '0' || Block[0] > '9'
                               ? QStringLiteral("does not begin with a block number")
                               : QStringLiteral("begins with block number %1").arg(QChar::fromLatin1(Block[0]));
    return QStringLiteral("Calibration block %1 of the file (key BCA%1) %2: the file does not hold "
                          "the indicator's blocks under their own keys. Nothing was sent.")
        .arg(Key)
        .arg(begins);
}

QString TCalibration::RestoreStoppedText(int Block, bool Refused, const QList<int> &Taken)
{
    const QString what = Refused
                             ? QStringLiteral("The indicator refused calibration block %1.").arg(Block)
                             : QStringLiteral("The indicator did not answer calibration block %1.")
                                   .arg(Block);
    QString state;
    if (Taken.isEmpty() && Refused)
        state = QStringLiteral("It took no block before it: its calibration is as it was before.");
    else if (Taken.isEmpty())
        state = QStringLiteral("It took no block before it; whether it took block %1 is unknown.")
                    .arg(Block);
    else
        state = QStringLiteral("It took %1 %2 before it, so its working calibration now mixes the "
                               "file's blocks with its own%3; restore a complete backup before "
                               "weighing.")
                    .arg(Taken.size() == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
                    .arg(BlockList(Taken))
                    .arg(Refused ? QString()
                                 : QStringLiteral(" (whether it took block %1 is unknown)").arg(Block));
    return what + QStringLiteral(" The restore stopped and nothing was saved (no \"TDD1\"). ") +
           state;
}

std::optional<QString> TCalibration::WriteCalBlocks(const QByteArrayList &Lines)
{
    FBlocksTaken.clear();
    for (const QByteArray &line : Lines) {
        const QByteArray value = line.mid(line.indexOf('=') + 1);
        if (value.isEmpty())
            continue; // never an empty block
        const int n = LineBlock(line);
        bool refused = false;
        // A refused or unanswered block stops the restore: the blocks belong
        // together, and the save question is not asked.
        if (!Ack("BCA" + value + ";", &refused)) {
            // A link that closed is reported as such (the outcome unknown).
            if (!FChannel.LinkOpen())
                return QString();
            return RestoreStoppedText(n, refused, FBlocksTaken);
        }
        FBlocksTaken << n;
    }
    // With no block sent there is nothing to save: the indicator's
    // calibration is as it was.
    if (FBlocksTaken.isEmpty())
        return QStringLiteral("Nothing was restored: the file holds no calibration block that could be "
                              "sent. The indicator's calibration is as it was.");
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
        if (std::optional<QString> error = WriteCalFile(*name))
            return error;
        // Where it went, and what it lacks.
        QList<int> missing;
        for (int n = 0; n < BlockCount; ++n)
            missing << n;
        for (const QByteArray &line : FLastBackupLines)
            missing.removeAll(LineBlock(line));
        if (missing.isEmpty())
            FUi.ShowMessage(QStringLiteral("Calibration backup written to %1").arg(*name));
        else
            FUi.ShowWarning(QStringLiteral("Calibration backup written to %1 without %2 %3, which "
                                           "could not be read.")
                                .arg(*name)
                                .arg(missing.size() == 1 ? QStringLiteral("block")
                                                         : QStringLiteral("blocks"))
                                .arg(BlockList(missing)));
        return std::nullopt;
    });
}

bool TCalibration::Restore()
{
    bool restored = false;
    FBlocksTaken.clear();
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
    }, QStringLiteral("calibration restore"));
    // After a restore that stopped part way the settings show what the
    // indicator now holds.
    if ((ok && restored) || (!FBlocksTaken.isEmpty() && FSession.Connected()))
        FSession.ReadSettings();
    return ok && restored;
}

void TCalibration::ConnectionChanged(bool Connected)
{
    if (!Connected || !FReadBackPending)
        return;
    TryReadBack();
}

void TCalibration::TryReadBack()
{
    // After the connection's own steps (identification, the page entered),
    // and once nothing else uses the channel.
    QTimer::singleShot(ReadBackRetryMs, &FContext, [this] {
        if (!FReadBackPending || !FSession.Connected() ||
            FSession.IdentifiedSerial() != FReadBackSerial)
            return;
        if (FRunning || FChannel.Busy())
            TryReadBack();
        else
            ReadBackCalibration();
    });
}

bool TCalibration::ReadBackCalibration()
{
    if (FRunning || !FSession.Connected() || FChannel.Busy())
        return false;
    FRunning = true;
    QByteArrayList lines;
    bool ok = true;
    {
        CommandChannel::BusyScope busy(FChannel, CommandChannel::BusyScope::Calibration);
        QList<QPair<QByteArray, QByteArray>> queries = {{"CWT?", "CWT"}, {"LDN?", "LDN"}, {"LWN?", "LWN"}};
        for (int n = 1; n <= 10; ++n)
            queries.append({"LIC?" + QByteArray::number(n), "LIC" + QByteArray::number(n) + ","});
        for (const auto &q : queries) {
            if (!FChannel.SendAndWait(q.first, false, FChannel.Handler(&CommandChannel::ReplyText),
                                      q.second.left(3))) {
                ok = false;
                break;
            }
            lines << q.second + FChannel.ReplyTag();
        }
    }
    FRunning = false;
    // Tried once: an indicator that fails it again is not asked in a loop.
    FReadBackPending = false;
    if (!ok) {
        FUi.ShowWarning(QStringLiteral("The calibration could not be read back from the indicator: "
                                       "read the settings to see it."));
        return false;
    }
    FSession.FSettings.ApplyLines(lines);
    FSession.FInstrumentSettings.ApplyLines(lines);
    FHooks.SettingsToControls();
    FSession.UpdateStatusPanel();
    FUi.ShowMessage(QStringLiteral("The indicator answers again: its calibration was read back "
                                   "(zero %1 mV/V, fullscale %2 mV/V)")
                        .arg(QString::number(FSession.FSettings.DirectZero / 10000.0, 'f', 4),
                             QString::number(FSession.FSettings.DirectSpan / 10000.0, 'f', 4)));
    return true;
}
