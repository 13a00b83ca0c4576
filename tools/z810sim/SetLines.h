// The indicator's settings commands: which set commands exist, the fields
// each carries and the values it accepts, and where a query finds its answer.
//
// Every accepted set command is kept as one canonical set line (numbers in
// decimal, texts between double quotes, fields the indicator does not read left
// empty); a query answers with that line less its reply head, so the reply
// head followed by the reply gives the set line again.
#pragma once

#include <QByteArray>
#include <QList>

namespace setlines {

// One comma-separated field of a command's argument text.
struct RawField
{
    QByteArray text;  // without surrounding quotes
    bool quoted = false;
};

// Splits an argument text at commas outside double quotes. False when a
// quote is left open.
bool splitFields(const QByteArray &args, QList<RawField> &fields);

// Reads a whole decimal integer with an optional sign ("-12", "+7", "40").
bool readInt(const QByteArray &text, qint64 &value);

// The settings mnemonics (those kept as set lines).
bool isSettingsMnemonic(const QByteArray &mnemonic);

// Mnemonics whose sets need the passcode.
bool isProtected(const QByteArray &mnemonic);

struct SetLine
{
    QByteArray key;   // storage key: the mnemonic, followed by the index for indexed lines
    QByteArray line;  // canonical set line
    QList<qint64> ints;  // the numeric fields by field number (index 0 is field 1); 0 where not numeric
};

// Checks a set command's argument text against the ranges the indicator
// accepts. serialPorts: the unit has the two extra serial ports (10 and 17).
// On refusal, why says what was wrong.
bool parseSet(const QByteArray &mnemonic, const QByteArray &args, bool serialPorts, SetLine &out, QByteArray &why);

// Where the query "MNEMONIC?args" finds its answer: the storage key and the
// reply head that the answer leaves off. False for a query of no stored line.
bool queryKey(const QByteArray &mnemonic, const QByteArray &args, bool serialPorts, QByteArray &key,
              QByteArray &head);

// Storage keys of every settings line in the order the settings are listed.
QList<QByteArray> allKeys(bool serialPorts);

// The option codes of the hardware variants with the two extra serial ports.
bool hasSerialPorts(qint64 optionCode);

}  // namespace setlines
