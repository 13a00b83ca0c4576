/*
 * Holds the entry rules for the settings editor's fields. These are a table of numeric bounds by
 * tag, a table mapping control names to a kind of entry, and the checks run while typing and on
 * leaving a field. RangeOfTag and InRange read the tag table. LeaveField picks a rule by the
 * field's kind and tidies numeric text to the right decimals before checking it. Only if that
 * passes does it run CheckFieldBounds against the setting's own wire limits. Every check returns
 * message text, and an empty string means the value is accepted.
 */
#include "settings/EntryRules.h"

#include "settings/SettingsFields.h"
#include "settings/IndicatorSettings.h"

#include <algorithm>
#include <array>

namespace {

// Marks a row whose decimals are the indicator's current display decimals rather than a fixed
// count; RangeOfTag turns this mark into a flag.
constexpr int DP = -1; // the display decimals in the table below

struct TagRow
{
    // Lower and Upper are inclusive whole numbers with no decimal point; OutOfRangeText places the
    // point using the decimals.
    int Lower, Upper, Decimals;
};

// Tags 1 to 22. Tags 1 and 7 to 11 belong to no field; 5 and 6 are the
// print spacing fields, which are not range-checked.
constexpr std::array<TagRow, 22> Tags = {{
    {15, 60, 0},          // 1
    {100, 999999, DP},    // 2 full scale, range 1
    {100, 999999, DP},    // 3 full scale, range 2
    {0, 999999, DP},      // 4 zero band
    {0, 10, 0},           // 5 space rows
    {0, 20, 0},           // 6 space columns
    {0, 200, 0},          // 7
    {1, 200, 0},          // 8
    {0, 100, 0},          // 9
    {1, 200, 0},          // 10
    {1, 99, 0},           // 11
    {10, 999999, DP},     // 12 span weight
    {10, 999999, DP},     // 13 linearisation weight
    {0, 999999, DP},      // 14 setpoint in-flight
    {0, 999999, DP},      // 15 setpoint hysteresis
    {-99999, 999999, DP}, // 16 setpoint target
    {1, 999999, 3},       // 17 unit conversion factor
    {100, 60000, 0},      // 18 jog on time
    {100, 60000, 0},      // 19 jog off time
    {1, 20, 0},           // 20 jogs per set
    {0, 20, 0},           // 21 maximum jog sets
    {0, 60000, 0},        // 22 delay check
}};

using K = EntryKind;

// FindEntryField searches this table by control name, and the first match wins; a control not
// listed here gets no entry rule.
const EntryField Fields[] = {
    {"EdtFS1", K::DisplayDecimals, 2, 8},
    {"EdtFs2", K::DisplayDecimals, 3, 8},
    {"EdtZband", K::DisplayDecimals, 4, 8},
    {"EdtCalWeight", K::DisplayDecimals, 12},
    {"EdtInflight", K::DisplayDecimals, 14},
    {"EdtHysteresis", K::DisplayDecimals, 15},
    {"EdtTarget", K::DisplayDecimals, 16},
    {"edtAddTare", K::AdditiveTare},
    {"EdtConversionFactor", K::FixedDecimals, 17},
    {"EdtSetpJogOn", K::FixedDecimals, 18},
    {"EdtSetpJogOff", K::FixedDecimals, 19},
    {"EdtSetpOptJogSet", K::FixedDecimals, 20},
    {"EdtSetpOptMaxJogSets", K::FixedDecimals, 21},
    {"EdtSetpOptDelayCheck", K::FixedDecimals, 22},
    {"EDtRows", K::WholeNumber, 5, 2},
    {"EdtCols", K::WholeNumber, 6, 2},
    {"edtAutoStartChar", K::WholeNumber},
    {"edtAutoEndChar1", K::WholeNumber},
    {"edtAutoEndChar2", K::WholeNumber},
    {"edtEthHostname", K::Name, 0, 0, NameKind::HostName},
    {"edtEthSearchDomain", K::Name, 0, 0, NameKind::SearchDomain},
    // As many characters as the indicator takes (the decoder's length).
    {"EdtID", K::Name, 0, 10, NameKind::IndicatorId},
    {"EdtPFmt", K::Text, 0, 100},
    {"EdtAFmt", K::Text, 0, 80},
};

struct NameRule
{
    const char *Name; // as the messages call the field
    // These are inclusive bounds on the character count.
    int MinLength, MaxLength;
    bool DotAllowed;
    // Lower-case letters, digits and '-' are always allowed; these two flags add '.' and 'A' to
    // 'Z'.
    bool UpperAllowed = false;
};

NameRule RuleOf(NameKind Kind)
{
    // IndicatorId, and any kind not named in the switch, falls through to the indicator id rule.
    switch (Kind) {
    case NameKind::HostName:
        return {"hostname", 1, 64, false};
    case NameKind::SearchDomain:
        return {"search domain", 0, 255, true};
    case NameKind::IndicatorId:
        break;
    }
    // Indicators report ids such as "SCALE1" and take upper-case letters.
    return {"indicator id", 0, 10, true, true};
}

// The decimals a numeric field is tidied to.
int DecimalsOf(const EntryField &Field, int DisplayDecimals)
{
    // For example, EdtConversionFactor (tag 17) always tidies to 3 decimals, EdtFS1 follows the
    // display decimals, and whole-number fields get 0.
    switch (Field.Kind) {
    case K::DisplayDecimals:
    case K::AdditiveTare:
        return DisplayDecimals;
    case K::FixedDecimals:
        return RangeOfTag(Field.Tag).value_or(EntryRange{}).Decimals;
    default:
        return 0;
    }
}

QString Normalised(const QString &Text, int Decimals, char Separator)
{
    // The text goes through Latin-1 because NormaliseDecimal works on bytes.
    return QString::fromLatin1(NormaliseDecimal(Text.toLatin1(), Decimals, Separator));
}

} // namespace

