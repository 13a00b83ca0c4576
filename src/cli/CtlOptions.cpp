// Reads z810ctl's command line through two tables: the command words and the
// options. An option row names which commands take it; its handler checks and
// stores the value. After the options, the command's row checks the words that
// follow it, with or without a connection.
#include "cli/CtlOptions.h"

#include "cli/CtlCalibration.h"
#include "cli/CtlFleet.h"
#include "cli/CtlHelp.h"
#include "cli/CtlHistory.h"
#include "cli/CtlLog.h"
#include "cli/CtlOptionTable.h"
#include "config/FileIo.h"

#include <QRegularExpression>

namespace {

// The passcode dialog takes up to six digits and nothing else.
bool IsPasscode(const QString &Text)
{
    // Anchored at both ends, so "1234567" (seven digits) and "12a" fail while "0" passes; being
    // static, the pattern is compiled once.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return digits.match(Text).hasMatch();
}

// Parses Text in base 10 and accepts it only within Min..Max inclusive. On any failure Value is
// left as it was, so a handler that passes a field of the options keeps that field's earlier
// value.
bool ReadInt(const QString &Text, int Min, int Max, int &Value)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    if (!ok || v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

// Splits HOST[:PORT] into Link. "[fe80::1]:5000" matches the bracketed form with host fe80::1 and
// port 5000, and "host:5000" has one colon and splits there. A text with two or more colons and no
// brackets, such as "fe80::1", is taken whole as the host with the default port.
bool ParseTcp(const QString &Text, LinkSettings &Link, QString &Error)
{
    QString host = Text;
    QString port;
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]+)\\](?::(.*))?$"));
    const QRegularExpressionMatch m = bracketed.match(Text);
    if (m.hasMatch()) {
        host = m.captured(1);
        port = m.captured(2);
        // capturedStart(2) is non-negative only when the colon after the bracket was written. So
        // "[::1]:" is an error, while "[::1]" goes on with an empty port and gets the default.
        if (m.capturedStart(2) >= 0 && port.isEmpty()) {
            Error = QStringLiteral("--tcp %1: the port is missing").arg(Text);
            return false;
        }
    } else if (Text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = Text.indexOf(QLatin1Char(':'));
        host = Text.left(colon);
        port = Text.mid(colon + 1);
        if (port.isEmpty()) {
            Error = QStringLiteral("--tcp %1: the port is missing").arg(Text);
            return false;
        }
    }
    if (host.isEmpty()) {
        Error = QStringLiteral("--tcp needs a host name or address");
        return false;
    }
    // 2222 is used when no port was written.
    int portNumber = 2222;
    if (!port.isEmpty() && !ReadInt(port, 1, 65535, portNumber)) {
        Error = QStringLiteral("--tcp %1: the port must be a number from 1 to 65535").arg(Text);
        return false;
    }
    // Link changes only after every check has passed, so a rejected --tcp leaves the earlier link
    // values as they were. ConnectionType 1 marks TCP (ParseCtlArguments sets 0 for serial), and
    // SerialAddress gets 99, the value that --address any stores.
    Link.ConnectionType = 1;
    Link.TcpHostname = host;
    Link.TcpPort = portNumber;
    Link.SerialAddress = 99;
    return true;
}

// Sets Tcp only on success, when the returned text is empty; ParseCtlArguments reads an empty text
// as success. A second --tcp replaces the host and port of the first.
QString TakeTcp(CtlParse &Parse, const QString &Value)
{
    QString error;
    if (ParseTcp(Value, Parse.Options.Link, error))
        Parse.Tcp = true;
    return error;
}

QString TakeSerial(CtlParse &Parse, const QString &Value)
{
    // An empty value can only come from "--serial=" or an empty argument; any other name is stored
    // as given.
    if (Value.isEmpty())
        return QStringLiteral("--serial needs a port name");
    Parse.Options.Link.SerialPort = Value;
    Parse.Serial = true;
    return QString();
}

