// The INI document under the configuration store and the calibration file.
#include "config/IniDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a document from bytes in one call so each test can use it as a value; any result of Parse
// is not checked here.
IniDocument Doc(const QByteArray &text)
{
    IniDocument d;
    d.Parse(text);
    return d;
}

// Parsing and then calling ToBytes must give back the very bytes taken in, so a document that is
// only read is never reformatted on save.
TEST(IniDocument, UnchangedDocumentGivesBackItsBytes)
{
    // The cases cover an empty text, a byte-order mark, and lines that hold no key: a key before
    // any section, comments, blanks, a line without '=', an empty key and an unclosed header. They
    // also cover spaces around key and value, quotes, bytes that are not valid UTF-8, and CRLF, LF
    // and lone CR line ends.
    const QByteArray texts[] = {
        "",
        "[A]\r\nk=v\r\n",
        "[A]\nk=v",                                    // LF, no final line end
        "\xEF\xBB\xBF[A]\r\nk=v\r\n",                   // byte-order mark
        "orphan=1\n; comment\n\n[A]\n  k = v  \n# other\n[B]\nnot a key\n=x\n[broken\n",
        "[A]\r\nk=\"  quoted  \"\r\nx=\xE9\xFF\r\n",
        "[A]\r\nk=v\nx=1\r[B]\r\n",                      // mixed line ends
    };
    // The text goes into the failure message so a failing case can be told apart.
    for (const QByteArray &t : texts)
        EXPECT_EQ(Doc(t).ToBytes(), t) << t.constData();
}

// Section and key names match whatever their letter case; a missing key falls back to the given
// default, and Value gives no value at all for a missing section.
TEST(IniDocument, LookupIgnoresLetterCase)
{
    const IniDocument d = Doc("[Connection]\r\nTcpHostname=10.0.0.5\r\n[general]\r\nDECIMALPOINTCHAR=,\r\n");
    EXPECT_EQ(d.ReadString("connection", "TCPHOSTNAME"), "10.0.0.5");
    EXPECT_EQ(d.ReadString("General", "DecimalPointChar"), ",");
    EXPECT_TRUE(d.HasSection("GENERAL"));
    EXPECT_TRUE(d.HasKey("CONNECTION", "tcphostname"));
    EXPECT_FALSE(d.HasKey("Connection", "TcpPort"));
    EXPECT_EQ(d.ReadString("Connection", "TcpPort", "dflt"), "dflt");
    EXPECT_FALSE(d.Value("Other", "TcpHostname").has_value());
}

TEST(IniDocument, Values)
{
    // Spaces around a value are trimmed unless the value is wholly in double quotes; a lone
    // opening quote stays part of the value, and only the first '=' splits key from value.
    const IniDocument d = Doc("[S]\n"
                              "plain =  a b  \n"
                              "quoted=\"  a b  \"\n"
                              "half=\"a\n"
                              "eq=x=y\n"
                              "empty=\n"
                              "dup=first\n"
                              "dup=second\n"
                              "[s]\n"
                              "later=part two\n"
                              "dup=third\n");
    EXPECT_EQ(d.ReadString("S", "plain"), "a b");
    EXPECT_EQ(d.ReadString("S", "quoted"), "  a b  ");
    EXPECT_EQ(d.ReadString("S", "half"), "\"a");
    EXPECT_EQ(d.ReadString("S", "eq"), "x=y");
    // An empty value is present, not missing: Value returns an empty array rather than no value.
    EXPECT_EQ(d.Value("S", "empty"), QByteArray(""));
    // The first of repeated keys wins, even over the "third" written under the repeated header.
    EXPECT_EQ(d.ReadString("S", "dup"), "first");
    EXPECT_EQ(d.ReadString("S", "later"), "part two"); // a repeated section is the same section
    // A repeated header adds no second section; the name keeps the spelling it had first.
    EXPECT_EQ(d.Sections(), QByteArrayList{"S"});
    // Keys lists each name once, in the order first met, across both headers of the section.
    EXPECT_EQ(d.Keys("s"), (QByteArrayList{"plain", "quoted", "half", "eq", "empty", "dup", "later"}));
}