const QString HeaderFullMessage = QStringLiteral("Maximum size = 6 lines x 30 characters");
const QString AutoPortTypeMessage = QStringLiteral("This port can only be Auto.Lo or Auto.Hi");

std::optional<EntryRange> RangeOfTag(int Tag)
{
    // Tags outside 1 to 22 have no range. A DP row comes back with 0 decimals and its fourth
    // member true: tag 2 gives {100, 999999, 0, true}, while tag 17 gives {1, 999999, 3, false}.
    if (Tag < 1 || Tag > int(Tags.size()))
        return std::nullopt;
    const TagRow &r = Tags[std::size_t(Tag - 1)];
    if (r.Decimals == DP)
        return EntryRange{r.Lower, r.Upper, 0, true};
    return EntryRange{r.Lower, r.Upper, r.Decimals, false};
}

bool InRange(const QByteArray &Text, int Tag)
{
    const auto range = RangeOfTag(Tag);
    // An unknown tag counts as out of range, not as unchecked.
    if (!range)
        return false;
    const int value = DigitsToInt(Text);
    // Both bounds are inclusive and are compared with the integer that DigitsToInt reads from the
    // text.
    return range->Lower <= value && value <= range->Upper;
}

QString OutOfRangeText(int Lower, int Upper, int Decimals, char Separator)
{
    // Lower and Upper arrive as raw integers; FormatScaled turns them into the displayed bounds
    // using Decimals and Separator.
    return QStringLiteral("Out of Range: (%1 to %2)")
        .arg(QString::fromLatin1(FormatScaled(Lower, Decimals, Separator)),
             QString::fromLatin1(FormatScaled(Upper, Decimals, Separator)));
}

std::span<const EntryField> EntryFields() { return Fields; }

const EntryField *FindEntryField(QStringView Control)
{
    // This is a linear search; the first entry whose control name matches is returned.
    for (const EntryField &f : Fields)
        if (Control == QLatin1StringView(f.Control))
            return &f;
    return nullptr;
}

bool IsNumericEntryChar(QChar Typed)
{
    // Control characters below 32 (such as backspace) pass, as do digits, space, '+', '-', and
    // both ',' and '.', since the separator may be either; letters are refused.
    const char16_t c = Typed.unicode();
    return c < 32 || (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == ',' || c == '-' ||
           c == '.';
}

QString EnterText(const EntryField &Field, const QString &Text, int DisplayDecimals, char Separator)
{
    // Free text and names are kept exactly as typed. Every other kind is normalised, so a
    // WholeNumber field is tidied to 0 decimals.
    if (Field.Kind == K::Name || Field.Kind == K::Text)
        return Text;
    return Normalised(Text, DecimalsOf(Field, DisplayDecimals), Separator);
}

QString CheckName(const QString &Text, NameKind Kind)
{
    const NameRule rule = RuleOf(Kind);
    const QString name = QString::fromLatin1(rule.Name);
    // Length is checked before characters, so a name that is too long reports only its length. An
    // empty hostname, for example, gives "Invalid length for hostname 0, should be between 1..64".
    if (Text.size() < rule.MinLength || Text.size() > rule.MaxLength)
        return QStringLiteral("Invalid length for %1 %2, should be between %3..%4")
            .arg(name)
            .arg(Text.size())
            .arg(rule.MinLength)
            .arg(rule.MaxLength);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        const bool allowed = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (rule.DotAllowed && c == '.') ||
                             (rule.UpperAllowed && c >= 'A' && c <= 'Z');
        // Reports the first bad character with a 1-based position. The hostname "Scale1" fails on
        // "S" at position 1, while the same text passes as an indicator id.
        if (!allowed)
            return QStringLiteral("Character \"%1\" at position %2 is not valid for %3")
                .arg(Text.at(i))
                .arg(i + 1)
                .arg(name);
    }
    // An empty string means the name is accepted.
    return QString();
}

