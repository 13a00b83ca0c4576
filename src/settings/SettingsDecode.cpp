// Query list of a settings read and decoding of settings lines, both driven by
// the field table.
#include "settings/IndicatorSettings.h"

#include "settings/SettingsLines.h"

#include "link/ReplyFields.h"

namespace {

constexpr int Code(const char (&m)[4])
{
    return ((m[0] - 65) * 26 + (m[1] - 65)) * 26 + (m[2] - 65);
}

// What became of one field of a line.
enum class Outcome { Taken, Absent, Refused };

// A text is taken when its length is in range and it holds nothing that could
// not be sent back (";" or a control character).
bool TakeText(const ReplyFields &p, const SettingField &f, QByteArray &Value)
{
    QByteArray text;
    if (!p.GetText(f.Field, f.Min, f.Max, text) || !IsSendableText(text))
        return false;
    Value = text;
    return true;
}

// Reads field f of line Line into Value (the model's form) without storing it.
// A field that is refused but says what the model already holds loses nothing
// and counts as absent.
Outcome ReadField(const IndicatorSettings &m, const ReplyFields &p, const SettingField &f, int Line,
                  int &Value, QByteArray &Text)
{
    const int n = f.Field;
    if (n > p.FieldCount())
        return Outcome::Absent;
    if (f.IsText()) {
        if (TakeText(p, f, Text))
            return Outcome::Taken;
        return p.Texts().at(n - 1) == f.TextValue(m, Line) ? Outcome::Absent : Outcome::Refused;
    }
    if (p.Texts().at(n - 1).isEmpty())
        return Outcome::Absent; // an empty field is how a line form skips a value
    int wire = 0;
    if (p.GetInt(n, f.Min, f.Max, wire)) {
        Value = wire - f.Offset;
        return Outcome::Taken;
    }
    const bool same = p.Numeric()[std::size_t(n - 1)] && p.Values()[std::size_t(n - 1)] == f.Value(m, Line) + f.Offset;
    return same ? Outcome::Absent : Outcome::Refused;
}

void Store(IndicatorSettings &m, const SettingField &f, int Line, int Value, const QByteArray &Text)
{
    if (f.IsText())
        f.SetTextValue(m, Line, Text);
    else
        f.SetValue(m, Line, Value);
}

// Decodes one parsed line; true when it was taken whole: something stored and
// no field refused.
bool DecodeLine(IndicatorSettings &m, const MnemonicForms &forms, const ReplyFields &p, bool *Stored = nullptr)
{
    int line = -1;
    const SettingLineForm *form = &forms.Lines.front();
    if (forms.FirstLine >= 0) {
        // The line number selects the element; without a good one nothing is taken.
        if (!p.GetInt(1, forms.FirstLine, forms.LastLine, line))
            return false;
        form = &forms.Lines[std::size_t(line - forms.FirstLine)];
    }
    bool stored = false, refused = false;
    // Fields marked Together (a linearisation point) are stored all or none.
    struct Pending { const SettingField *Field; int Value; QByteArray Text; };
    std::vector<Pending> together;
    bool togetherComplete = true;
    for (const SettingField *f : form->Fields) {
        int value = 0;
        QByteArray text;
        const Outcome outcome = ReadField(m, p, *f, line, value, text);
        refused = refused || outcome == Outcome::Refused;
        if (f->Together) {
            togetherComplete = togetherComplete && outcome == Outcome::Taken;
            together.push_back({f, value, text});
        } else if (outcome == Outcome::Taken) {
            Store(m, *f, line, value, text);
            stored = true;
        }
    }
    if (!together.empty() && togetherComplete) {
        for (const Pending &t : together)
            Store(m, *t.Field, line, t.Value, t.Text);
        stored = true;
    }
    if (Stored)
        *Stored = stored;
    return stored && !refused;
}

} // namespace

int IndicatorSettings::MnemonicCode(const QByteArray &Line)
{
    if (Line.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (Line.at(i) < 'A' || Line.at(i) > 'Z')
            return -1;
    return ((Line.at(0) - 65) * 26 + (Line.at(1) - 65)) * 26 + (Line.at(2) - 65);
}

bool IndicatorSettings::HasBuildSettings(const QByteArrayList &Lines)
{
    for (const QByteArray &line : Lines) {
        switch (MnemonicCode(line)) {
        case Code("CWT"): case Code("ENU"): case Code("IAD"): case Code("ICR"):
        case Code("LBT"): case Code("MTD"): case Code("WMD"): case Code("ZST"):
            return true;
        default:
            break;
        }
    }
    return false;
}

bool IndicatorSettings::TakesLine(const QByteArray &Line)
{
    const int code = MnemonicCode(Line);
    const MnemonicForms *forms = code < 0 ? nullptr : DecodeFormsOf(code);
    if (!forms)
        return false;
    // The indicator speaks ASCII: any other byte means a garbled line.
    for (const char c : Line)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
    ReplyFields parser;
    parser.Parse(Line, true);
    IndicatorSettings scratch;
    bool stored = false;
    DecodeLine(scratch, *forms, parser, &stored);
    return stored;
}

QList<int> IndicatorSettings::ApplyLines(const QByteArrayList &Lines)
{
    ReplyFields parser;
    QList<int> notTaken;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QByteArray &line = Lines.at(i);
        if (line.trimmed().isEmpty())
            continue; // a blank line says nothing
        const int code = MnemonicCode(line);
        const MnemonicForms *forms = code < 0 ? nullptr : DecodeFormsOf(code);
        if (!forms) {
            notTaken.append(int(i));
            continue;
        }
        parser.Parse(line, true);
        if (!DecodeLine(*this, *forms, parser))
            notTaken.append(int(i));
    }
    return notTaken;
}

void IndicatorSettings::BuildQueryList(bool Full, QByteArrayList &Queries, QByteArrayList &ReplyHeads) const
{
    Queries.clear();
    ReplyHeads.clear();
    const bool hasSerialPorts = HasSerialPorts(OptionCode);
    auto add = [&](const SettingLineForm &form) {
        if (form.ExtraPortsOnly && !hasSerialPorts)
            return;
        QByteArray query = form.Mnemonic + '?';
        QByteArray head = form.Mnemonic;
        if (form.Line >= 0) {
            const QByteArray number = QByteArray::number(form.Line);
            query += number;
            if (form.NumberedHead)
                head += number + ',';
        }
        Queries.append(query);
        ReplyHeads.append(head);
    };
    for (const SettingLineForm &form : PreReadLineForms())
        add(form);
    if (Full)
        for (const SettingLineForm &form : FullReadLineForms())
            add(form);
}