QString TakeBaud(CtlParse &Parse, const QString &Value)
{
    // Any whole number from 1 to 100000000 passes; the rate is not matched against a list of
    // standard rates.
    if (!ReadInt(Value, 1, 100000000, Parse.Options.Link.BaudRate))
        return QStringLiteral("--baud needs a positive number");
    return QString();
}

QString TakeDataBits(CtlParse &Parse, const QString &Value)
{
    // Exact text match, so "08" or " 8" is refused even though either would read as 8.
    if (Value != QLatin1String("7") && Value != QLatin1String("8"))
        return QStringLiteral("--data-bits takes 7 or 8");
    Parse.Options.Link.DataBits = Value.toInt();
    return QString();
}

QString TakeStopBits(CtlParse &Parse, const QString &Value)
{
    if (Value != QLatin1String("1") && Value != QLatin1String("2"))
        return QStringLiteral("--stop-bits takes 1 or 2");
    Parse.Options.Link.StopBits = Value.toInt();
    return QString();
}

QString TakeParity(CtlParse &Parse, const QString &Value)
{
    // The stored value is the index of the matched name: none 0, odd 1, even 2. Value is
    // lowercased before the comparison, so "ODD" stores 1.
    static const char *const names[] = {"none", "odd", "even"};
    for (int parity = 0; parity < 3; ++parity) {
        if (Value.toLower() == QLatin1String(names[parity])) {
            Parse.Options.Link.Parity = parity;
            return QString();
        }
    }
    return QStringLiteral("--parity takes none, odd or even");
}

QString TakeAddress(CtlParse &Parse, const QString &Value)
{
    // "any", in any letter case, stores 99, the same value ParseTcp sets; otherwise a number from
    // 1 to 31 is stored as written.
    if (Value.toLower() == QLatin1String("any"))
        Parse.Options.Link.SerialAddress = 99;
    else if (!ReadInt(Value, 1, 31, Parse.Options.Link.SerialAddress))
        return QStringLiteral("--address takes any or a number from 1 to 31");
    return QString();
}

QString TakeTimeout(CtlParse &Parse, const QString &Value)
{
    // The range starts at 1, so 0 (the link type's default, per the header) cannot be given here
    // and stays only as the initial value.
    if (!ReadInt(Value, 1, 360000, Parse.Options.TimeoutTicks))
        return QStringLiteral("--timeout needs a number of ticks from 1 to 360000");
    return QString();
}

QString TakeCommsLog(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--comms-log needs a file name");
    Parse.Options.CommsLogFile = Value;
    return QString();
}

QString TakePasscode(CtlParse &Parse, const QString &Value)
{
    if (!IsPasscode(Value))
        return QStringLiteral("--passcode takes one to six digits");
    // The value was checked to be digits, so its Latin-1 bytes are the digits as typed.
    // PasscodeGiven makes ResolvePasscode skip the file and the environment.
    Parse.Options.Passcode = Value.toLatin1();
    Parse.Options.PasscodeGiven = true;
    return QString();
}

QString TakePasscodeFile(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--passcode-file needs a file name");
    // Only the name is stored here; ResolvePasscode reads the file later and checks its content.
    Parse.Options.PasscodeFile = Value;
    return QString();
}

QString TakeHistory(CtlParse &Parse, const QString &Value)
{
    if (Value.isEmpty())
        return QStringLiteral("--history needs a file name");
    Parse.Options.HistoryPath = Value;
    return QString();
}

QString TakeHelp(CtlParse &Parse, const QString &)
{
    // Only marks the request; parsing goes on, and the help text is chosen after the loop. So
    // "write --help" gives the help of write, and an error in a later argument is reported instead
    // of the help.
    Parse.Help = true;
    return QString();
}

