// The editor's entry rules without widgets: leaving a field (tidying and the
// range messages under several decimals and both separators), the additive
// tare against the active capacity, the name checks, Enter in whole-number
// fields, the key filter, the header memo and the TCP.IN.2 type.
#include "common/CaseName.h"
#include "settings/EntryRules.h"

#include <gtest/gtest.h>

namespace {

// One row of the leave table: the control looked up with FindEntryField, the typed text, the
// display decimals and separator put into the LeaveContext, and the text and error expected after
// leaving.
struct LeaveCase
{
    const char *Control;
    const char *Typed;
    int Decimals;
    char Separator;
    const char *Left;  // the text after leaving
    const char *Error; // "" when none
};

// Lets gtest print a failing row as control, quoted text, decimals and separator rather than as
// raw bytes.
void PrintTo(const LeaveCase &c, std::ostream *os)
{
    *os << c.Control << " \"" << c.Typed << "\" dp " << c.Decimals << " '" << c.Separator << "'";
}

class LeaveNumber : public ::testing::TestWithParam<LeaveCase>
{
};

TEST_P(LeaveNumber, TidiesAndChecksTheRange)
{
    const LeaveCase &c = GetParam();
    const EntryField *field = FindEntryField(QString::fromLatin1(c.Control));
    // ASSERT ends this row when the control has no entry rule, because the lines below dereference
    // the pointer.
    ASSERT_NE(field, nullptr);
    LeaveContext context;
    context.DisplayDecimals = c.Decimals;
    context.Separator = c.Separator;
    const LeaveResult r = LeaveField(*field, QString::fromLatin1(c.Typed), context);
    EXPECT_EQ(r.Text, QString::fromLatin1(c.Left));
    EXPECT_EQ(r.Error, QString::fromLatin1(c.Error));
}

// Worked example from the first rows: the full-scale lower limit of 100 raw reads as 1.00 at two
// decimals, 100 at none and 0,100 at three with a comma. The upper limit of 999999 raw reads as
// 9999.99 or 999,999 in the same way. A typed '.' is still read as the decimal mark when the
// separator is ',': "12.3456" at three decimals is cut to "12,345".
INSTANTIATE_TEST_SUITE_P(
    Table, LeaveNumber,
    ::testing::Values(
        // The lower limit of the full scale is 100 raw, whatever the decimals.
        LeaveCase{"EdtFS1", "1", 2, '.', "1.00", ""},
        LeaveCase{"EdtFS1", "0.99", 2, '.', "0.99", "Out of Range: (1.00 to 9999.99)"},
        LeaveCase{"EdtFS1", "99", 0, '.', "99", "Out of Range: (100 to 999999)"},
        LeaveCase{"EdtFS1", "999999", 0, '.', "999999", ""},
        LeaveCase{"EdtFs2", "1000000", 0, '.', "1000000", "Out of Range: (100 to 999999)"},
        LeaveCase{"EdtFS1", "0,05", 3, ',', "0,050", "Out of Range: (0,100 to 999,999)"},
        LeaveCase{"EdtFS1", "12.3456", 3, ',', "12,345", ""},
        // Cut, never rounded; an empty field is 0.
        LeaveCase{"EdtZband", "1.999", 2, '.', "1.99", ""},
        LeaveCase{"EdtZband", "", 2, '.', "0.00", ""},
        LeaveCase{"EdtZband", "9999999", 5, '.', "9999999.00000",
                  "Out of Range: (0.00000 to 9.99999)"},
        LeaveCase{"EdtCalWeight", "0.09", 2, '.', "0.09", "Out of Range: (0.10 to 9999.99)"},
        LeaveCase{"EdtInflight", "-1", 1, '.', "-1.0", "Out of Range: (0.0 to 99999.9)"},
        LeaveCase{"EdtHysteresis", "4", 4, ',', "4,0000", ""},
        // The target goes down to -99999 raw; a '-' anywhere makes it negative.
        LeaveCase{"EdtTarget", "-999.99", 2, '.', "-999.99", ""},
        LeaveCase{"EdtTarget", "-1000", 2, '.', "-1000.00", "Out of Range: (-999.99 to 9999.99)"},
        LeaveCase{"EdtTarget", "5-", 1, '.', "5-.0", ""},
        // Fixed decimals whatever the display shows.
        LeaveCase{"EdtConversionFactor", "2", 4, '.', "2.000", ""},
        LeaveCase{"EdtConversionFactor", "0", 0, '.', "0.000", "Out of Range: (0.001 to 999.999)"},
        LeaveCase{"EdtConversionFactor", "1,5", 2, ',', "1,500", ""},
        LeaveCase{"EdtSetpJogOn", "2.5", 3, '.', "2", "Out of Range: (100 to 60000)"},
        LeaveCase{"EdtSetpJogOff", "60001", 0, '.', "60001", "Out of Range: (100 to 60000)"},
        LeaveCase{"EdtSetpOptJogSet", "0", 0, '.', "0", "Out of Range: (1 to 20)"},
        LeaveCase{"EdtSetpOptMaxJogSets", "20", 2, '.', "20", ""},
        LeaveCase{"EdtSetpOptDelayCheck", "", 0, '.', "0", ""},
        // Whole-number fields are not tidied on leaving; they are checked
        // against what the indicator takes.
        LeaveCase{"EDtRows", "3.7", 0, '.', "3.7", ""},
        LeaveCase{"EDtRows", "11", 0, '.', "11", "Out of Range: (0 to 10)"},
        LeaveCase{"edtAutoStartChar", "255", 0, '.', "255", ""},
        LeaveCase{"edtAutoStartChar", "999", 0, '.', "999", "Out of Range: (0 to 255)"}),
    [](const auto &Info) {
        // The name is the control, typed text, decimals and a comma marker, passed through
        // CaseName::Clean. The row index is appended as well, so every row's name stays unique, as
        // gtest requires, even where two rows clean to the same text.
        const LeaveCase &c = Info.param;
        return CaseName::Clean(std::string(c.Control) + "_" + c.Typed + "_" + std::to_string(c.Decimals) +
                                   (c.Separator == ',' ? "_comma" : ""),
                               Info.index) + "_" + std::to_string(Info.index);
    });

// Every edit bound to a settings field is checked on leaving against the
// field's range or length in the settings field table (what the decoder
// takes), one case per kind of field.
TEST(EntryRules, EveryBoundEditIsCheckedAgainstTheFieldTable)
{
    // Each row gives a control, the text in it and the error CheckFieldBounds must return. An
    // empty error means the text is accepted; this includes controls that have no table entry.
    const struct
    {
        const char *Control;
        const char *Text;
        const char *Error;
    } cases[] = {
        // port numbers and time-outs (whole numbers)
        {"edtUdpDest1", "65535", ""},
        {"edtUdpDest1", "70000", "Out of Range: (0 to 65535)"},
        {"edtUdpListen2", "-1", "Out of Range: (0 to 65535)"},
        {"edtSerialNetTimeout", "86401", "Out of Range: (0 to 86400)"},
        {"edtSerialAutoTimeout", "86400", ""},
        {"EdtMbPort", "501", "Out of Range: (502 to 65535)"},
        {"EdtMbPort", "502", ""},
        // analog calibration
        {"EdtAnlSpan", "70000", "Out of Range: (0 to 65535)"},
        {"EdtAnlZero", "0", ""},
        // address parts: 0 to 255 each; an empty part is still being typed
        {"edtDest1IP4", "300", "Out of Range: (0 to 255)"},
        {"edtDest2IP1", "255", ""},
        {"edtEthAddr2", "256", "Out of Range: (0 to 255)"},
        {"edtEthDns3Octet1", "", ""},
        // texts: the decoder's length
        {"EdtAFmt", "123456789012345678901", "Invalid length for AUT.FMT 21, should be between 0..20"},
        {"EdtAFmt", "12345678901234567890", ""},
        {"EdtPFmt", "", ""},
        // fields with no table entry are left alone
        {"EdtLCalWeight", "99999999", ""},
        {"nothing", "x", ""},
    };
    // An empty context ({}) is passed here. Control and text are streamed so that a failing row
    // can be told apart from the others.
    for (const auto &c : cases)
        EXPECT_EQ(CheckFieldBounds(QString::fromLatin1(c.Control), QString::fromLatin1(c.Text), {}),
                  QString::fromLatin1(c.Error))
            << c.Control << " " << c.Text;
    // Through the field's own rule first, then the table.
    const LeaveResult r = LeaveField(*FindEntryField(u"EdtAFmt"), QString(21, QLatin1Char('a')), {});
    EXPECT_EQ(r.Error, "Invalid length for AUT.FMT 21, should be between 0..20");
}

TEST(EntryRules, InRangeReadsTheDigitsOfTheText)
{
    // Rows of text, range tag and whether InRange accepts the text. For tag 1, "15" and "60" pass
    // while "14" fails, and "6,1" fails because only its digits, 61, are read. Empty text and
    // "abc" pass for tag 4, but empty text fails for tag 2. Tags 0 and 23 have no range, so they
    // fail.
    const struct
    {
        const char *Text;
        int Tag;
        bool In;
    } cases[] = {
        {"15", 1, true},   {"14", 1, false},     {"60", 1, true},      {"6,1", 1, false},
        {"", 4, true},     {"abc", 4, true},     {"", 2, false},       {"-99999", 16, true},
        {"-100000", 16, false}, {"1 000", 2, true}, {"+10", 13, true}, {"0.001", 17, true},
        {"5", 0, false},   {"5", 23, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InRange(c.Text, c.Tag), c.In) << c.Text << " tag " << c.Tag;
}

TEST(EntryRules, EveryTagHasItsRangeAndDecimals)
{
    // Both ends of the tag numbering, 1 and 22, have ranges; the neighbours 0 and 23 do not.
    ASSERT_TRUE(RangeOfTag(1) && RangeOfTag(22));
    EXPECT_FALSE(RangeOfTag(0) || RangeOfTag(23));
    // Tag 16 follows the display decimals, so at two decimals its raw limits -99999 and 999999
    // read as the "-999.99 to 9999.99" in EdtTarget's leave row.
    const auto target = *RangeOfTag(16);
    EXPECT_EQ(target.Lower, -99999);
    EXPECT_EQ(target.Upper, 999999);
    EXPECT_TRUE(target.DisplayDecimals);
    // The fixed three decimals of tag 17 match the EdtConversionFactor rows, where "2" is left as
    // "2.000" even at four display decimals.
    const auto factor = *RangeOfTag(17);
    EXPECT_EQ(factor.Decimals, 3);
    EXPECT_FALSE(factor.DisplayDecimals);
    // Every range-checked field's tag has a range.
    for (const EntryField &f : EntryFields()) {
        // Only the two range-checked kinds must have a tag with a range; fields of other kinds are
        // not required to have one.
        if (f.Kind == EntryKind::DisplayDecimals || f.Kind == EntryKind::FixedDecimals) {
            EXPECT_TRUE(RangeOfTag(f.Tag)) << f.Control;
        }
    }
}

TEST(EntryRules, AdditiveTareIsCheckedAgainstTheActiveCapacity)
{
    const EntryField *tare = FindEntryField(u"edtAddTare");
    ASSERT_NE(tare, nullptr);
    LeaveContext c;
    c.DisplayDecimals = 2;
    // Capacities are given as display text. Per the rows below, a single range limits the tare to
    // capacity 1 and dual mode limits it to capacity 2: 200 passes against 500.00 but fails
    // against 100.00.
    c.Capacity1 = QStringLiteral("500.00");
    c.Capacity2 = QStringLiteral("100.00");
    const struct
    {
        bool Dual;
        const char *Tare;
        const char *Left;
        const char *Error;
    } cases[] = {
        {false, "200", "200.00", ""},
        {false, "500", "500.00", ""},
        {false, "500.01", "500.01", "Out of Range: (0.00 to 500.00)"},
        // Below range 1's capacity, above range 2's: out in a dual mode.
        {true, "200", "200.00", "Out of Range: (0.00 to 100.00)"},
        {true, "100", "100.00", ""},
        {false, "-1", "-1.00", "Out of Range: (0.00 to 500.00)"},
        {false, "", "0.00", ""},
    };
    for (const auto &k : cases) {
        // The context c is shared across rows, so DualMode is set again for each row before the
        // field is left.
        c.DualMode = k.Dual;
        const LeaveResult r = LeaveField(*tare, QString::fromLatin1(k.Tare), c);
        EXPECT_EQ(r.Text, QString::fromLatin1(k.Left)) << k.Tare;
        EXPECT_EQ(r.Error, QString::fromLatin1(k.Error)) << k.Tare << (k.Dual ? " dual" : "");
    }
    // The capacity is written with the display decimals and separator.
    c.DualMode = false;
    c.Separator = ',';
    c.DisplayDecimals = 1;
    // Worked example: the digits of "500.00", 50000, are shown at one decimal with a comma as
    // 5000,0. The limit is therefore rewritten with the context's decimals and separator rather
    // than copied as typed.
    EXPECT_EQ(LeaveField(*tare, QStringLiteral("9000"), c).Error, "Out of Range: (0,0 to 5000,0)");
}

TEST(EntryRules, NamesAreCheckedForLengthThenCharacters)
{
    // Error positions count from 1: the "S" of "Scale-01" is position 1 and the "." of "scale.01"
    // is 6. Host names take 1 to 64 characters and refuse upper case and '.'. Search domains take
    // 0 to 255 characters, allow '.' and refuse '_'. Indicator ids take 0 to 10 characters, allow
    // both cases, '.' and '-', and refuse space and '_'.
    const struct
    {
        NameKind Kind;
        QString Text;
        const char *Error;
    } cases[] = {
        {NameKind::HostName, "Scale-01", "Character \"S\" at position 1 is not valid for hostname"},
        {NameKind::HostName, "", "Invalid length for hostname 0, should be between 1..64"},
        {NameKind::HostName, "scale-01", ""},
        {NameKind::HostName, "scale.01", "Character \".\" at position 6 is not valid for hostname"},
        {NameKind::HostName, QString(64, QLatin1Char('a')), ""},
        {NameKind::HostName, QString(65, QLatin1Char('a')),
         "Invalid length for hostname 65, should be between 1..64"},
        {NameKind::SearchDomain, "", ""},
        {NameKind::SearchDomain, "plant.example", ""},
        {NameKind::SearchDomain, "plant_1", "Character \"_\" at position 6 is not valid for search domain"},
        {NameKind::SearchDomain, QString(256, QLatin1Char('a')),
         "Invalid length for search domain 256, should be between 0..255"},
        {NameKind::IndicatorId, "", ""},
        {NameKind::IndicatorId, "line-3.b", ""},
        {NameKind::IndicatorId, "line 3", "Character \" \" at position 5 is not valid for indicator id"},
        // Indicators report and take upper-case ids, of at most 10 characters.
        {NameKind::IndicatorId, "SCALE1", ""},
        {NameKind::IndicatorId, "B", ""},
        {NameKind::IndicatorId, "BAY3.a-Z", ""},
        {NameKind::IndicatorId, QString(10, QLatin1Char('1')), ""},
        {NameKind::IndicatorId, QString(11, QLatin1Char('1')),
         "Invalid length for indicator id 11, should be between 0..10"},
        {NameKind::IndicatorId, "BAY_3", "Character \"_\" at position 4 is not valid for indicator id"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckName(c.Text, c.Kind), QString::fromLatin1(c.Error)) << c.Text.toStdString();
    // Leaving a name field checks it and leaves its text alone.
    const LeaveResult r = LeaveField(*FindEntryField(u"edtEthHostname"), "Scale-01", {});
    EXPECT_EQ(r.Text, "Scale-01");
    EXPECT_FALSE(r.Error.isEmpty());
}

TEST(EntryRules, EnterTidiesToTheFieldsDecimals)
{
    // EnterText takes the decimals and separator directly. Whole-number fields are cut to their
    // integer part ("3.7" to "3", ",5" to "0"), and empty text becomes "0". A ',' still reads as
    // the decimal mark under a '.' separator ("12,345" to "12.34"). Fixed-decimal fields ignore
    // the display decimals, and EdtID comes back unchanged.
    const struct
    {
        const char *Control;
        const char *Text;
        int Decimals;
        char Separator;
        const char *After;
    } cases[] = {
        {"EDtRows", "3.7", 3, '.', "3"},
        {"EdtCols", ",5", 2, '.', "0"},
        {"edtAutoEndChar2", "", 0, '.', "0"},
        {"EdtFS1", "12,345", 2, '.', "12.34"},
        {"EdtFs2", ".5", 2, ',', "0,50"},
        {"edtAddTare", "7", 1, '.', "7.0"},
        {"EdtConversionFactor", "1.23456", 0, '.', "1.234"},
        {"EdtID", "Abc", 2, '.', "Abc"},
    };
    for (const auto &c : cases) {
        const EntryField *f = FindEntryField(QString::fromLatin1(c.Control));
        ASSERT_NE(f, nullptr) << c.Control;
        EXPECT_EQ(EnterText(*f, QString::fromLatin1(c.Text), c.Decimals, c.Separator),
                  QString::fromLatin1(c.After))
            << c.Control << " " << c.Text;
    }
}

TEST(EntryRules, NumericFieldsTakeDigitsSignsSeparatorsAndControlKeys)
{
    // Accepted characters: digits, space, both signs, both separators, and the control characters
    // backspace, tab, carriage return and 0x01.
    for (const QChar c : QStringLiteral("0123456789 +,-.\b\t\r\x01"))
        EXPECT_TRUE(IsNumericEntryChar(c)) << int(c.unicode());
    // Refused characters: letters, other punctuation, and the two non-ASCII number characters at
    // the end.
    for (const QChar c : QStringLiteral("aZe;/*_\u00b2\u0660"))
        EXPECT_FALSE(IsNumericEntryChar(c)) << int(c.unicode());
}

TEST(EntryRules, FieldsWithoutRulesAreNotFound)
{
    // Several of these appear in the CheckFieldBounds rows, but none has an entry rule of its own.
    // An empty name finds nothing either.
    for (const char16_t *name : {u"edtEthAddr1", u"EdtMbPort", u"edtSerialNetTimeout", u"EdtAnlZero",
                                 u"EdtLCalWeight", u""})
        EXPECT_EQ(FindEntryField(name), nullptr);
    // Text fields carry their own maximum length; EdtAFmt's 80 is above the table's limit of 20
    // checked earlier.
    EXPECT_EQ(FindEntryField(u"EdtID")->MaxLength, 10);
    EXPECT_EQ(FindEntryField(u"EdtPFmt")->MaxLength, 100);
    EXPECT_EQ(FindEntryField(u"EdtAFmt")->MaxLength, 80);
}

TEST(EntryRules, HeaderLineRefusesPrintableCharactersOnceFull)
{
    // With the count at 30 or 31, 'a' and '!' are refused, while at 29 'a' is taken. Space,
    // carriage return and backspace are not refused at 30.
    EXPECT_TRUE(HeaderKeyRefused(QLatin1Char('a'), 30));
    EXPECT_TRUE(HeaderKeyRefused(QLatin1Char('!'), 31));
    EXPECT_FALSE(HeaderKeyRefused(QLatin1Char('a'), 29));
    EXPECT_FALSE(HeaderKeyRefused(QLatin1Char(' '), 30));
    EXPECT_FALSE(HeaderKeyRefused(QLatin1Char('\r'), 30));
    EXPECT_FALSE(HeaderKeyRefused(QLatin1Char('\b'), 30));
}

TEST(EntryRules, PortTcpIn2IsOnlyAutoLowOrAutoHigh)
{
    // Items: "Port Off", "Auto.lo", "Auto.hi", "Print", "Single", "Net", ...
    const int expected[] = {1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
    // i starts at -1 so that expected[i + 1] also covers the index below the list. Every index
    // maps to 1 (Auto.lo) except item 2 (Auto.hi), which stays 2.
    for (int i = -1; i <= 8; ++i)
        EXPECT_EQ(AllowedAutoPortType(i), expected[i + 1]) << i;
}

} // namespace
