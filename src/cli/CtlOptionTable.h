// The tables z810ctl's command line is read by: one row per command word and
// one row per option. The general options and the command words lie in
// CtlOptions.cpp; a command's own options lie beside the command (CtlLog.cpp,
// CtlCalibration.cpp), and ParseCtlArguments reads every table.
#pragma once

#include "cli/CtlOptions.h"

#include <QString>
#include <QStringList>

#include <span>

// A set of commands, one bit per CtlOptions::Command (up to 32 commands).
using CtlCommandSet = quint32;

constexpr CtlCommandSet CommandBit(CtlOptions::Command Command) { return CtlCommandSet(1) << Command; }

template<typename... Commands>
constexpr CtlCommandSet CommandsOf(Commands... List)
{
    return (CommandBit(List) | ...);
}

// Every command, and no command yet (an option before the command word).
inline constexpr CtlCommandSet AnyCommand = ~CtlCommandSet(0);
// The commands that may unlock the indicator (see TakesPasscode).
inline constexpr CtlCommandSet PasscodeCommands =
        CommandsOf(CtlOptions::Write, CtlOptions::CalRestore, CtlOptions::CalZero, CtlOptions::CalSpan,
                   CtlOptions::CalDirect, CtlOptions::Lin);

// What ParseCtlArguments gathers while it reads the options.
struct CtlParse
{
    CtlOptions &Options;
    bool Help = false;
    bool Tcp = false; // --tcp given
    bool Serial = false; // --serial given
};

enum class CtlValue {
    Flag, // no value: "--name=value" is refused
    Required // "--name value" or "--name=value"
};

struct CtlOptionRow
{
    const char *ShortName; // "-o", or nullptr
    const char *LongName; // "--output"
    CtlValue Value;
    CtlCommandSet Commands; // the commands that take the option
    // Checks and stores Value (empty for a flag); returns what is wrong with
    // it, or an empty text.
    QString (*Take)(CtlParse &Parse, const QString &Value);
    bool SerialOnly = false; // applies to serial links only
};

// Handlers for the plain options: a flag that sets Member, a value stored
// as it is given.
template<bool CtlOptions::*Member>
QString SetFlag(CtlParse &Parse, const QString &)
{
    Parse.Options.*Member = true;
    return QString();
}

template<QString CtlOptions::*Member>
QString SetText(CtlParse &Parse, const QString &Value)
{
    Parse.Options.*Member = Value;
    return QString();
}

// A check of a command's arguments (the words after the command word): it
// stores them in Options, or returns false with Error set.
using CtlArgumentCheck = bool (*)(CtlOptions &Options, const QStringList &Arguments, QString &Error);

struct CtlCommandRow
{
    const char *Word;
    CtlOptions::Command Command;
    QString (*Help)(); // the command's own help, without the connection options
    CtlArgumentCheck Check; // with a connection
    // Without any connection option; nullptr when the command needs a connection.
    CtlArgumentCheck CheckOffline = nullptr;
};

// The commands that change an indicator and record into the change history.
inline constexpr CtlCommandSet HistoryCommands = PasscodeCommands;

// The options of the log command, of the calibration commands and of the
// history command.
std::span<const CtlOptionRow> LogOptionRows();
std::span<const CtlOptionRow> CalOptionRows();
std::span<const CtlOptionRow> HistoryOptionRows();
