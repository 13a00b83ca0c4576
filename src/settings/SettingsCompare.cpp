/*
 * Compares two settings models field by field and turns each difference into a SettingDifference.
 * Each difference holds its page, its label, both values as shown, the bounds problem of the
 * second model's value, and the set-command lines, encoded from the second model, that would carry
 * it. CompareSettings walks the field table in runs of fields that share lines and asks the
 * set-line forms which of them carry each field. DifferencesInLines and ChosenSetLines then narrow
 * that list to given lines or to the ticked changes. ApplyComparedFile loads a compared file into
 * a model, so that the lines of the extra ports count.
 */
#include "settings/SettingsCompare.h"

#include "link/PrintableText.h"
#include "settings/EntryRules.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsLines.h"
#include "settings/IndicatorSettings.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace {

// The label of a field of line Line: the editor's label, and for a field that
// several lines share (port records, setpoints, header lines, key inputs)
// which one it is.
QString LabelOf(const SettingField &f, int Line)
{
    // A field with an empty label is named by its mnemonic and field number.
    QString label = *f.Label ? QString::fromLatin1(f.Label)
                             : QStringLiteral("%1 field %2").arg(QLatin1String(f.Mnemonic)).arg(f.Field);
    // A field of one line, or a call without a line (negative), gets no line suffix.
    if (Line < 0 || std::popcount(f.Lines) < 2)
        return label;
    const QByteArray mnemonic(f.Mnemonic);
    // BDX lines are port numbers and are named by SerialPortNames; LIV lines are setpoint numbers.
    if (mnemonic == "BDX")
        return QStringLiteral("%1 (%2)").arg(label, QLatin1String(SerialPortNames[std::size_t(Line)]));
    if (mnemonic == "LIV")
        return QStringLiteral("%1 (Setpoint %2)").arg(label).arg(Line);
    return QStringLiteral("%1 %2").arg(label).arg(Line);
}

// True when Form's set line carries field f of line Line: its own line, or a
// line that repeats the value (the shared fields of the IAD lines).
bool Carries(const SettingLineForm &Form, const SettingField &f, int Line)
{
    // A form of another mnemonic never carries the field.
    if (Form.Mnemonic != f.Mnemonic)
        return false;
    for (const SettingField *g : Form.Fields) {
        if (!g->Written())
            continue;
        if (g == &f && Form.Line == Line)
            return true;
        // A written SetOnly field of the same field number and kind repeats f's value, so the form
        // carries f whatever its line.
        if (g != &f && g->Use == FieldUse::SetOnly && g->Field == f.Field && g->Int == f.Int &&
            g->Bool == f.Bool && g->Text == f.Text)
            return true;
    }
    return false;
}

bool Differs(const SettingField &f, const IndicatorSettings &a, const IndicatorSettings &b, int Line)
{
    if (f.IsText())
        return f.TextValue(a, Line) != f.TextValue(b, Line);
    return f.Value(a, Line) != f.Value(b, Line);
}

} // namespace

QString ShownValue(const SettingField &f, const IndicatorSettings &Model, int Line, char Separator)
{
    // Text values are shown in double quotes.
    if (f.IsText())
        return QLatin1Char('"') + QString::fromLatin1(f.TextValue(Model, Line)) + QLatin1Char('"');
    const int v = f.Value(Model, Line);
    switch (f.Conversion) {
    case FieldConversion::Index:
    case FieldConversion::IndexMinus1: {
        QString item = f.ItemText(Model, Line);
        // Falls back to the raw number when the choice has no listed text.
        if (item.isEmpty())
            return QString::number(v); // a choice without a listed text
        // The decimal-point items show the chosen separator.
        return item.contains(QLatin1String("%1")) ? item.arg(QLatin1Char(Separator)) : item;
    }
    case FieldConversion::Check:
        return v != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    case FieldConversion::Scaled:
        // Scaled values follow the model's own DecimalPoint, and Fixed values use the field's
        // decimals.
        return QString::fromLatin1(FormatScaled(v, Model.DecimalPoint, Separator));
    case FieldConversion::Fixed:
        return QString::fromLatin1(FormatScaled(v, f.Decimals, Separator));
    default:
        return QString::number(v);
    }
}

