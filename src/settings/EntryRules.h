// The rules for what a person may type into the editor's fields and what is
// checked when a field is left: which characters a numeric field takes, how
// many decimals it is tidied to, its limits and the messages when a value is
// out of them, the name checks of the host name, search domain and indicator
// id, the header memo's size and the one-type rule of TCP.IN.2. The checks
// only warn; the value stays as typed. No widgets here: the main window's
// side finds the controls by name and applies these rules.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>

// --- Ranges by tag

// Lower and upper limit of a range-checked field in raw units (the text with
// its separator removed, read as a whole number), and its fixed number of
// decimals; a field that follows the display decimals instead has
// DisplayDecimals set (its Decimals is 0).
struct EntryRange
{
    int Lower = 0;
    int Upper = 0;
    int Decimals = 0;
    bool DisplayDecimals = false;
};

// The range of tag 1 to 22; nothing for any other tag.
std::optional<EntryRange> RangeOfTag(int Tag);

// True when the lower limit of Tag <= DigitsToInt(Text) <= its upper limit;
// false for a tag without a range.
bool InRange(const QByteArray &Text, int Tag);

// "Out of Range: (<lower> to <upper>)" with both limits written with Decimals
// decimals and Separator.
QString OutOfRangeText(int Lower, int Upper, int Decimals, char Separator);

// --- The fields

enum class EntryKind {
    DisplayDecimals, // numeric, tidied to the display decimals, range-checked by tag
    AdditiveTare,    // numeric, display decimals, checked against the active capacity
    FixedDecimals,   // numeric, tidied to the tag's own decimals, range-checked
    WholeNumber,     // numeric, Enter keeps the whole-number part, no check
    Name,            // host name, search domain or indicator id
    Text,            // free text (only characters that can be sent)
};

enum class NameKind { HostName, SearchDomain, IndicatorId };

struct EntryField
{
    const char *Control; // object name of the edit
    EntryKind Kind;
    int Tag = 0;                           // range tag (0: none)
    int MaxLength = 0;                     // characters the edit takes (0: no limit)
    NameKind Name = NameKind::HostName;    // for EntryKind::Name
};

// The field rules of the edit of that object name; nullptr for edits without
// rules (IP octets, ports, time-outs, analog calibration).
const EntryField *FindEntryField(QStringView Control);
// Every edit with rules.
std::span<const EntryField> EntryFields();

// --- Typing

// A character the numeric fields take as typed: a control character (below
// 32, backspace and the like), a digit, blank, '+', ',', '-' or '.'.
bool IsNumericEntryChar(QChar Typed);

// The text Enter leaves in a numeric field: NormaliseDecimal with the
// field's decimals (0 for whole-number fields). Decimals is what the display
// decimals are at the moment (used by the display-decimal fields).
QString EnterText(const EntryField &Field, const QString &Text, int DisplayDecimals, char Separator);

// --- Leaving a field

// What the window knows when a field is left.
struct LeaveContext
{
    int DisplayDecimals = 0; // the decimal-point selection
    char Separator = '.';
    bool DualMode = false;   // the weighing mode is a dual range or dual interval
    QString Capacity1;       // the texts of the two full-scale edits as they stand
    QString Capacity2;
};

struct LeaveResult
{
    QString Text;    // the text to put back (normalised where the field is)
    QString Error;   // the error message to show; empty when none
};

// Leaving Field holding Text: the tidied text and the error, if any.
LeaveResult LeaveField(const EntryField &Field, const QString &Text, const LeaveContext &Context);

// The check of any edit bound to a settings field (ports, time-outs, the
// Modbus port, analog calibration, address parts, characters, formats ...):
// empty when Text holds a value within the field's range or length in the
// settings field table (what the decoder takes), else "Out of Range: (%s to
// %s)" or the length message. An address part is checked as 0 to 255.
QString CheckFieldBounds(const QString &Control, const QString &Text, const LeaveContext &Context);

// The name check alone: empty when Text is acceptable, else the message.
QString CheckName(const QString &Text, NameKind Kind);

// --- Header memo

inline constexpr int HeaderMaxLines = 6;
inline constexpr int HeaderMaxLineLength = 30;
// Shown (as information) when a header line or the memo is full.
extern const QString HeaderFullMessage;
// True when a character typed into a header line of LineLength characters
// must be refused: a printable character other than blank on a full line.
bool HeaderKeyRefused(QChar Typed, int LineLength);

// --- TCP.IN.2 type

// The only types port TCP.IN.2 may have: item 1 "Auto.lo" and 2 "Auto.hi".
inline constexpr int AutoLowIndex = 1;
inline constexpr int AutoHighIndex = 2;
extern const QString AutoPortTypeMessage;
// The item to show for a chosen Index: Index when allowed, else "Auto.lo".
constexpr int AllowedAutoPortType(int Index)
{
    return Index == AutoLowIndex || Index == AutoHighIndex ? Index : AutoLowIndex;
}