// ReadInteger takes decimal with an optional sign, hexadecimal after "$" or "0x", and spaces
// around the number; text, an empty value, trailing letters or a decimal past the 32-bit range
// give the default, 1234 here.
TEST(IniDocument, Integers)
{
    const IniDocument d = Doc("[N]\na=42\nb=-7\nc=+3\nd=$1F\ne=0x10\nf=abc\ng=\nh=99999999999\n"
                              "i=12abc\nj= 8 \nk=2147483647\nl=-2147483648\nm=$FFFFFFFF\n");
    // "$FFFFFFFF" is taken as 32 bits and comes back as -1, while the decimal 99999999999 under
    // "h" falls back to the default.
    const struct { const char *key; int value; } cases[] = {
        {"a", 42}, {"b", -7}, {"c", 3}, {"d", 31}, {"e", 16}, {"f", 1234}, {"g", 1234},
        {"h", 1234}, {"i", 1234}, {"j", 8}, {"k", 2147483647}, {"l", -2147483647 - 1},
        {"m", -1}, {"missing", 1234},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d.ReadInteger("N", c.key, 1234), c.value) << c.key;
    // Any nonzero number reads as true and 0 as false; a value that is no number gives the
    // default, as "bad" shows with both defaults.
    const IniDocument b = Doc("[B]\none=1\nzero=0\ntwo=2\nbad=yes\n");
    EXPECT_TRUE(b.ReadBool("B", "one", false));
    EXPECT_FALSE(b.ReadBool("B", "zero", true));
    EXPECT_TRUE(b.ReadBool("B", "two", false));
    EXPECT_TRUE(b.ReadBool("B", "bad", true));
    EXPECT_FALSE(b.ReadBool("B", "bad", false));
}

// Writing changes only the line of the key written; comments, unknown keys and sections, and the
// blank line before a comment all stay where they were.
TEST(IniDocument, WritingKeepsEverythingElse)
{
    IniDocument d = Doc("; top comment\r\n"
                        "[Connection]\r\n"
                        "serialport=COM3\r\n"
                        "Custom=keep me\r\n"
                        "\r\n"
                        "; about the next section\r\n"
                        "[Unknown]\r\n"
                        "x=1\r\n");
    d.WriteString("CONNECTION", "SerialPort", "/dev/ttyUSB0"); // existing key, spelling kept
    d.WriteInteger("Connection", "TcpPort", 2223);            // new key at the end of its section
    d.WriteBool("Options", "FirstRun", false);                 // new section at the end
    // TcpPort lands after the section's last key line, before the blank line and comment that lead
    // into [Unknown]; the new section gets a blank line before its header, and false is written as
    // 0.
    EXPECT_EQ(d.ToBytes(), QByteArray("; top comment\r\n"
                                      "[Connection]\r\n"
                                      "serialport=/dev/ttyUSB0\r\n"
                                      "Custom=keep me\r\n"
                                      "TcpPort=2223\r\n"
                                      "\r\n"
                                      "; about the next section\r\n"
                                      "[Unknown]\r\n"
                                      "x=1\r\n"
                                      "\r\n"
                                      "[Options]\r\n"
                                      "FirstRun=0\r\n"));
    EXPECT_EQ(d.ReadInteger("connection", "tcpport", 0), 2223);
}

// Each value is checked straight after writing and again after a trip through ToBytes and Parse.
// So spaces at either end, quotes, '=', ';', a tab and non-UTF-8 bytes must be written in a form
// that reads back the same.
TEST(IniDocument, WrittenValuesReadBackUnchanged)
{
    const QByteArray values[] = {"", " lead", "trail ", "\"quoted\"", "\"", "a=b;c", "\xE9\xFF", "x\ty"};
    IniDocument d;
    for (const QByteArray &v : values) {
        d.WriteString("S", "k", v);
        EXPECT_EQ(d.ReadString("S", "k", "default"), v);
        EXPECT_EQ(Doc(d.ToBytes()).ReadString("S", "k", "default"), v) << v.constData();
    }
    // Line breaks cannot live in a line.
    d.WriteString("S", "k", "a\r\nb");
    // Each of the two line-break bytes becomes one space, giving two spaces between a and b, and
    // no extra key line appears.
    EXPECT_EQ(Doc(d.ToBytes()).ReadString("S", "k"), "a  b");
    EXPECT_EQ(Doc(d.ToBytes()).Keys("S"), QByteArrayList{"k"});
}