QString BoundsProblem(const SettingField &f, const IndicatorSettings &Model, int Line, char Separator)
{
    if (f.IsText()) {
        const QByteArray &text = f.TextValue(Model, Line);
        // The length is checked first; an address text too long or too short never reaches the
        // octet check.
        if (text.size() < f.Min || text.size() > f.Max)
            return QStringLiteral("Invalid length for %1 %2, should be between %3..%4")
                .arg(QLatin1String(f.Label))
                .arg(text.size())
                .arg(f.Min)
                .arg(f.Max);
        if (f.Conversion == FieldConversion::Octets) {
            const QByteArrayList parts = text.split('.');
            // Needs exactly four parts, each numeric, of at most three characters and 0 to 255.
            bool ok = parts.size() == 4;
            for (const QByteArray &part : parts) {
                bool number = false;
                const int v = part.toInt(&number);
                ok = ok && number && part.size() <= 3 && v >= 0 && v <= 255;
            }
            if (!ok)
                return QStringLiteral("Not an address of four numbers 0 to 255");
        }
        return QString();
    }
    // The limits are in wire units, so the offset is added before the check and taken off again in
    // the message. For example, Offset 1 with Min 1 and Max 7 reports "0 to 6".
    const int wire = f.Value(Model, Line) + f.Offset;
    if (wire >= f.Min && wire <= f.Max)
        return QString();
    int decimals = 0;
    if (f.Conversion == FieldConversion::Scaled)
        decimals = Model.DecimalPoint;
    else if (f.Conversion == FieldConversion::Fixed)
        decimals = f.Decimals;
    return OutOfRangeText(f.Min - f.Offset, f.Max - f.Offset, decimals, Separator);
}

QString SettingName(const SettingDifference &d)
{
    // A BDX difference with a valid port number reads "<port> <label>"; any other difference uses
    // its stored label.
    if (d.Field && d.Line >= 0 && QByteArrayView(d.Field->Mnemonic) == "BDX" &&
        d.Line < int(SerialPortNames.size()))
        return QStringLiteral("%1 %2").arg(QLatin1String(SerialPortNames[std::size_t(d.Line)]),
                                           QLatin1String(d.Field->Label));
    return d.Label;
}

QString SettingAndValue(const SettingDifference &d)
{
    return QStringLiteral("%1 = %2").arg(SettingName(d), d.Second);
}

bool IsClockSetting(const SettingDifference &d)
{
    return d.Field && QByteArrayView(d.Field->Mnemonic) == "CLK";
}

QString SettingDifference::Text() const
{
    // Gives "Page / Label: First -> Second   [line1] [line2]", passed through PrintableText.
    return PrintableText(QStringLiteral("%1 / %2: %3 -> %4   [%5]")
                             .arg(Page, Label, First, Second,
                                  QString::fromLatin1(SetLines.join(QByteArrayLiteral("] [")))));
}

std::vector<SettingDifference> CompareSettings(const IndicatorSettings &First, const IndicatorSettings &Second,
                                               char Separator)
{
    // The extra-port forms count when either model has the extra ports, so a port only one of the
    // two has is still compared.
    const bool extraPorts =
        IndicatorSettings::HasSerialPorts(First.OptionCode) || IndicatorSettings::HasSerialPorts(Second.OptionCode);
    std::vector<const SettingLineForm *> forms;
    for (const SettingLineForm &form : SetLineForms())
        if (!form.ExtraPortsOnly || extraPorts)
            forms.push_back(&form);

    std::vector<SettingDifference> out;
    auto compare = [&](const SettingField &f, int line) {
        // What a write sends once; the IAD2 repeats are found through the field they repeat.
        if (f.Use != FieldUse::Both || !Differs(f, First, Second, line))
            return;
        SettingDifference d;
        d.Field = &f;
        d.Line = line;
        bool carried = false;
        for (const SettingLineForm *form : forms) {
            if (!Carries(*form, f, line))
                continue;
            carried = true;
            QByteArray text;
            // Set lines come from Second, the side the change leads to. Empty encodings are
            // dropped, and each distinct line is kept once.
            EncodeSetLine(Second, *form, text);
            if (!text.isEmpty() && !d.SetLines.contains(text))
                d.SetLines.append(text);
        }
        // A field that no selected form carries is left out of the list.
        if (!carried)
            return; // a line the write leaves out (an extra port)
        d.Page = *f.Page ? QString::fromLatin1(f.Page) : QStringLiteral("OTHER");
        d.Label = LabelOf(f, line);
        d.First = PrintableText(ShownValue(f, First, line, Separator));
        d.Second = PrintableText(ShownValue(f, Second, line, Separator));
        // Only Second's value is checked against the bounds.
        d.Problem = BoundsProblem(f, Second, line, Separator);
        out.push_back(std::move(d));
    };
    // Runs of fields that serve the same lines (a port record, a setpoint) are
    // listed line by line, so that one port's settings stay together.
    const std::span<const SettingField> fields = SettingFields();
    for (std::size_t i = 0; i < fields.size();) {
        std::size_t j = i + 1;
        // A run is a block of consecutive table entries with the same mnemonic and line set. The
        // loop below goes line by line and through every field of the run at each line, so the
        // output is ordered by line within each run.
        while (j < fields.size() && fields[j].Lines == fields[i].Lines &&
               std::string_view(fields[j].Mnemonic) == fields[i].Mnemonic)
            ++j;
        const LineSet lines = fields[i].Lines;
        for (int line = lines == NoLineNumber ? -1 : 0; line < 32; ++line) {
            if (line >= 0 && !HasLine(lines, line))
                continue;
            for (std::size_t k = i; k < j; ++k)
                compare(fields[k], line);
            if (line < 0)
                break;
        }
        i = j;
    }
    return out;
}

