/*
 * Turns the field table from BuildSettingFieldTable into the views the codec and the editor walk:
 * the set lines, the pre-read and full-read queries, the per-mnemonic decode forms, and a lookup
 * from editor control name to field. TheTables builds all of them on first use inside one
 * function-local static and never changes them afterwards, so every span and pointer handed out
 * stays valid for the rest of the program. Each run list expands into one line form per line
 * number, and every form holds pointers into the same Fields vector. SettingField's own methods
 * reach the model through whichever of its Int, Bool or Text accessors is set.
 */
#include "settings/SettingsFields.h"

#include "settings/SettingsLines.h"

#include <QHash>
#include <algorithm>

namespace {

// The mnemonics whose field 1 is a line number, with the numbers the decoder
// accepts, and whether a reply head carries the number ("LBT2,").
struct NumberedMnemonic
{
    const char *Mnemonic;
    int First, Last;
    bool NumberedHead;
};
constexpr NumberedMnemonic Numbered[] = {
    {"IAD", 1, 2, false}, {"BDX", 0, PortCount - 1, false}, {"LIV", 1, 8, false},
    {"LBT", 0, 5, true},  {"FBT", 1, 3, true},              {"RBT", 1, 8, true},
    {"PST", 1, 6, true},  {"LIC", 1, 10, true},
};

// Linear search over the table; nullptr for a mnemonic whose field 1 is not a line number, which
// FormOf and the decode build then treat as an unnumbered line.
const NumberedMnemonic *NumberedOf(const QByteArray &Mnemonic)
{
    for (const NumberedMnemonic &n : Numbered)
        if (Mnemonic == n.Mnemonic)
            return &n;
    return nullptr;
}

// A run of lines of one mnemonic: First..Last, or -1 for a line without number.
struct LineRun
{
    const char *Mnemonic;
    int First = -1, Last = -1;
    bool ExtraPortsOnly = false;
};

// The order of the set lines; AFT appears twice, after PFT and after PRS.
constexpr LineRun SetRuns[] = {
    {"IDN"}, {"ADR"}, {"IAD", 1, 2}, {"CWT"}, {"WMD"}, {"ENU"}, {"ICR"}, {"ASF"}, {"LBT", 0, 5},
    {"MTD"}, {"PFT"}, {"AFT"}, {"PST", 1, 6}, {"PRS"}, {"AFT"}, {"ZST"}, {"FBT", 1, 3},
    {"RBT", 1, 8}, {"BUZ"}, {"ETH"}, {"BDX", 0, 7}, {"BDX", 10, 10, true}, {"BDX", 11, 14},
    {"BDX", 17, 17, true}, {"LIV", 1, 8}, {"LIW"}, {"MBS"}, {"AOC"}, {"CLK"}, {"CFM"}, {"QAF"},
    {"BRT"}, {"UNT"},
};

// The queries of a settings read; the first block is also the pre-read of a write.
constexpr LineRun PreReadRuns[] = {
    {"IDN"}, {"ADR"}, {"AOC"}, {"IAD", 1, 2}, {"WMD"}, {"ENU"}, {"ICR"}, {"LBT", 0, 5},
    {"MBS"}, {"MTD"}, {"ZST"}, {"CWT"}, {"LDN"}, {"LWN"}, {"WFP"}, {"CLK"}, {"CFM"}, {"QAF"},
    {"BRT"}, {"UNT"},
};
constexpr LineRun FullReadRuns[] = {
    {"ASF"}, {"ETH"}, {"BUZ"}, {"BDX", 0, 7}, {"BDX", 10, 10, true}, {"BDX", 11, 14},
    {"BDX", 17, 17, true}, {"PFT"}, {"PST", 1, 6}, {"PRS"}, {"AFT"}, {"FBT", 1, 3},
    {"RBT", 1, 8}, {"LIC", 1, 10}, {"LIV", 1, 8}, {"LIW"},
};

// Everything derived from the table once.
struct Tables
{
    std::vector<SettingField> Fields;
    std::vector<SettingLineForm> SetLines;
    std::vector<SettingLineForm> PreReadLines;
    std::vector<SettingLineForm> FullReadLines;
    QHash<int, MnemonicForms> Decode;
    QHash<QString, const SettingField *> ByControl;
};

// Collects the fields of one line form: with Line -1 only the entries without line numbers,
// otherwise the entries whose LineSet holds Line. The stable sort orders them by field number
// while keeping table order among equal numbers. LastSetField ends as the highest field number of
// a written field, and stays 0 when the form has only reply fields.
SettingLineForm FormOf(const std::vector<SettingField> &Fields, const char *Mnemonic, int Line,
                       bool ExtraPortsOnly)
{
    SettingLineForm form;
    form.Mnemonic = Mnemonic;
    form.Code = IndicatorSettings::MnemonicCode(form.Mnemonic);
    form.Line = Line;
    form.ExtraPortsOnly = ExtraPortsOnly;
    const NumberedMnemonic *numbered = NumberedOf(form.Mnemonic);
    form.NumberedHead = numbered && numbered->NumberedHead;
    for (const SettingField &f : Fields)
        if (form.Mnemonic == f.Mnemonic && (Line < 0 ? f.Lines == NoLineNumber : HasLine(f.Lines, Line)))
            form.Fields.push_back(&f);
    std::stable_sort(form.Fields.begin(), form.Fields.end(),
                     [](const SettingField *a, const SettingField *b) { return a->Field < b->Field; });
    for (const SettingField *f : form.Fields)
        if (f->Written())
            form.LastSetField = std::max(form.LastSetField, f->Field);
    return form;
}

template <std::size_t N>
std::vector<SettingLineForm> FormsOf(const std::vector<SettingField> &Fields, const LineRun (&Runs)[N])
{
    std::vector<SettingLineForm> forms;
    for (const LineRun &run : Runs)
        for (int n = run.First; n <= run.Last; ++n)
            forms.push_back(FormOf(Fields, run.Mnemonic, n, run.ExtraPortsOnly));
    return forms;
}

const Tables &TheTables()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // call at the same time; later calls only return it.
    static const Tables tables = [] {
        Tables t;
        t.Fields = BuildSettingFieldTable();
        t.SetLines = FormsOf(t.Fields, SetRuns);
        t.PreReadLines = FormsOf(t.Fields, PreReadRuns);
        t.FullReadLines = FormsOf(t.Fields, FullReadRuns);

        // Each distinct mnemonic of the table is taken once, in first-seen order, so each gets
        // exactly one decode entry.
        QByteArrayList mnemonics;
        for (const SettingField &f : t.Fields)
            if (!mnemonics.contains(f.Mnemonic))
                mnemonics.append(f.Mnemonic);
        for (const QByteArray &m : mnemonics) {
            MnemonicForms forms;
            // An unnumbered mnemonic keeps FirstLine and LastLine at -1, so the loop below runs
            // once and its only form sits in Lines[0].
            if (const NumberedMnemonic *n = NumberedOf(m)) {
                forms.FirstLine = n->First;
                forms.LastLine = n->Last;
            }
            for (int line = forms.FirstLine; line <= forms.LastLine; ++line) {
                SettingLineForm form = FormOf(t.Fields, m.constData(), line, false);
                // The decoder gets only the fields it reads; SetOnly entries are dropped here but
                // stay in the set forms.
                std::erase_if(form.Fields, [](const SettingField *f) { return !f->Read(); });
                forms.Lines.push_back(std::move(form));
            }
            t.Decode.insert(IndicatorSettings::MnemonicCode(m), std::move(forms));
        }
        for (const SettingField &f : t.Fields) {
            // A field with an empty Control name has no editor control and gets no entry.
            if (!*f.Control)
                continue;
            const QString control = QString::fromLatin1(f.Control);
            // An Octets field is registered under four names, Control plus 1 to 4, and a ShownOnly
            // field under six; insert replaces, so a later field with the same part name takes
            // that name. Any other control name keeps the first field in table order that claims
            // it.
            if (f.Conversion == FieldConversion::Octets) {
                for (int part = 1; part <= 4; ++part)
                    t.ByControl.insert(control + QString::number(part), &f);
            } else if (f.Conversion == FieldConversion::ShownOnly) {
                for (int part = 1; part <= 6; ++part)
                    t.ByControl.insert(control + QString::number(part), &f);
            } else if (!t.ByControl.contains(control)) {
                t.ByControl.insert(control, &f);
            }
        }
        return t;
    }();
    return tables;
}

} // namespace