// A document built from nothing uses CRLF and puts a blank line between sections.
TEST(IniDocument, NewDocument)
{
    IniDocument d;
    d.WriteString("Header", "ViewerProduct", "Tarvento Z810 Viewer");
    d.WriteString("CalData", "BCA0", "abc");
    d.WriteInteger("CalData", "Checksum", 789);
    EXPECT_EQ(d.ToBytes(), QByteArray("[Header]\r\nViewerProduct=Tarvento Z810 Viewer\r\n\r\n"
                                      "[CalData]\r\nBCA0=abc\r\nChecksum=789\r\n"));
    EXPECT_EQ(d.ReadInteger("CalData", "CheckSum", 0), 789);
}

TEST(IniDocument, MixedLineEndsAreKeptWhenWriting)
{
    // The text mixes CRLF, LF and a lone CR, and its last line has no line end.
    IniDocument d = Doc("[A]\r\nk=1\nj=2\r\n[B]\rx=1");
    d.WriteString("A", "k", "9");   // its line keeps its LF
    d.WriteString("A", "n", "new"); // a new line takes the first line end
    d.WriteString("B", "y", "2");   // the file still ends without a line end
    d.WriteString("C", "z", "3");
    // "x=1" gains a CRLF so that "y=2" starts its own line, and [C] gets the blank line and CRLF
    // of a new section.
    EXPECT_EQ(d.ToBytes(), "[A]\r\nk=9\nj=2\r\nn=new\r\n[B]\rx=1\r\ny=2\r\n\r\n[C]\r\nz=3\r\n");
}

// DeleteKey removes every line of the key under every header of the section, case ignored,
// including k=5 under [a], and returns false once none is left. EraseSection drops every header of
// the section with its lines.
TEST(IniDocument, DeleteKeyAndEraseSection)
{
    IniDocument d = Doc("[A]\nk=1\nK=2\nj=3\n[B]\nk=4\n[a]\nk=5\n");
    EXPECT_TRUE(d.DeleteKey("a", "K"));
    EXPECT_EQ(d.ToBytes(), "[A]\nj=3\n[B]\nk=4\n[a]\n");
    EXPECT_FALSE(d.DeleteKey("A", "k"));
    EXPECT_TRUE(d.EraseSection("A"));
    EXPECT_EQ(d.ToBytes(), "[B]\nk=4\n");
    EXPECT_FALSE(d.EraseSection("A"));
}

// SaveFile must leave exactly one file in the folder, and LoadFile must replace the whole content
// rather than merge with what the document held.
TEST(IniDocument, Files)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    IniDocument d;
    d.WriteString("S", "k", "v");
    QString error;
    ASSERT_TRUE(d.SaveFile(path, &error)) << error.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"x.ini"});

    IniDocument loaded = Doc("[Old]\nx=1\n");
    ASSERT_TRUE(loaded.LoadFile(path));
    EXPECT_EQ(loaded.ToBytes(), d.ToBytes());

    // A failed load leaves the document as it was.
    EXPECT_FALSE(loaded.LoadFile(dir.filePath("missing.ini"), &error));
    // The error text names the path that failed, both for a missing file on load and for a missing
    // folder on save.
    EXPECT_TRUE(error.contains("missing.ini"));
    EXPECT_EQ(loaded.ReadString("S", "k"), "v");

    EXPECT_FALSE(d.SaveFile(dir.filePath("no/folder/x.ini"), &error));
    EXPECT_TRUE(error.contains("no/folder/x.ini"));
}

} // namespace