// The options every command takes (the connection and the general ones), and
// those of the commands in main.cpp.
const CtlOptionRow GeneralOptions[] = {
        {"-h", "--help", CtlValue::Flag, AnyCommand, TakeHelp},
        {nullptr, "--tcp", CtlValue::Required, AnyCommand, TakeTcp},
        // The history command's --serial is the indicator's serial number.
        {nullptr, "--serial", CtlValue::Required, AnyCommand & ~CommandBit(CtlOptions::History), TakeSerial},
        {nullptr, "--baud", CtlValue::Required, AnyCommand, TakeBaud, true},
        {nullptr, "--data-bits", CtlValue::Required, AnyCommand, TakeDataBits, true},
        {nullptr, "--stop-bits", CtlValue::Required, AnyCommand, TakeStopBits, true},
        {nullptr, "--parity", CtlValue::Required, AnyCommand, TakeParity, true},
        {nullptr, "--address", CtlValue::Required, AnyCommand, TakeAddress, true},
        {nullptr, "--timeout", CtlValue::Required, AnyCommand, TakeTimeout},
        // The traffic of a fleet's links is not logged.
        {nullptr, "--comms-log", CtlValue::Required, AnyCommand & ~CommandBit(CtlOptions::Fleet), TakeCommsLog},
        {"-q", "--quiet", CtlValue::Flag, AnyCommand, SetFlag<&CtlOptions::Quiet>},
        {nullptr, "--stx", CtlValue::Flag, CommandsOf(CtlOptions::Send), SetFlag<&CtlOptions::Stx>},
        {"-o", "--output", CtlValue::Required, CommandsOf(CtlOptions::Read, CtlOptions::Report),
         SetText<&CtlOptions::OutputFile>},
        // fleet takes them for its write only (CheckFleetArguments).
        {nullptr, "--passcode", CtlValue::Required, PasscodeCommands | CommandBit(CtlOptions::Fleet),
         TakePasscode},
        {nullptr, "--passcode-file", CtlValue::Required, PasscodeCommands | CommandBit(CtlOptions::Fleet),
         TakePasscodeFile},
        {nullptr, "--clock", CtlValue::Flag, CommandsOf(CtlOptions::Diff, CtlOptions::Fleet),
         SetFlag<&CtlOptions::DiffClock>},
        {nullptr, "--dry-run", CtlValue::Flag, CommandsOf(CtlOptions::Write, CtlOptions::Fleet),
         SetFlag<&CtlOptions::DryRun>},
        // Also before the command word; checked against the command after.
        {nullptr, "--history", CtlValue::Required,
         HistoryCommands | CommandsOf(CtlOptions::None, CtlOptions::History, CtlOptions::CalCert, CtlOptions::Fleet),
         TakeHistory},
        {nullptr, "--no-history", CtlValue::Flag,
         HistoryCommands | CommandsOf(CtlOptions::None, CtlOptions::Fleet), SetFlag<&CtlOptions::NoHistory>},
};

// The row of the option Name that Command takes, or nullptr.
const CtlOptionRow *FindOption(const QString &Name, CtlOptions::Command Command)
{
    // Searched in this order; the first row whose command set holds Command and whose long or
    // short name equals Name wins. One name may therefore have separate rows for separate
    // commands, and because the general --serial leaves History out, history can match that name
    // only in another table.
    const std::span<const CtlOptionRow> tables[] = {GeneralOptions, LogOptionRows(), CalOptionRows(),
                                                    HistoryOptionRows(), FleetOptionRows()};
    for (const std::span<const CtlOptionRow> table : tables) {
        for (const CtlOptionRow &row : table) {
            // Short names are compared whole: "-o" matches, but "-ofile" written as one word does
            // not.
            if ((row.Commands & CommandBit(Command)) &&
                (Name == QLatin1String(row.LongName) ||
                 (row.ShortName && Name == QLatin1String(row.ShortName))))
                return &row;
        }
    }
    // nullptr covers both an unknown name and a known option that this command does not take.
    return nullptr;
}

