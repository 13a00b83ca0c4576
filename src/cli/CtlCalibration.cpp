#include "cli/CtlCalibration.h"

#include "calibration/Calibration.h"
#include "cli/CtlConsole.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"

#include <QLocale>
#include <functional>
#include <cstdio>

namespace {

const struct
{
    CtlOptions::Command Cmd;
    const char *Name;
} Names[] = {
    {CtlOptions::CalBackup, "cal-backup"}, {CtlOptions::CalRestore, "cal-restore"},
    {CtlOptions::CalZero, "zero"},         {CtlOptions::CalSpan, "span"},
    {CtlOptions::CalDirect, "direct"},     {CtlOptions::Lin, "lin"},
};

const char *const SaveHelp =
    "\n"
    "  --save                       answer Yes to \"Save calibration in indicator?\"\n"
    "                               (TDD1); without it the answer is No and the new\n"
    "                               calibration stays in the indicator's working memory\n";

const char *const BackupHelp =
    "z810ctl [connection options] cal-backup -o FILE.cal\n"
    "\n"
    "Reads the settings, then the indicator's five calibration blocks (\"BCA?0;\"\n"
    "to \"BCA?4;\"), and writes the blocks with a header naming the viewer and the\n"
    "indicator, and a checksum, into FILE (other sections and keys of an existing\n"
    "FILE are kept). A block\n"
    "that cannot be read gives a warning and exit status 1; the file is written\n"
    "with the other blocks.\n";

const char *const RestoreHelp =
    "z810ctl [connection options] cal-restore FILE.cal [--yes] [--save]\n"
    "\n"
    "Reads the settings, then writes the calibration blocks of FILE back into the\n"
    "indicator (\"BCA<block>;\").\n"
    "A wrong checksum, a block missing from the file (it is never sent), another\n"
    "viewer or another indicator each raise a question, printed on stderr.\n"
    "\n"
    "  --yes                        answer Yes to those questions; without it the\n"
    "                               first question ends the restore (exit status 1)\n"
    "                               with nothing sent\n";

const char *const ZeroHelp =
    "z810ctl [connection options] zero [--save]\n"
    "\n"
    "Zero calibration with the platform empty: \"LDN;\", then \"LDN?\" until the\n"
    "indicator has finished. Progress goes to stderr; an error code of the\n"
    "indicator is printed with its text and gives exit status 1. The settings are\n"
    "read back afterwards.\n";

const char *const SpanHelp =
    "z810ctl [connection options] span WEIGHT [--save]\n"
    "\n"
    "Span calibration with the test weight WEIGHT on the platform, written as on\n"
    "the display (12.50 for 12.50 kg with two decimals): \"CWT1250;\", \"LWN;\", then\n"
    "\"LWN?\" until the indicator has finished. Otherwise as zero.\n";

const char *const DirectHelp =
    "z810ctl [connection options] direct ZERO_MVV SPAN_MVV [--save]\n"
    "\n"
    "Direct calibration from the load cell's zero and full-scale output in mV/V\n"
    "(from -3.2 to 3.2, with \".\" as the decimal point; the two must differ):\n"
    "\"LDN<zero x 10000>;\" and \"LWN<span x 10000>;\", each followed by its progress\n"
    "queries. Otherwise as zero.\n";

const char *const LinHelp =
    "z810ctl [connection options] lin set N WEIGHT [--save]\n"
    "z810ctl [connection options] lin clear N [--save]\n"
    "z810ctl [connection options] lin list\n"
    "\n"
    "Sets linearisation point N (1 to 10) with the weight WEIGHT now on the\n"
    "platform (\"LIC<N>,<counts>;\"), or clears it (\"LIC<N>;\"); the point is read\n"
    "back and printed. list reads the settings and prints the ten points as the\n"
    "Calibration page lists them.\n";

// Questions go to stderr; the answers come from the options.
class CalAnswers
{
public:
    CalAnswers(const CtlOptions &Options, CtlConsole &Console, CtlInteraction &Ui)
        : FUi(Ui)
    {
        Ui.OnQuestion = [this, &Options, &Console](const QString &Text) {
            if (Text == TCalibration::SaveQuestion) {
                SaveAsked = true;
                Console.Line(Text + (Options.CalSave ? QStringLiteral(" Yes (--save)")
                                                     : QStringLiteral(" No (no --save)")));
                return Options.CalSave;
            }
            Console.Line(Text + (Options.CalYes ? QStringLiteral(" Yes (--yes)")
                                                : QStringLiteral(" No (no --yes)")));
            Refused = Refused || !Options.CalYes;
            return Options.CalYes;
        };
        Ui.OnChooseFile = [&Options](bool) { return std::optional<QString>(Options.CalFile); };
    }
    ~CalAnswers()
    {
        FUi.OnQuestion = nullptr;
        FUi.OnChooseFile = nullptr;
    }
    bool SaveAsked = false;
    bool Refused = false;

private:
    CtlInteraction &FUi;
};

class CtlCalHooks : public CalibrationHooks
{
public:
    explicit CtlCalHooks(CtlConsole &Console) : FConsole(Console) {}
    void CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining) override
    {
        const QString what = Mnemonic == "LDN" ? QStringLiteral("Zero") : QStringLiteral("Span");
        if (Status == 1)
            FConsole.Progress(QStringLiteral("%1 calibration: running").arg(what));
        else if (Status == 0)
            FConsole.Progress(QStringLiteral("%1 calibration: finished (%2 more checks)")
                                  .arg(what)
                                  .arg(Remaining));
        // The wait is over: the progress line ends before what follows.
        if (Status > 100 || (Status == 0 && Remaining == 0))
            FConsole.EndProgress();
    }
    void LockWindow(bool Locked) override
    {
        if (!Locked)
            FConsole.EndProgress();
    }

private:
    CtlConsole &FConsole;
};