// --- SettingField

int SettingField::Value(const IndicatorSettings &Model, int Line) const
{
    IndicatorSettings &m = const_cast<IndicatorSettings &>(Model); // the references are only read here
    // Bool is tried before Int, so an entry with a Bool accessor always yields 1 or 0.
    if (Bool)
        return Bool(m, Line) ? 1 : 0;
    Q_ASSERT(Int);
    return Int(m, Line);
}

void SettingField::SetValue(IndicatorSettings &Model, int Line, int Value) const
{
    // A text entry has neither Bool nor Int set, so no value is stored for it.
    if (Bool)
        Bool(Model, Line) = Value != 0;
    else if (Int)
        Int(Model, Line) = Value;
}

const QByteArray &SettingField::TextValue(const IndicatorSettings &Model, int Line) const
{
    Q_ASSERT(Text);
    return Text(const_cast<IndicatorSettings &>(Model), Line);
}

void SettingField::SetTextValue(IndicatorSettings &Model, int Line, const QByteArray &Value) const
{
    if (Text)
        Text(Model, Line) = Value;
}

// Text goes between double quotes as it stands; a number gets Offset added, so with Offset 1 a
// model value of 2 is written as 3.
QByteArray SettingField::WireText(const IndicatorSettings &Model, int Line) const
{
    if (Text)
        return '"' + TextValue(Model, Line) + '"';
    if (Bool)
        return Value(Model, Line) ? "1" : "0";
    return QByteArray::number(Value(Model, Line) + Offset);
}