LeaveResult LeaveField(const EntryField &Field, const QString &Text, const LeaveContext &Context)
{
    // The result starts with the text unchanged and no error; only the numeric kinds replace the
    // text.
    LeaveResult result{Text, QString()};
    switch (Field.Kind) {
    case K::DisplayDecimals:
    case K::FixedDecimals: {
        const int decimals = DecimalsOf(Field, Context.DisplayDecimals);
        result.Text = Normalised(Text, decimals, Context.Separator);
        const auto range = RangeOfTag(Field.Tag);
        // A field whose tag has no range is normalised but not range-checked. The message shows
        // the bounds with the same decimals that were used to tidy the text.
        if (range && !InRange(result.Text.toLatin1(), Field.Tag))
            result.Error = OutOfRangeText(range->Lower, range->Upper, decimals, Context.Separator);
        break;
    }
    case K::AdditiveTare: {
        result.Text = Normalised(Text, Context.DisplayDecimals, Context.Separator);
        // The tare bound is Capacity2 in dual mode and Capacity1 otherwise, read with DigitsToInt;
        // the tare must lie between 0 and that value.
        const int capacity =
            DigitsToInt((Context.DualMode ? Context.Capacity2 : Context.Capacity1).toLatin1());
        const int tare = DigitsToInt(result.Text.toLatin1());
        if (tare < 0 || tare > capacity)
            result.Error = OutOfRangeText(0, capacity, Context.DisplayDecimals, Context.Separator);
        break;
    }
    case K::Name:
        // Names are checked as typed, without normalising.
        result.Error = CheckName(Text, Field.Name);
        break;
    case K::WholeNumber:
    case K::Text:
        break;
    }
    // Beyond its own rule, no field holds what the indicator would refuse.
    if (result.Error.isEmpty())
        result.Error = CheckFieldBounds(QString::fromLatin1(Field.Control), result.Text, Context);
    // Only the first failing rule's message is returned. CheckFieldBounds runs only after the
    // field's own rule has passed, and it sees the tidied text.
    return result;
}

QString CheckFieldBounds(const QString &Control, const QString &Text, const LeaveContext &Context)
{
    const SettingField *f = FindSettingFieldByControl(Control);
    // A control with no setting field has no bounds to check.
    if (!f)
        return QString();
    const QByteArray text = Text.toLatin1();
    switch (f->Conversion) {
    case FieldConversion::Octets: {
        // One part of an address; an empty part is still being typed.
        if (!std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return QString();
        // Once any digit is present the part is judged, and it must lie between 0 and 255.
        const int v = DigitsToInt(text);
        return v < 0 || v > 255 ? OutOfRangeText(0, 255, 0, Context.Separator) : QString();
    }
    case FieldConversion::Text:
        // Length is counted in Latin-1 bytes and bounded by the field's own Min and Max.
        if (text.size() < f->Min || text.size() > f->Max)
            return QStringLiteral("Invalid length for %1 %2, should be between %3..%4")
                .arg(QLatin1String(f->Label))
                .arg(text.size())
                .arg(f->Min)
                .arg(f->Max);
        return QString();
    case FieldConversion::Whole:
    case FieldConversion::Number:
    case FieldConversion::Scaled:
    case FieldConversion::Fixed: {
        // The decimals only affect how the bounds are shown: Scaled uses the display decimals,
        // Fixed uses its own, and the rest use none.
        int decimals = 0;
        if (f->Conversion == FieldConversion::Scaled)
            decimals = Context.DisplayDecimals;
        else if (f->Conversion == FieldConversion::Fixed)
            decimals = f->Decimals;
        // As the editor reads the text back.
        const int v = f->Conversion == FieldConversion::Number ? Text.trimmed().toInt()
                                                                 : DigitsToInt(text);
        // Min and Max are wire values, and the text maps to the wire by adding Offset. With Offset
        // 1, Min 1 and Max 10, typed values 0 to 9 pass and the message shows 0 to 9. For Number
        // fields, text that toInt cannot parse reads as 0.
        const int wire = v + f->Offset;
        if (wire >= f->Min && wire <= f->Max)
            return QString();
        return OutOfRangeText(f->Min - f->Offset, f->Max - f->Offset, decimals, Context.Separator);
    }
    default:
        // Other conversions have no bound check here.
        return QString();
    }
}

bool HeaderKeyRefused(QChar Typed, int LineLength)
{
    // Only characters above space are refused, and only once the line already holds
    // HeaderMaxLineLength characters. Spaces, control keys and anything typed on a shorter line
    // pass.
    return Typed.unicode() > 32 && LineLength >= HeaderMaxLineLength;
}