void Out(const QString &Line)
{
    const QByteArray bytes = Line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QStringList PointLines(const Tdata7300 &Model)
{
    const SettingField *units = FindSettingFieldByControl(QStringLiteral("CBxUnits"));
    return TCalibration::LinearisationLines(
        Model, units ? units->Items.value(Model.Units) : QString(), '.');
}

} // namespace

const char *const CalCommandsSummary =
    "  cal-backup -o FILE.cal       save the indicator's calibration blocks in FILE\n"
    "  cal-restore FILE.cal [--yes] [--save]\n"
    "                               write FILE's calibration blocks back\n"
    "  zero [--save]                zero calibration\n"
    "  span WEIGHT [--save]         span calibration with the test weight WEIGHT\n"
    "  direct ZERO_MVV SPAN_MVV [--save]\n"
    "                               direct calibration from mV/V values\n"
    "  lin set N WEIGHT | lin clear N | lin list\n"
    "                               linearisation points\n";

CtlOptions::Command CalCommandFor(const QString &Word)
{
    for (const auto &n : Names)
        if (Word == QLatin1String(n.Name))
            return n.Cmd;
    return CtlOptions::None;
}

bool IsCalCommand(CtlOptions::Command Command) { return !CalCommandName(Command).isEmpty(); }

QString CalCommandName(CtlOptions::Command Command)
{
    for (const auto &n : Names)
        if (n.Cmd == Command)
            return QString::fromLatin1(n.Name);
    return QString();
}

bool TakeCalOption(CtlOptions &O, const QString &Option,
                   const std::function<bool(QString &)> &TakeValue)
{
    if (Option == QLatin1String("--save") && O.Cmd != CtlOptions::CalBackup)
        O.CalSave = true;
    else if (Option == QLatin1String("--yes") && O.Cmd == CtlOptions::CalRestore)
        O.CalYes = true;
    else if ((Option == QLatin1String("-o") || Option == QLatin1String("--output")) &&
             O.Cmd == CtlOptions::CalBackup)
        TakeValue(O.CalFile);
    else
        return false;
    return true;
}