int SettingField::ItemIndex(const IndicatorSettings &Model, int Line) const
{
    if (Text)
        return -1;
    const int v = Value(Model, Line);
    int index = -1;
    switch (Conversion) {
    case FieldConversion::Index:
        index = v;
        break;
    case FieldConversion::IndexMinus1:
        index = v - 1;
        break;
    case FieldConversion::Frequency:
        // Compares the part of each item before its first '.', or the whole item when it has none,
        // with the value in decimal: 50 selects an item "50" or "50.0", whichever comes first.
        for (int i = 0; i < Items.size(); ++i)
            if (Items.at(i).section(QLatin1Char('.'), 0, 0) == QString::number(v))
                return i;
        return -1;
    default:
        return -1;
    }
    // Index and IndexMinus1 results outside the item list, including any index when Items is
    // empty, become -1.
    return index >= 0 && index < Items.size() ? index : -1;
}

QString SettingField::ItemText(const IndicatorSettings &Model, int Line) const
{
    const int index = ItemIndex(Model, Line);
    return index < 0 ? QString() : Items.at(index);
}

// --- Look-ups

std::span<const SettingField> SettingFields()
{
    return TheTables().Fields;
}

// Walks the whole table: a matching entry that is read returns at once; otherwise the first
// matching entry in table order is kept, so a field that only the set line writes is still found.
const SettingField *FindSettingField(const QByteArray &Mnemonic, int Field, int Line)
{
    const SettingField *found = nullptr;
    for (const SettingField &f : TheTables().Fields) {
        if (Mnemonic != f.Mnemonic || f.Field != Field)
            continue;
        if (Line >= 0 && !HasLine(f.Lines, Line))
            continue;
        if (f.Read())
            return &f;
        if (!found)
            found = &f;
    }
    return found;
}

const SettingField *FindSettingFieldByControl(const QString &Control)
{
    return TheTables().ByControl.value(Control, nullptr);
}

bool IsSendableText(const QByteArray &Text)
{
    return std::all_of(Text.begin(), Text.end(), IsSendableTextChar);
}

// --- The codec's view

std::span<const SettingLineForm> SetLineForms()
{
    return TheTables().SetLines;
}

std::span<const SettingLineForm> PreReadLineForms()
{
    return TheTables().PreReadLines;
}

std::span<const SettingLineForm> FullReadLineForms()
{
    return TheTables().FullReadLines;
}

// The pointer aims into the static hash, which is never changed after it is built, so it stays
// valid after the call.
const MnemonicForms *DecodeFormsOf(int Code)
{
    const auto &decode = TheTables().Decode;
    const auto it = decode.constFind(Code);
    return it == decode.constEnd() ? nullptr : &*it;
}
