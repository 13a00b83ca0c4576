// Reply field parser: field splitting, number reading, quotes and limits.
#include "link/PrintableText.h"
#include "link/ReplyFields.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase
{
    // text is the reply line and field the 1-based index; numeric and value are what the parser
    // reads, and fieldText is the raw field it returns.
    const char *text;
    int field;
    bool numeric;
    int value;
    const char *fieldText;
};

// A failing case names itself rather than dumping its bytes.
[[maybe_unused]] void PrintTo(const FieldCase &Case, std::ostream *Out) { *Out << '"' << Case.text << "\" field " << Case.field; }

class ParseFields : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(ParseFields, ReadsValueAndText)
{
    const FieldCase &c = GetParam();
    ReplyFields p;
    p.Parse(c.text);
    // Numeric() and Values() are 0-based, while GetText takes the 1-based field.
    EXPECT_EQ(p.Numeric()[c.field - 1], c.numeric) << c.text;
    EXPECT_EQ(p.Values()[c.field - 1], c.value) << c.text;
    QByteArray t;
    ASSERT_TRUE(p.GetText(c.field, 0, 100, t));
    EXPECT_EQ(t, QByteArray(c.fieldText));
}

// Spaces, a decimal point and a leading plus are skipped, so "1.50" reads 150, and a trailing
// minus negates. A letter discards the digits read so far, so "A12" reads 12, but "12A" and a lone
// "-" are not numeric. A quoted field keeps its comma and loses its quotes. Overflowing digits
// followed by a letter and more digits give only the later ones.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseFields,
    ::testing::Values(FieldCase{"123,-45,ABC", 1, true, 123, "123"},
                      FieldCase{"123,-45,ABC", 2, true, -45, "-45"},
                      FieldCase{"123,-45,ABC", 3, false, 0, "ABC"},
                      FieldCase{"1 2", 1, true, 12, "1 2"},
                      FieldCase{"+7", 1, true, 7, "+7"},
                      FieldCase{"12-", 1, true, -12, "12-"},
                      FieldCase{"1.50", 1, true, 150, "1.50"},
                      FieldCase{"A12", 1, true, 12, "A12"},
                      FieldCase{"12A", 1, false, 0, "12A"},
                      FieldCase{"-", 1, false, 0, "-"},
                      FieldCase{"\"AB,C\",5", 1, false, 0, "AB,C"},
                      FieldCase{"\"AB,C\",5", 2, true, 5, "5"},
                      FieldCase{"xy\"AB\"", 1, false, 0, "AB"},
                      // The 32-bit limits read; a number beyond them is
                      // refused (not numeric), never wrapped into the range.
                      FieldCase{"2147483647", 1, true, 2147483647, "2147483647"},
                      FieldCase{"-2147483648", 1, true, INT32_MIN, "-2147483648"},
                      FieldCase{"0000000000000000000042", 1, true, 42, "0000000000000000000042"},
                      FieldCase{"2147483648", 1, false, 0, "2147483648"},
                      FieldCase{"-2147483649", 1, false, 0, "-2147483649"},
                      FieldCase{"4328390656", 1, false, 0, "4328390656"},
                      FieldCase{"99999999999999999999", 1, false, 0, "99999999999999999999"},
                      FieldCase{"4294967296", 1, false, 0, "4294967296"},
                      FieldCase{"X99999999999,7", 2, true, 7, "7"},
                      FieldCase{"99999999999X12", 1, true, 12, "99999999999X12"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(ReplyFields, UnclosedQuoteDropsLastFieldAndFails)
{
    ReplyFields p;
    // The unclosed quoted field is dropped and Parse returns false, but the fields before it stay
    // readable.
    EXPECT_FALSE(p.Parse("5,\"AB"));
    EXPECT_EQ(p.FieldCount(), 1);
    int v = 0;
    EXPECT_TRUE(p.GetInt(1, 0, 10, v));
    EXPECT_EQ(v, 5);
}

TEST(ReplyFields, SkipMnemonic)
{
    ReplyFields p;
    // With true, leading letters are skipped before the first field. A reply that is only the
    // mnemonic gives one empty field.
    EXPECT_TRUE(p.Parse("IDN42", true));
    EXPECT_EQ(p.FieldCount(), 1);
    EXPECT_EQ(p.Values()[0], 42);

    EXPECT_TRUE(p.Parse("IDN", true));
    EXPECT_EQ(p.FieldCount(), 1);
    QByteArray t = "untouched";
    EXPECT_TRUE(p.GetText(1, 0, 20, t));
    EXPECT_TRUE(t.isEmpty());
}

TEST(ReplyFields, EmptyTextIsOneEmptyField)
{
    ReplyFields p;
    // Empty text still yields one field, empty as text and not numeric, so GetInt fails and leaves
    // its output unchanged.
    EXPECT_TRUE(p.Parse(""));
    EXPECT_EQ(p.FieldCount(), 1);
    QByteArray t = "x";
    EXPECT_TRUE(p.GetText(1, 0, 20, t));
    EXPECT_TRUE(t.isEmpty());
    int v = 7;
    EXPECT_FALSE(p.GetInt(1, -100, 100, v));
    EXPECT_EQ(v, 7);
}

TEST(ReplyFields, FieldLimits)
{
    ReplyFields p;
    QByteArray line;
    // 25 comma-separated numbers: only the first 20 fields are kept, and indexes 0 and 21 are
    // refused.
    for (int i = 1; i <= 25; ++i)
        line += QByteArray::number(i) + (i < 25 ? "," : "");
    p.Parse(line);
    EXPECT_EQ(p.FieldCount(), 20);
    int v = 0;
    EXPECT_TRUE(p.GetInt(20, 0, 100, v));
    EXPECT_EQ(v, 20);
    EXPECT_FALSE(p.GetInt(21, 0, 100, v));
    EXPECT_FALSE(p.GetInt(0, 0, 100, v));

    p.Parse("1,2");
    QByteArray t = "kept";
    // A refused GetText leaves its output untouched. The second argument is a minimum length, so
    // the one-character field "1" fails at 2.
    EXPECT_FALSE(p.GetText(3, 0, 10, t));
    EXPECT_EQ(t, QByteArray("kept"));
    EXPECT_FALSE(p.GetText(1, 2, 10, t)) << "shorter than the minimum length";
}

TEST(ReplyFields, RangeChecks)
{
    ReplyFields p;
    p.Parse("999999");
    int v = 0;
    // GetInt succeeds only when the value lies within the inclusive bounds.
    EXPECT_TRUE(p.GetInt(1, -99999, 999999, v));
    EXPECT_FALSE(p.GetInt(1, 0, 9999, v));
}

// The one cleaning of every text a peer supplies before it is shown.
TEST(PrintableText, DropsControlCharactersAndSpacesLineEnds)
{
    const struct
    {
        QByteArray In, Out;
    } cases[] = {
        {"plain text, 1.5.3", "plain text, 1.5.3"},
        {"\x1b]0;owned\x07title", "]0;ownedtitle"},   // ESC, BEL
        {"\x1b[2J\x1b[1;1H", "[2J[1;1H"},             // clear, cursor home
        {"a\tb\nc\x0b" "d\x0c" "e\rf", "a b c d e f"}, // tab, line ends: a space
        {QByteArray("\x00\x01\x1f\x7f", 4), ""},                 // other C0, DEL
        {"\x80\x9b" "2J\x9f", "2J"},                  // C1 (0x9B is CSI)
        {"\xa0\xe9\xff", "\xa0\xe9\xff"},              // Latin-1 letters stay
    };
    // Each case also runs through the QString overload, with bytes read as Latin-1, which must
    // clean the same way.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.In.toHex(' ').toStdString());
        EXPECT_EQ(PrintableText(c.In), c.Out);
        EXPECT_EQ(PrintableText(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out));
    }
    // Beyond Latin-1 nothing is taken away.
    EXPECT_EQ(PrintableText(QStringLiteral("\u00C4\u20AC\U0001F600")), QStringLiteral("\u00C4\u20AC\U0001F600"));
}

TEST(ReplyFields, ParseReplacesEverything)
{
    ReplyFields p;
    p.Parse("1,2,3,4");
    p.Parse("x");
    EXPECT_EQ(p.FieldCount(), 1);
    // Numeric() and Values() are read past FieldCount here, so a new parse must reset every slot,
    // not only those it fills.
    EXPECT_FALSE(p.Numeric()[1]);
    EXPECT_EQ(p.Values()[1], 0);
}

} // namespace