bool CheckIdentify(CtlOptions &, const QStringList &Arguments, QString &Error)
{
    if (!Arguments.isEmpty()) {
        Error = QStringLiteral("identify takes no arguments");
        return false;
    }
    return true;
}

bool CheckSend(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    // Exactly one argument is required; a TEXT with spaces must reach here as one shell word.
    if (Arguments.size() != 1 || Arguments[0].isEmpty()) {
        Error = QStringLiteral("send needs one non-empty TEXT");
        return false;
    }
    // The indicator speaks single bytes: a character with no Latin-1 byte
    // would go out as "?".
    for (const char32_t c : Arguments[0].toUcs4()) {
        // toUcs4 joins surrogate pairs, so each c is a whole code point. "café" passes because é
        // is 0xE9, while "5€" stops at U+20AC and the message shows "U+20AC '€'".
        if (c > 0xFF) {
            // rightJustified pads to at least four hex digits and does not cut longer ones, so
            // 0x1F600 shows as U+1F600.
            Error = QStringLiteral("send: TEXT holds U+%1 '%2', which has no Latin-1 code")
                            .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')))
                            .arg(QString::fromUcs4(&c, 1));
            return false;
        }
    }
    // Every code point is at most 0xFF here, so toLatin1 maps each one to a single byte with no
    // substitutions.
    Options.SendText = Arguments[0].toLatin1();
    return true;
}

bool CheckRead(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    if (!Arguments.isEmpty()) {
        Error = QStringLiteral("read takes its file with -o FILE.ris");
        return false;
    }
    // Every option has been read before a command's check runs, so -o anywhere after the command
    // word counts here.
    if (Options.OutputFile.isEmpty()) {
        Error = QStringLiteral("read needs -o FILE.ris");
        return false;
    }
    return true;
}

bool CheckWrite(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    if (Arguments.size() != 1 || Arguments[0].isEmpty()) {
        Error = QStringLiteral("write needs one settings file");
        return false;
    }
    // "-" is kept as the file name; per the header it means standard input.
    Options.InputFile = Arguments[0];
    return true;
}

bool CheckDiff(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    if (Arguments.size() != 1 || Arguments[0].isEmpty()) {
        Error = QStringLiteral("diff with a connection needs one settings file");
        return false;
    }
    // DiffFiles also holds the single file, so code reading it sees one name with a connection and
    // two without.
    Options.DiffFiles = Arguments;
    Options.InputFile = Arguments[0];
    return true;
}

// Two files compare offline, without a connection.
bool CheckDiffFiles(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    // Reached only when no connection option of any kind was given; see the offline branch in
    // ParseCtlArguments.
    if (Arguments.size() != 2 || Arguments[0].isEmpty() || Arguments[1].isEmpty()) {
        Error = QStringLiteral("diff needs two settings files, or a connection and one file");
        return false;
    }
    Options.DiffFiles = Arguments;
    return true;
}

bool CheckReport(CtlOptions &, const QStringList &Arguments, QString &Error)
{
    if (!Arguments.isEmpty()) {
        Error = QStringLiteral("report with a connection reports the indicator's settings; "
                               "give no file");
        return false;
    }
    return true;
}

// A settings file is reported offline, without a connection.
bool CheckReportFile(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    if (Arguments.size() != 1 || Arguments[0].isEmpty()) {
        Error = QStringLiteral("report needs one settings file, or a connection");
        return false;
    }
    // ReportFile is set only on this offline path; with a connection, CheckReport leaves it empty.
    Options.ReportFile = Arguments[0];
    return true;
}

bool CheckLog(CtlOptions &Options, const QStringList &Arguments, QString &Error)
{
    return CheckLogArguments(Options, Arguments, Error);
}