bool CheckCalArguments(CtlOptions &O, const QStringList &P, QString &Error)
{
    auto wrong = [&](const char *Text) {
        Error = QString::fromLatin1(Text);
        return false;
    };
    switch (O.Cmd) {
    case CtlOptions::CalBackup:
        if (!P.isEmpty() || O.CalFile.isEmpty())
            return wrong("cal-backup needs -o FILE.cal");
        break;
    case CtlOptions::CalRestore:
        if (P.size() != 1 || P[0].isEmpty())
            return wrong("cal-restore needs one calibration file");
        O.CalFile = P[0];
        break;
    case CtlOptions::CalZero:
        if (!P.isEmpty())
            return wrong("zero takes no arguments");
        break;
    case CtlOptions::CalSpan:
        if (P.size() != 1 || P[0].isEmpty())
            return wrong("span needs the test WEIGHT");
        break;
    case CtlOptions::CalDirect:
        if (P.size() != 2)
            return wrong("direct needs ZERO_MVV and SPAN_MVV");
        break;
    case CtlOptions::Lin: {
        const QString sub = P.value(0);
        bool ok = false;
        const int n = P.value(1).toInt(&ok);
        if (sub == QLatin1String("list") && P.size() == 1)
            break;
        if ((sub == QLatin1String("set") && P.size() == 3 && !P[2].isEmpty()) ||
            (sub == QLatin1String("clear") && P.size() == 2)) {
            if (!ok || n < 1 || n > 10)
                return wrong("lin: the point N is a number from 1 to 10");
            break;
        }
        return wrong("lin needs: set N WEIGHT, clear N or list");
    }
    default:
        break;
    }
    O.CalArgs = P;
    return true;
}

QString CalHelpText(CtlOptions::Command Command)
{
    switch (Command) {
    case CtlOptions::CalBackup: return QString::fromLatin1(BackupHelp);
    case CtlOptions::CalRestore: return QString::fromLatin1(RestoreHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalZero: return QString::fromLatin1(ZeroHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalSpan: return QString::fromLatin1(SpanHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalDirect: return QString::fromLatin1(DirectHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::Lin: return QString::fromLatin1(LinHelp) + QString::fromLatin1(SaveHelp);
    default: return QString();
    }
}

int RunCalCommand(const CtlOptions &O, ViewerSession &Session, CtlConsole &Console,
                  CtlInteraction &Ui)
{
    CalAnswers answers(O, Console, Ui);
    CtlCalHooks hooks(Console);
    TCalibration cal(Session, hooks);
    const QStringList &a = O.CalArgs;
    // The window's Calibration page is there only once the settings were
    // read: the file's header names the indicator model from them.
    if ((O.Cmd == CtlOptions::CalBackup || O.Cmd == CtlOptions::CalRestore) &&
        !Session.ReadSettings())
        return ExitInstrument;
    bool ok = false;
    switch (O.Cmd) {
    case CtlOptions::CalBackup:
        ok = cal.Backup() && cal.BlocksRead() == 5;
        break;
    case CtlOptions::CalRestore:
        ok = cal.Restore();
        break;
    case CtlOptions::CalZero:
        ok = cal.Zero();
        break;
    case CtlOptions::CalSpan:
        ok = cal.Span(a[0].toLatin1());
        break;
    case CtlOptions::CalDirect:
        ok = cal.Direct(a[0], a[1], QLocale::c());
        break;
    case CtlOptions::Lin: {
        if (a[0] == QLatin1String("list")) {
            ok = Session.ReadSettings();
            if (ok)
                for (const QString &line : PointLines(Session.FSettings))
                    Out(line);
            return ok ? ExitOk : ExitInstrument;
        }
        const int n = a[1].toInt();
        ok = a[0] == QLatin1String("set") ? cal.SetLinPoint(n - 1, a[2].toLatin1())
                                          : cal.ClearLinPoint(n - 1);
        if (ok)
            Out(QStringLiteral("Point %1: correction %2%, weight %3 sixteenths of a count")
                    .arg(n)
                    .arg(Session.FSettings.LinError[n])
                    .arg(Session.FSettings.LinWeight[n]));
        break;
    }
    default:
        break;
    }
    if (answers.SaveAsked && !O.CalSave)
        Console.Line(QStringLiteral("The calibration was not saved: it is only in the "
                                    "indicator's working memory (give --save to save it)"));
    return ok && cal.LastCalibrationError() == 0 ? ExitOk : ExitInstrument;
}