std::vector<SettingDifference> DifferencesInLines(const std::vector<SettingDifference> &All,
                                                  const QByteArrayList &Lines)
{
    std::vector<SettingDifference> out;
    for (const SettingDifference &d : All)
        if (std::any_of(d.SetLines.begin(), d.SetLines.end(),
                        [&](const QByteArray &l) { return Lines.contains(l); }))
            out.push_back(d);
    return out;
}

QList<int> ApplyComparedFile(IndicatorSettings &Model, const QByteArrayList &Lines)
{
    // An option code of the variants with the extra serial ports.
    constexpr int ExtraPortsOptionCode = 0x01FE0000;
    // Lines are applied first, and then any BDX10 or BDX17 line sets a code that HasSerialPorts
    // accepts. That keeps those ports in later line lists even when the file held no
    // identification.
    const QList<int> notTaken = Model.ApplyLines(Lines);
    for (const QByteArray &line : Lines)
        if (line.startsWith("BDX10,") || line.startsWith("BDX17,"))
            Model.OptionCode = ExtraPortsOptionCode;
    return notTaken;
}

QStringList DifferenceTexts(const std::vector<SettingDifference> &Differences)
{
    QStringList texts;
    for (const SettingDifference &d : Differences)
        texts.append(d.Text());
    return texts;
}

QByteArrayList ChosenSetLines(const IndicatorSettings &First, const IndicatorSettings &Second,
                              const std::vector<SettingDifference> &Changes,
                              const std::vector<bool> &Ticked, const QByteArrayList &Changed)
{
    IndicatorSettings chosen = First;
    // The option code fixes the number and order of set lines (68 or 70), so chosen and Second
    // build lists that match index by index.
    chosen.OptionCode = Second.OptionCode; // the same line forms as Second's
    // Only as many changes as Ticked has entries are considered.
    for (std::size_t i = 0; i < Changes.size() && i < Ticked.size(); ++i) {
        if (!Ticked[i])
            continue;
        const SettingField &f = *Changes[i].Field;
        const int line = Changes[i].Line;
        if (f.IsText())
            f.SetTextValue(chosen, line, f.TextValue(Second, line));
        else
            f.SetValue(chosen, line, f.Value(Second, line));
    }
    QByteArrayList secondLines, chosenLines, firstLines;
    // If Second's or the chosen model's commands cannot be built, nothing is returned. A failed
    // build of First leaves its list empty, so it filters nothing out.
    if (!Second.BuildSetCommands(secondLines) || !chosen.BuildSetCommands(chosenLines))
        return {};
    First.BuildSetCommands(firstLines);
    QByteArrayList out;
    // Takes the chosen line at each position whose Second line is in Changed. A line already in
    // First's commands, or already taken, is skipped.
    for (qsizetype i = 0; i < secondLines.size() && i < chosenLines.size(); ++i)
        if (Changed.contains(secondLines[i]) && !firstLines.contains(chosenLines[i]) &&
            !out.contains(chosenLines[i]))
            out.append(chosenLines[i]);
    return out;
}