// Each row pairs a command word with its command, its help and the check used when a connection is
// given. A second check, where present, is used instead when no connection option was given. For
// history and fleet the connected check is RefuseHistoryConnection or RefuseFleetConnection, so
// their argument checks run only on the offline path.
const CtlCommandRow Commands[] = {
        {"identify", CtlOptions::Identify, IdentifyHelpText, CheckIdentify},
        {"send", CtlOptions::Send, SendHelpText, CheckSend},
        {"read", CtlOptions::Read, ReadHelpText, CheckRead},
        {"write", CtlOptions::Write, WriteHelpText, CheckWrite},
        {"diff", CtlOptions::Diff, DiffHelpText, CheckDiff, CheckDiffFiles},
        {"report", CtlOptions::Report, ReportHelpText, CheckReport, CheckReportFile},
        {"log", CtlOptions::Log, LogHelpText, CheckLog},
        {"cal-backup", CtlOptions::CalBackup, [] { return CalHelpText(CtlOptions::CalBackup); },
         CheckCalArguments},
        {"cal-restore", CtlOptions::CalRestore, [] { return CalHelpText(CtlOptions::CalRestore); },
         CheckCalArguments},
        {"zero", CtlOptions::CalZero, [] { return CalHelpText(CtlOptions::CalZero); }, CheckCalArguments},
        {"span", CtlOptions::CalSpan, [] { return CalHelpText(CtlOptions::CalSpan); }, CheckCalArguments},
        {"direct", CtlOptions::CalDirect, [] { return CalHelpText(CtlOptions::CalDirect); },
         CheckCalArguments},
        {"lin", CtlOptions::Lin, [] { return CalHelpText(CtlOptions::Lin); }, CheckCalArguments},
        {"cal-cert", CtlOptions::CalCert, [] { return CalHelpText(CtlOptions::CalCert); }, CheckCalArguments},
        {"history", CtlOptions::History, HistoryHelpText, RefuseHistoryConnection, CheckHistoryArguments},
        {"fleet", CtlOptions::Fleet, FleetHelpText, RefuseFleetConnection, CheckFleetArguments},
};

// Exact, case-sensitive match on the word, so "Write" is an unknown command.
const CtlCommandRow *FindCommand(const QString &Word)
{
    for (const CtlCommandRow &row : Commands)
        if (Word == QLatin1String(row.Word))
            return &row;
    return nullptr;
}

// The parser sets Cmd only from a row of Commands, so for any such command the result is non-null;
// None has no row and gives nullptr.
const CtlCommandRow *FindCommand(CtlOptions::Command Command)
{
    for (const CtlCommandRow &row : Commands)
        if (row.Command == Command)
            return &row;
    return nullptr;
}

} // namespace

QString CtlHelpText(const QString &Command)
{
    // An unknown or empty name falls back to the general help, so CtlHelpText() and
    // CtlHelpText("nope") give the same text; a command's help gets CtlHelpTail appended.
    if (const CtlCommandRow *row = FindCommand(Command))
        return row->Help() + CtlHelpTail();
    return CtlGeneralHelp();
}

