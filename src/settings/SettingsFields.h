// The one table of setting fields: for every settings line (mnemonic and, where
// the line carries one, its line number) and every field of it, the model
// value it carries, the range the decoder accepts, the offset between the
// model's 0-based choice and the wire, how the editor shows it (page, control,
// label, items, conversion). The encoder, the decoder and the query list are
// driven by it; the editor, the report and the comparison look fields up in it.
#pragma once

#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

// How the editor shows a field and reads it back.
enum class FieldConversion : uint8_t {
    None,        // not shown in the editor
    Index,       // item index = value
    IndexMinus1, // item index = value - 1
    Check,       // checked when the value is 1
    Scaled,      // FormatScaled with DecimalPoint decimals
    Fixed,       // FormatScaled with Decimals decimals, whatever DecimalPoint is
    Whole,       // FormatScaled with 0 decimals
    Number,      // the decimal text, read back as a whole number
    Text,        // the text unchanged
    Octets,      // a dotted address split over one edit per part
    Frequency,   // the item whose text is the value (filter frequency)
    HeaderLine,  // one line of the header memo
    ShownOnly,   // shown, never read back
};

// Which line forms carry a field.
enum class FieldUse : uint8_t {
    Both,      // set line and reply
    SetOnly,   // written, never read (the repeated fields of the IAD2 line)
    ReplyOnly, // read, never written (identification, calibration values)
};

// Line numbers carried in field 1, as a bit set (bit n for line n, 0..31).
using LineSet = uint32_t;
inline constexpr LineSet NoLineNumber = 0;
constexpr LineSet LineRange(int First, int Last)
{
    LineSet s = 0;
    for (int n = First; n <= Last; ++n)
        s |= LineSet(1) << n;
    return s;
}
constexpr bool HasLine(LineSet s, int n)
{
    return n >= 0 && n < 32 && (s >> n & 1u);
}

struct SettingField
{
    using IntRef = int &(*)(IndicatorSettings &Model, int Line);
    using BoolRef = bool &(*)(IndicatorSettings &Model, int Line);
    using TextRef = QByteArray &(*)(IndicatorSettings &Model, int Line);

    const char *Mnemonic = "";
    LineSet Lines = NoLineNumber; // line numbers this entry serves
    int Field = 0;                // 1-based field after the mnemonic
    int Min = 0, Max = 0;         // accepted wire range; for texts, the length
    int Offset = 0;               // wire value = model value + Offset
    FieldUse Use = FieldUse::Both;
    // The fields of a line marked Together are taken all or none (LIC).
    bool Together = false;

    // Exactly one of these reaches the model value.
    IntRef Int = nullptr;
    BoolRef Bool = nullptr;
    TextRef Text = nullptr;

    // The editor. Control is the control's object name; for Octets the parts
    // are named Control followed by 1, 2, ...
    const char *Page = "";
    const char *Control = "";
    const char *Label = "";
    FieldConversion Conversion = FieldConversion::None;
    int Decimals = 0;  // for Fixed
    QStringList Items; // choice texts in index order; empty where none are given

    bool IsText() const { return Text != nullptr; }
    bool Read() const { return Use != FieldUse::SetOnly; }
    bool Written() const { return Use != FieldUse::ReplyOnly; }

    // The model value (Booleans as 1 or 0) of line number Line (ignored for
    // lines without one). Not for texts.
    int Value(const IndicatorSettings &Model, int Line = -1) const;
    void SetValue(IndicatorSettings &Model, int Line, int Value) const;
    const QByteArray &TextValue(const IndicatorSettings &Model, int Line = -1) const;
    void SetTextValue(IndicatorSettings &Model, int Line, const QByteArray &Value) const;
    // The field as the set line writes it: the number plus Offset, 1 or 0,
    // or the text between double quotes.
    QByteArray WireText(const IndicatorSettings &Model, int Line = -1) const;
    // The item the model value selects: the value (Index), the value - 1
    // (IndexMinus1), or the item whose whole-number part is the value
    // (Frequency: 12 selects "12.5"); -1 when no item stands for it.
    int ItemIndex(const IndicatorSettings &Model, int Line = -1) const;
    // The choice text of the model value, or an empty text when the value has
    // no item.
    QString ItemText(const IndicatorSettings &Model, int Line = -1) const;
};

// The editor's pages, as the fields name them in Page.
namespace SettingPage {
inline constexpr const char *Build = "BUILD";
inline constexpr const char *Option = "OPTION";
inline constexpr const char *Ports = "SERIAL (Ports)";
inline constexpr const char *Serial = "SERIAL (Settings)";
inline constexpr const char *Net = "SERIAL (Net)";
inline constexpr const char *Ethernet = "ETH.NET (Ethernet)";
inline constexpr const char *Spec = "SPEC";
inline constexpr const char *Setpoints = "SET.PTS (Setpoints)";
inline constexpr const char *SetpointOptions = "SET.PTS (Options)";
inline constexpr const char *Analog = "ANALOG";
inline constexpr const char *Clock = "CLOCK";
inline constexpr const char *Calibration = "Calibration";
} // namespace SettingPage

// Every field of every settings line, in the order of the lines' mnemonics as
// the editor's pages present them.
std::span<const SettingField> SettingFields();
// Builds that table (SettingsFieldTable.cpp); SettingFields() keeps one.
std::vector<SettingField> BuildSettingFieldTable();

// The field that carries Field of the line Mnemonic (line number Line, or any
// line when Line is negative); nullptr when there is none. A field that both
// lines of a mnemonic carry (IAD fields 3, 5, 6, 7) is found as the one the
// decoder reads.
const SettingField *FindSettingField(const QByteArray &Mnemonic, int Field, int Line = -1);
// The field the editor control of that object name edits (an Octets part such
// as edtEthAddr3 finds its address); nullptr when none.
const SettingField *FindSettingFieldByControl(const QString &Control);

// --- Texts that may be sent

// True for a character a setting text may hold: not ';' (it would end the
// command) and no control character (below 0x20: STX, ETX, NUL, CR, LF ...).
// The editor refuses other characters as they are typed.
constexpr bool IsSendableTextChar(char c)
{
    return c != ';' && static_cast<unsigned char>(c) >= 0x20;
}
// True when every character of Text is sendable.
bool IsSendableText(const QByteArray &Text);
