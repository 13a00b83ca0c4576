/*
 * Implements the z810ctl calibration commands: cal-backup, cal-restore, zero, span, direct, lin
 * and cal-cert. CalOptionRows feeds the option parser, CheckCalArguments checks the positional
 * arguments and stores them in CalArgs, and RunCalCommand runs one command through a Calibrator on
 * the session. While a command runs, CalAnswers answers the Calibrator's questions from --yes and
 * --save, and CtlCalHooks turns its progress reports into console lines. The exit status depends
 * on the Calibrator's result and on its last calibration error; weights are converted with the
 * decimals read from the indicator.
 */
#include "cli/CtlCalibration.h"

#include "calibration/Calibration.h"
#include "cli/CtlConsole.h"
#include "cli/CtlOptionTable.h"
#include "history/CalibrationCertificate.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "session/ViewerSession.h"
#include "settings/SettingsFields.h"

#include <QLocale>
#include <functional>
#include <cstdio>

namespace {

// Appended last to the help of every command that can ask the save question, which is every
// command except cal-backup and cal-cert (see CalHelpText).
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

// Used for restore, zero, span and direct; lin's help leaves it out.
const char *const ConfirmHelp =
    "\n"
    "  --yes                        answer Yes (or OK) to the questions printed on\n"
    "                               stderr; without it the first question ends the\n"
    "                               command (exit status 1) with nothing sent\n";

const char *const PasscodeHelp =
    "  --passcode N | --passcode-file F\n"
    "                               the passcode, as for write (or Z810_PASSCODE):\n"
    "                               a step that sends a protected setting (span's\n"
    "                               \"CWT\") asks \"PCD?\" first, unlocks with the\n"
    "                               passcode when the indicator is locked, and locks\n"
    "                               it again with \"PCD\" afterwards, whatever happened\n";

const char *const RestoreHelp =
    "z810ctl [connection options] cal-restore FILE.cal --yes [--save]\n"
    "\n"
    "Reads the settings, then writes the calibration blocks of FILE back into the\n"
    "indicator (\"BCA<block>;\"). A file holding a block under another block's key\n"
    "is refused. A wrong checksum, a block missing from the file (it is never\n"
    "sent), another viewer or another indicator each raise a question, and the\n"
    "last question is \"Restore the calibration from FILE into indicator SN ...?\".\n"
    "The first block the indicator refuses or leaves unanswered stops the restore:\n"
    "nothing more is sent, \"TDD1\" is not, the message names the block and says\n"
    "what the indicator took, and the exit status is 1.\n";

const char *const ZeroHelp =
    "z810ctl [connection options] zero --yes [--save]\n"
    "\n"
    "Zero calibration with the platform empty: asks \"Remove all load from the\n"
    "scale, then press OK.\" (--yes answers it), then \"LDN;\", then \"LDN?\" until\n"
    "the indicator has finished. Progress goes to stderr; an error code of the\n"
    "indicator is printed with its text and gives exit status 1. The settings are\n"
    "read back afterwards. A link lost once the calibration has started leaves its\n"
    "outcome unknown (exit status 1).\n";

const char *const SpanHelp =
    "z810ctl [connection options] span WEIGHT --yes [--counts] [--save]\n"
    "\n"
    "Span calibration with the test weight WEIGHT on the platform, in display\n"
    "units: the indicator's decimals are read first (\"IAD?1\") and WEIGHT is taken\n"
    "at them, so 150 and 150.00 both mean 150.00 kg at two decimals (\"CWT15000\").\n"
    "Prints the weight it will send, asks \"Place 150.00 kg on the scale, then\n"
    "press OK.\", then \"CWT<counts>;\", \"LWN;\" and \"LWN?\" until the indicator has\n"
    "finished. Otherwise as zero.\n"
    "\n"
    "  --counts                     WEIGHT is the raw count the indicator takes\n"
    "                               (15000 for 150.00 kg at two decimals)\n";

const char *const DirectHelp =
    "z810ctl [connection options] direct ZERO_MVV SPAN_MVV --yes [--save]\n"
    "\n"
    "Direct calibration from the load cell's zero and full-scale output in mV/V\n"
    "(from -3.2 to 3.2, with \".\" as the decimal point; the two must differ):\n"
    "asks whether to replace the calibration, then \"LDN<zero x 10000>;\" and\n"
    "\"LWN<span x 10000>;\", each followed by its progress queries. Otherwise as\n"
    "zero.\n";

const char *const LinHelp =
    "z810ctl [connection options] lin set N WEIGHT [--counts] [--save]\n"
    "z810ctl [connection options] lin clear N [--save]\n"
    "z810ctl [connection options] lin list\n"
    "\n"
    "Sets linearisation point N (1 to 10) with the weight WEIGHT now on the\n"
    "platform, in display units as for span (\"LIC<N>,<counts>;\"; the weight sent\n"
    "is printed first), or clears it (\"LIC<N>;\"); the point is read back and\n"
    "printed. list reads the settings and prints the ten points as the\n"
    "Calibration page lists them.\n"
    "\n"
    "  --counts                     WEIGHT is the raw count the indicator takes\n";

const char *const CertHelp =
    "z810ctl [connection options] cal-cert -o FILE.pdf [--text] [--technician NAME]\n"
    "\n"
    "Writes the calibration certificate of the indicator: its serial number,\n"
    "version and ID, the date and time, the technician, the steps of its last\n"
    "calibration from the change history (every zero, span, direct, linearisation\n"
    "and restore event recorded for its serial number on the day of the newest\n"
    "one, with the test weights, the weight displayed before and after each step\n"
    "- \"as found\" and \"as left\" - and the calibration checksum before and\n"
    "after), and the calibration it holds now, read from it: the settings (mV/V\n"
    "values, calibration weight, linearisation points) and the checksum of its\n"
    "five calibration blocks. The PDF's pages are numbered; the file is replaced\n"
    "only once it is written whole.\n"
    "\n"
    "  -o, --output FILE.pdf        the PDF file to write\n"
    "  --text                       print the certificate as plain text on stdout\n"
    "                               (for pasting into a job sheet)\n"
    "  --technician NAME            the technician's name on the certificate\n"
    "  --history PATH               the change history to read (default: the\n"
    "                               per-user change history)\n"
    "\n"
    "With no calibration recorded for the indicator the certificate says so, and\n"
    "a warning is printed.\n";

// Questions go to stderr; the answers come from the options.
class CalAnswers
{
public:
    // Installs the answer callbacks on Ui for the life of this object. The callbacks capture this,
    // Options and Console by reference, so the object must not outlive them; the destructor
    // removes the callbacks again.
    CalAnswers(const CtlOptions &Options, CtlConsole &Console, CtlInteraction &Ui)
        : m_ui(Ui)
    {
        CtlAnswers answers;
        // The save question is recognised only by exact equality with Calibrator::SaveQuestion. It
        // is answered by --save and never counts as a refusal. Every other question is answered by
        // --yes, and once a No has been given, Refused stays true for the rest of the command.
        answers.Question = [this, &Options, &Console](const QString &Text) {
            if (Text == Calibrator::SaveQuestion) {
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
        // Ignores its bool argument and always offers the file from the options: -o for
        // cal-backup, or the positional FILE that CheckCalArguments copied into CalFile for
        // cal-restore.
        answers.ChooseFile = [&Options](bool) { return std::optional<QString>(Options.CalFile); };
        // Works like Question for the other questions, but the answer is printed as OK or Cancel.
        // A Cancel also sets Refused.
        answers.OkCancel = [this, &Options, &Console](const QString &Text) {
            Console.Line(Text + (Options.CalYes ? QStringLiteral(" OK (--yes)")
                                                : QStringLiteral(" Cancel (no --yes)")));
            Refused = Refused || !Options.CalYes;
            return Options.CalYes;
        };
        Ui.SetAnswers(std::move(answers));
    }
    // Installs an empty answer set so that Ui keeps no callbacks pointing into this object.
    ~CalAnswers() { m_ui.SetAnswers({}); }
    // Read after the command runs: if the save question was asked without --save, the person is
    // told the calibration was left unsaved.
    bool SaveAsked = false;
    bool Refused = false;

private:
    CtlInteraction &m_ui;
};

class CtlCalHooks : public CalibrationHooks
{
public:
    explicit CtlCalHooks(CtlConsole &Console) : m_console(Console) {}
    // Mnemonic "LDN" is reported as Zero and any other mnemonic as Span. Status 1 prints "running"
    // and status 0 prints "finished" with Remaining; other statuses print nothing here. The
    // progress line is closed on a status above 100, or on status 0 with nothing remaining. For
    // example, (0, 2) prints "finished (2 more checks)" and leaves the line open, while (0, 0)
    // closes it.
    void CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining) override
    {
        const QString what = Mnemonic == "LDN" ? QStringLiteral("Zero") : QStringLiteral("Span");
        if (Status == 1)
            m_console.Progress(QStringLiteral("%1 calibration: running").arg(what));
        else if (Status == 0)
            m_console.Progress(QStringLiteral("%1 calibration: finished (%2 more checks)")
                                  .arg(what)
                                  .arg(Remaining));
        // The wait is over: the progress line ends before what follows.
        if (Status > 100 || (Status == 0 && Remaining == 0))
            m_console.EndProgress();
    }
    // Only an unlock closes the progress line, so later console output starts on a fresh line.
    // Locking does nothing here.
    void LockWindow(bool Locked) override
    {
        if (!Locked)
            m_console.EndProgress();
    }

private:
    CtlConsole &m_console;
};

// Results go to stdout in the local 8-bit encoding, one line per call, flushed at once. Questions
// and progress go through Console instead.
void Out(const QString &Line)
{
    const QByteArray bytes = Line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Always uses '.' as the decimal separator, whatever the locale, matching the '.' that direct
// takes.
QStringList PointLines(const IndicatorSettings &Model)
{
    return Calibrator::LinearisationLines(Model, Calibrator::UnitsName(Model.Units), '.');
}

// The indicator's decimals and units ("IAD?1", "ENU?") into the working
// model, for a weight typed in display units; false when unanswered.
bool ReadWeightFormat(ViewerSession &Session)
{
    // Each query is answered through ReplyText, which leaves the reply in ReplyTag. The line "IAD"
    // + reply (or "ENU" + reply) is then rebuilt for ApplyLines. The first query left unanswered
    // returns false before the second query is sent.
    CommandChannel &ch = Session.Channel();
    QByteArrayList lines;
    for (const auto &[query, head] : {std::pair<QByteArray, QByteArray>{"IAD?1", "IAD"},
                                      std::pair<QByteArray, QByteArray>{"ENU?", "ENU"}}) {
        if (!ch.SendAndWait(query, false, ch.Handler(&CommandChannel::ReplyText), head.left(3)))
            return false;
        lines << head + ch.ReplyTag();
    }
    // The lines are applied to a copy of the settings, and any error text from ApplyLines rejects
    // both values. Only DecimalPoint and Units are copied back, so the rest of the working model
    // is untouched.
    IndicatorSettings read = Session.Settings();
    if (!read.ApplyLines(lines).isEmpty())
        return false;
    Session.Settings().DecimalPoint = read.DecimalPoint;
    Session.Settings().Units = read.Units;
    return true;
}

// The count of a weight argument: raw with --counts, else in display units
// at the indicator's decimals (read first, with its units).
std::optional<int> TypedCounts(const CtlOptions &O, ViewerSession &Session, CtlConsole &Console,
                               const QString &Weight)
{
    // The format is read even with --counts, because the caller prints the weight text at the
    // indicator's decimals and in its units.
    if (!ReadWeightFormat(Session)) {
        Console.Line(QStringLiteral("Reading the indicator's decimals failed: nothing was sent"));
        return std::nullopt;
    }
    // toLatin1 turns characters outside Latin-1 into '?'. With --counts, DigitsToInt takes the
    // text as a raw count; otherwise Calibrator::WeightCounts scales it by the decimals, so that
    // 150 becomes 15000 at two decimals, as the span help states.
    const QByteArray text = Weight.toLatin1();
    return O.CalCounts ? DigitsToInt(text) : Calibrator::WeightCounts(text, Session.Settings().DecimalPoint);
}

// --save and --yes answer the commands' questions; cal-backup asks none.
constexpr CtlCommandSet Asking = CommandsOf(CtlOptions::CalRestore, CtlOptions::CalZero, CtlOptions::CalSpan,
                                            CtlOptions::CalDirect, CtlOptions::Lin);

// Each row gives the short name, long name, value kind, the commands that accept the option, and
// its setter. "-o" appears twice with disjoint command sets: for cal-backup it sets CalFile, and
// for cal-cert it sets OutputFile.
const CtlOptionRow CalOptions[] = {
    {nullptr, "--save", CtlValue::Flag, Asking, SetFlag<&CtlOptions::CalSave>},
    {nullptr, "--yes", CtlValue::Flag, Asking, SetFlag<&CtlOptions::CalYes>},
    {nullptr, "--counts", CtlValue::Flag, CommandsOf(CtlOptions::CalSpan, CtlOptions::Lin),
     SetFlag<&CtlOptions::CalCounts>},
    {"-o", "--output", CtlValue::Required, CommandBit(CtlOptions::CalBackup), SetText<&CtlOptions::CalFile>},
    {"-o", "--output", CtlValue::Required, CommandBit(CtlOptions::CalCert), SetText<&CtlOptions::OutputFile>},
    {nullptr, "--text", CtlValue::Flag, CommandBit(CtlOptions::CalCert), SetFlag<&CtlOptions::CertText>},
    {nullptr, "--technician", CtlValue::Required, CommandBit(CtlOptions::CalCert),
     SetText<&CtlOptions::Technician>},
};

// The certificate of the connected indicator: written to -o, printed with
// --text.
int RunCertificate(const CtlOptions &O, ViewerSession &Session, CtlConsole &Console, Calibrator &Cal)
{
    // An empty --history value means the per-user default store.
    const QString path = O.HistoryPath.isEmpty() ? HistoryStore::DefaultPath() : O.HistoryPath;
    HistoryStore store(path);
    CalibrationCertificate certificate;
    // The exit status is chosen by the message text: an error starting "The change history" is a
    // file error, and any other is an instrument error. Rewording that message changes the exit
    // status.
    if (const std::optional<QString> error = GatherCertificate(Session, Cal, store, O.Technician, certificate)) {
        Console.Line(*error);
        return error->startsWith(QStringLiteral("The change history")) ? ExitFile : ExitInstrument;
    }
    // A missing history or missing checksum only warns; the certificate is still produced.
    if (certificate.Steps.isEmpty())
        Console.Line(QStringLiteral("No calibration of indicator SN %1 is recorded in the change history "
                                    "\"%2\": the certificate shows its calibration now only.")
                         .arg(certificate.Serial, path));
    if (!certificate.Checksum)
        Console.Line(QStringLiteral("The calibration blocks could not be read: the certificate has no "
                                    "checksum."));
    // The PDF is written only with -o and --text only prints. Both can be given, and
    // CheckCalArguments requires at least one. A PDF write error returns before any text is
    // printed.
    if (!O.OutputFile.isEmpty()) {
        if (const std::optional<QString> error = WriteCertificatePdf(O.OutputFile, certificate)) {
            Console.Line(*error);
            return ExitFile;
        }
        Console.Line(QStringLiteral("Calibration certificate written to %1").arg(O.OutputFile));
    }
    if (O.CertText) {
        const QByteArray text = CertificateText(certificate).toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
    return ExitOk;
}

} // namespace

const char *const CalCommandsSummary =
    "  cal-backup -o FILE.cal       save the indicator's calibration blocks in FILE\n"
    "  cal-restore FILE.cal --yes [--save]\n"
    "                               write FILE's calibration blocks back\n"
    "  zero --yes [--save]          zero calibration\n"
    "  span WEIGHT --yes [--counts] [--save]\n"
    "                               span calibration with the test weight WEIGHT\n"
    "                               (display units: 150 is 150.00 at two decimals)\n"
    "  direct ZERO_MVV SPAN_MVV --yes [--save]\n"
    "                               direct calibration from mV/V values\n"
    "  lin set N WEIGHT [--counts] | lin clear N | lin list\n"
    "                               linearisation points; the calibration\n"
    "                               commands take --passcode as write does\n"
    "  cal-cert -o FILE.pdf [--text] [--technician NAME]\n"
    "                               the calibration certificate: the last\n"
    "                               calibration's steps and the calibration now\n";

std::span<const CtlOptionRow> CalOptionRows() { return CalOptions; }

// The checks here are all that keep RunCalCommand's unchecked a[0], a[1] and a[2] in range. P is
// stored in CalArgs only after it has passed.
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
        // The restore file travels in CalFile, where ChooseFile finds it.
        O.CalFile = P[0];
        break;
    case CtlOptions::CalZero:
        if (!P.isEmpty())
            return wrong("zero takes no arguments");
        break;
    case CtlOptions::CalCert:
        if (!P.isEmpty())
            return wrong("cal-cert takes no arguments, only -o FILE.pdf, --text and --technician NAME");
        if (O.OutputFile.isEmpty() && !O.CertText)
            return wrong("cal-cert needs -o FILE.pdf or --text");
        break;
    case CtlOptions::CalSpan:
        if (P.size() != 1 || P[0].isEmpty())
            return wrong("span needs the test WEIGHT");
        break;
    case CtlOptions::CalDirect:
        // Only the number of values is checked here; the mV/V text reaches Calibrator::Direct as
        // typed.
        if (P.size() != 2)
            return wrong("direct needs ZERO_MVV and SPAN_MVV");
        break;
    // Accepted forms: "list" alone, "set N WEIGHT" with a non-empty weight, or "clear N", with N a
    // whole number from 1 to 10. For example, "set 11 150" fails the range check and "set x 150"
    // fails toInt. "list 3" matches none of the forms and gets the last message.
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
    // Commands not named here pass with their arguments stored unchecked.
    default:
        break;
    }
    O.CalArgs = P;
    return true;
}

// Lin's help has no --yes text; cal-backup and cal-cert get only their own text. Any
// non-calibration command gets an empty string.
QString CalHelpText(CtlOptions::Command Command)
{
    switch (Command) {
    case CtlOptions::CalBackup: return QString::fromLatin1(BackupHelp);
    case CtlOptions::CalRestore: return QString::fromLatin1(RestoreHelp) + QString::fromLatin1(ConfirmHelp) + QString::fromLatin1(PasscodeHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalZero: return QString::fromLatin1(ZeroHelp) + QString::fromLatin1(ConfirmHelp) + QString::fromLatin1(PasscodeHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalSpan: return QString::fromLatin1(SpanHelp) + QString::fromLatin1(ConfirmHelp) + QString::fromLatin1(PasscodeHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalDirect: return QString::fromLatin1(DirectHelp) + QString::fromLatin1(ConfirmHelp) + QString::fromLatin1(PasscodeHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::Lin: return QString::fromLatin1(LinHelp) + QString::fromLatin1(PasscodeHelp) + QString::fromLatin1(SaveHelp);
    case CtlOptions::CalCert: return QString::fromLatin1(CertHelp);
    default: return QString();
    }
}

int RunCalCommand(const CtlOptions &O, ViewerSession &Session, CtlConsole &Console,
                  CtlInteraction &Ui, HistoryRecorder *Recorder)
{
    // Declared before cal and hooks, so its answers stay installed until after the Calibrator is
    // destroyed.
    CalAnswers answers(O, Console, Ui);
    CtlCalHooks hooks(Console);
    Calibrator cal(Session, hooks);
    // Watching starts before any step runs, so the recorder sees every calibration event of the
    // command.
    if (Recorder)
        Recorder->Watch(cal);
    const QStringList &a = O.CalArgs;
    // The window's Calibration page is there only once the settings were
    // read: the file's header names the indicator model from them.
    if ((O.Cmd == CtlOptions::CalBackup || O.Cmd == CtlOptions::CalRestore) &&
        !Session.ReadSettings())
        return ExitInstrument;
    // The certificate does its own reading, and returns before the messages about refusal and
    // saving.
    if (O.Cmd == CtlOptions::CalCert)
        return RunCertificate(O, Session, Console, cal);
    bool ok = false;
    switch (O.Cmd) {
    case CtlOptions::CalBackup:
        // A backup counts as done only when all five blocks were read. If some blocks are
        // unreadable the file may still be written, but the exit status is ExitInstrument.
        ok = cal.Backup() && cal.BlocksRead() == 5;
        break;
    case CtlOptions::CalRestore:
        ok = cal.Restore();
        break;
    case CtlOptions::CalZero:
        ok = cal.Zero();
        break;
    case CtlOptions::CalSpan: {
        // A failed weight read returns at once, so none of the closing messages are printed.
        const std::optional<int> counts = TypedCounts(O, Session, Console, a[0]);
        if (!counts)
            return ExitInstrument;
        // The weight is shown with both the display text and the raw count before Span asks for
        // the weight to be placed.
        Console.Line(QStringLiteral("Span weight: %1 (\"CWT%2\")")
                         .arg(Calibrator::WeightText(*counts, Session.Settings().DecimalPoint,
                                                       Calibrator::UnitsName(Session.Settings().Units)))
                         .arg(*counts));
        ok = cal.Span(*counts, Session.Settings().DecimalPoint);
        break;
    }
    case CtlOptions::CalDirect:
        ok = cal.Direct(a[0], a[1], QLocale::c());
        break;
    case CtlOptions::Lin: {
        // List only reads the settings and prints them; it never calls the Calibrator and returns
        // before the closing messages.
        if (a[0] == QLatin1String("list")) {
            ok = Session.ReadSettings();
            if (ok)
                for (const QString &line : PointLines(Session.Settings()))
                    Out(line);
            return ok ? ExitOk : ExitInstrument;
        }
        // N was range-checked by CheckCalArguments. The Calibrator takes points counted from zero,
        // so point 1 is index 0.
        const int n = a[1].toInt();
        if (a[0] == QLatin1String("set")) {
            const std::optional<int> counts = TypedCounts(O, Session, Console, a[2]);
            if (!counts)
                return ExitInstrument;
            Console.Line(QStringLiteral("Linearisation point %1 weight: %2 (\"LIC%1,%3\")")
                             .arg(n)
                             .arg(Calibrator::WeightText(*counts, Session.Settings().DecimalPoint,
                                                           Calibrator::UnitsName(Session.Settings().Units)))
                             .arg(*counts));
            ok = cal.SetLinPoint(n - 1, *counts);
        } else {
            ok = cal.ClearLinPoint(n - 1);
        }
        if (ok)
            Out(QStringLiteral("Point %1: correction %2%, weight %3 sixteenths of a count")
                    .arg(n)
                    .arg(Session.Settings().LinError[n])
                    .arg(Session.Settings().LinWeight[n]));
        break;
    }
    default:
        break;
    }
    // Reported after the step, whatever ok is; a refusal leaves ok as the Calibrator returned it.
    if (answers.Refused)
        Console.Line(QStringLiteral("Not confirmed: nothing was sent (give --yes to confirm)"));
    if (answers.SaveAsked && !O.CalSave)
        Console.Line(QStringLiteral("The calibration was not saved: it is only in the "
                                    "indicator's working memory (give --save to save it)"));
    // Both the step's result and a zero calibration error are needed for ExitOk; an error code
    // from the indicator alone gives ExitInstrument.
    return ok && cal.LastCalibrationError() == 0 ? ExitOk : ExitInstrument;
}