ParseOutcome ParseCtlArguments(const QStringList &Args, CtlOptions &O, QString &HelpText, QString &Error)
{
    // Resets O so that no value from an earlier call survives; parse refers to O, so the handlers
    // write straight into it.
    O = CtlOptions();
    CtlParse parse {O};
    QStringList serialOnly; // serial options given, for the TCP check
    QStringList positional;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < Args.size(); ++i) {
        QString arg = Args[i];
        // Words that are not options are "-" alone and anything after "--". The first such word
        // must be a command word; every later one is collected for the command's check.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (O.Cmd != CtlOptions::None) {
                positional << arg;
            } else if (const CtlCommandRow *command = FindCommand(arg)) {
                O.Cmd = command->Command;
            } else {
                // A file name written before the command word also lands here, because no command
                // is set yet.
                Error = QStringLiteral("unknown command '%1'").arg(arg);
                return ParseOutcome::UsageError;
            }
            continue;
        }
        // After "--", a word such as "-notes.ris" is taken as an argument and not as an option.
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString value;
        bool hasInlineValue = false;
        // Only long options split off "=VALUE": "--timeout=50" gives the value "50", while "-o=x"
        // stays whole and is looked up as "-o=x". An empty inline value, as in "--tcp=", still
        // counts as given and goes to the handler, which refuses it.
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                value = arg.mid(eq + 1);
                arg = arg.left(eq);
                hasInlineValue = true;
            }
        }
        // The lookup uses the command known so far: before the command word O.Cmd is None, and
        // only rows whose command set includes None can match, which is how --history can come
        // first.
        const CtlOptionRow *option = FindOption(arg, O.Cmd);
        if (!option) {
            Error = O.Cmd == CtlOptions::None ? QStringLiteral("unknown option '%1'").arg(arg)
                                              : QStringLiteral("unknown option '%1' for %2")
                                                        .arg(arg, QLatin1String(FindCommand(O.Cmd)->Word));
            return ParseOutcome::UsageError;
        }
        switch (option->Value) {
        case CtlValue::Flag:
            if (hasInlineValue) {
                Error = QStringLiteral("%1 takes no value").arg(arg);
                return ParseOutcome::UsageError;
            }
            break;
        case CtlValue::Required:
            // The next argument is taken even if it starts with '-': "--timeout -5" hands "-5" to
            // TakeTimeout, which refuses it.
            if (!hasInlineValue) {
                if (i + 1 >= Args.size()) {
                    Error = QStringLiteral("%1 needs a value").arg(arg);
                    return ParseOutcome::UsageError;
                }
                value = Args[++i];
            }
            break;
        }
        // A handler returns an empty string on success or the message on failure; flags get an
        // empty value. A repeated option runs its handler again, so the last value wins.
        Error = option->Take(parse, value);
        if (!Error.isEmpty())
            return ParseOutcome::UsageError;
        // Serial-only options are remembered by name so the checks below can refuse them with
        // --tcp and can tell that a link was meant.
        if (option->SerialOnly)
            serialOnly << arg;
    }

    // Help takes precedence over the missing command and every check below; only errors met inside
    // the loop come before it.
    if (parse.Help) {
        HelpText = O.Cmd == CtlOptions::None ? CtlGeneralHelp() : FindCommand(O.Cmd)->Help() + CtlHelpTail();
        return ParseOutcome::Help;
    }
    if (O.Cmd == CtlOptions::None) {
        Error = QStringLiteral("no command given");
        return ParseOutcome::UsageError;
    }
    // Cannot be null: O.Cmd is not None here and was set from a row of Commands.
    const CtlCommandRow &command = *FindCommand(O.Cmd);
    // Taken before the command word; they belong to the commands that change
    // an indicator (and --history to history).
    if (O.NoHistory && !O.HistoryPath.isEmpty()) {
        Error = QStringLiteral("give either --history or --no-history, not both");
        return ParseOutcome::UsageError;
    }
    // Passes for commands that record history; history and cal-cert take --history but not
    // --no-history, and fleet takes both. For example "history --no-history" fails with
    // "--no-history is for the commands that change an indicator, not history".
    if ((O.NoHistory || !O.HistoryPath.isEmpty()) && !RecordsHistory(O.Cmd) &&
        !((O.Cmd == CtlOptions::History || O.Cmd == CtlOptions::CalCert) && !O.NoHistory) &&
        O.Cmd != CtlOptions::Fleet) {
        Error = QStringLiteral("%1 is for the commands that change an indicator, not %2")
                        .arg(O.NoHistory ? QStringLiteral("--no-history") : QStringLiteral("--history"),
                             QLatin1String(command.Word));
        return ParseOutcome::UsageError;
    }
    // The offline path is taken only for commands with an offline check and only when no --tcp,
    // --serial or serial-only option was given. So "report --baud 9600 a.ris" goes on and fails
    // below for lack of a connection. The passcode conflict check further down does not run on
    // this path.
    if (command.CheckOffline && !parse.Tcp && !parse.Serial && serialOnly.isEmpty())
        return command.CheckOffline(O, positional, Error) ? ParseOutcome::Run : ParseOutcome::UsageError;
    // Equal flags mean both were given or neither was.
    if (parse.Tcp == parse.Serial) {
        Error = parse.Tcp ? QStringLiteral("give either --tcp or --serial, not both")
                          : QStringLiteral("give a connection: --tcp HOST[:PORT] or --serial PORT");
        return ParseOutcome::UsageError;
    }
    // serialOnly.first() names the earliest one given, e.g. "--parity applies to serial links
    // only".
    if (parse.Tcp && !serialOnly.isEmpty()) {
        Error = QStringLiteral("%1 applies to serial links only").arg(serialOnly.first());
        return ParseOutcome::UsageError;
    }
    // ParseTcp has already set ConnectionType 1 for TCP; serial gets 0 here because TakeSerial
    // does not touch it.
    if (parse.Serial)
        O.Link.ConnectionType = 0;
    O.LinkGiven = true;

    // The two handlers accept their values independently, so the conflict can only be checked once
    // all options are read.
    if (O.PasscodeGiven && !O.PasscodeFile.isEmpty()) {
        Error = QStringLiteral("give either --passcode or --passcode-file, not both");
        return ParseOutcome::UsageError;
    }
    // The command's own check runs last, with the options and the collected words, and may store
    // more into O.
    return command.Check(O, positional, Error) ? ParseOutcome::Run : ParseOutcome::UsageError;
}

bool TakesPasscode(CtlOptions::Command Command) { return PasscodeCommands & CommandBit(Command); }

bool RecordsHistory(CtlOptions::Command Command) { return HistoryCommands & CommandBit(Command); }

CtlExit ResolvePasscode(CtlOptions &O, const QByteArray &Environment, QString &Error)
{
    // Sources in order of precedence: --passcode, then --passcode-file, then the environment. A
    // command that takes no passcode returns ExitOk without reading any of them.
    if (!TakesPasscode(O.Cmd) || O.PasscodeGiven)
        return ExitOk;
    if (!O.PasscodeFile.isEmpty()) {
        QByteArray text;
        // Read before connecting, where a signal still ends the program: a
        // pipe (process substitution) may bring the passcode.
        if (!ReadWholeFile(O.PasscodeFile, text, &Error, PasscodeFileMaxBytes, FileSource::RegularOrPipe))
            return ExitFile;
        // The first line, without the line end an editor adds.
        if (const qsizetype end = text.indexOf('\n'); end >= 0)
            text.truncate(end);
        // A file holding "1234\r\n9999\n" is cut at the first "\n" to "1234\r" and trimmed to
        // "1234"; the later lines are ignored.
        const QString passcode = QString::fromLatin1(text).trimmed();
        // A file that cannot be read gives ExitFile, while one that was read but holds a wrong
        // first line gives ExitUsage.
        if (!IsPasscode(passcode)) {
            Error = QStringLiteral("--passcode-file %1: the first line must be one to six digits")
                            .arg(O.PasscodeFile);
            return ExitUsage;
        }
        O.Passcode = passcode.toLatin1();
        O.PasscodeGiven = true;
        return ExitOk;
    }
    // An empty or unset variable means no passcode: the result is ExitOk with PasscodeGiven still
    // false.
    if (Environment.isEmpty())
        return ExitOk;
    // The environment value is not trimmed, so "1234 " with a trailing space is refused.
    if (!IsPasscode(QString::fromLatin1(Environment))) {
        Error = QStringLiteral("Z810_PASSCODE takes one to six digits");
        return ExitUsage;
    }
    O.Passcode = Environment;
    O.PasscodeGiven = true;
    return ExitOk;
}
