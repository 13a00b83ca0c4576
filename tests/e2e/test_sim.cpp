// The simulator as a separate process, on TCP and on a pty, driven by a raw
// client: the full query list, set ranges, passcode and save, weight and
// streaming, front panel and keys, calibration, addressing and framing,
// discovery.
#include "common/SimProcess.h"
#include "face_layout.h"
#include "SimClient.h"

#include <QFile>
#include <QSet>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The full query list with each query's reply head, as the settings read asks it.
struct Query
{
    // The query as it is sent, and the set-form prefix that turns the reply back into a
    // settings-file line.
    QByteArray query;
    QByteArray head;
};

// Builds the queries in the order the settings read asks them. Where a reply leaves out the index,
// the head carries it: "PST?3" answering "\"Third, with comma\"" becomes PST3,"Third, with comma".
// IAD, BDX and LIV replies start with their own index, so for those the head is only the mnemonic.
// The total is 82 queries, or 80 without the extra serial ports.
QList<Query> fullQueryList(bool serialPorts)
{
    QList<Query> q;
    const auto add = [&q](const QByteArray &query, const QByteArray &head) { q.append({query, head}); };
    for (const char *m : {"IDN", "ADR", "AOC"})
        add(QByteArray(m) + '?', m);
    add("IAD?1", "IAD");
    add("IAD?2", "IAD");
    for (const char *m : {"WMD", "ENU", "ICR"})
        add(QByteArray(m) + '?', m);
    for (int n = 0; n <= 5; ++n)
        add("LBT?" + QByteArray::number(n), "LBT" + QByteArray::number(n) + ',');
    for (const char *m : {"MBS", "MTD", "ZST", "CWT", "LDN", "LWN", "WFP", "CLK", "CFM", "QAF", "BRT", "UNT", "ASF",
                          "ETH", "BUZ"})
        add(QByteArray(m) + '?', m);
    // Ports 10 and 17 are asked only on units that have the extra serial ports. These are the two
    // queries dropped from the 80-entry list.
    for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 17}) {
        if ((p == 10 || p == 17) && !serialPorts)
            continue;
        add("BDX?" + QByteArray::number(p), "BDX");
    }
    add("PFT?", "PFT");
    for (int n = 1; n <= 6; ++n)
        add("PST?" + QByteArray::number(n), "PST" + QByteArray::number(n) + ',');
    add("PRS?", "PRS");
    add("AFT?", "AFT");
    for (int n = 1; n <= 3; ++n)
        add("FBT?" + QByteArray::number(n), "FBT" + QByteArray::number(n) + ',');
    for (int n = 1; n <= 8; ++n)
        add("RBT?" + QByteArray::number(n), "RBT" + QByteArray::number(n) + ',');
    for (int n = 1; n <= 10; ++n)
        add("LIC?" + QByteArray::number(n), "LIC" + QByteArray::number(n) + ',');
    for (int n = 1; n <= 8; ++n)
        add("LIV?" + QByteArray::number(n), "LIV");
    add("LIW?", "LIW");
    return q;
}

// A complete settings file, every value in range and most unlike the defaults.
const QList<QByteArray> SettingsFile = {
    "IDN\"PLANT 7\"",
    "ADR7",
    "IAD1,6000,2,3,1,0,1",
    "IAD2,300000,2,4,1,0,1",
    "CWT2500",
    "WMD2,1",
    "ENU3",
    "ICR60",
    "ASF2,1",
    "LBT0,2", "LBT1,0", "LBT2,1", "LBT3,1", "LBT4,2", "LBT5,0",
    "MTD5",
    "PFT\"{G} {N}\"",
    "AFT\"A,B\"",
    "PST1,\"LINE 7\"", "PST2,\"\"", "PST3,\"Third, with comma\"", "PST4,\"\"", "PST5,\"\"", "PST6,\"END\"",
    "PRS,2,3,4,5,2,1,2,3,13",
    "ZST1,3,2,10",
    "FBT1,4", "FBT2,0", "FBT3,14",
    "RBT1,22", "RBT2,0", "RBT3,1", "RBT4,0", "RBT5,0", "RBT6,0", "RBT7,0", "RBT8,5",
    "BUZ0",
    "ETH0,\"10.0.0.20\",\"255.0.0.0\",\"10.0.0.1\",\"10.0.0.2\",\"10.0.0.3\",\"0.1.2.3.4.5\",\"scale7\",\"plant.local\",\"10.0.0.4\"",
    "BDX0,3,10,2,8,2,1,0,1",
    "BDX1,0,6,0,8,1,0,0,1",
    "BDX2,8,9,1,7,1,0,1,0",
    "BDX3,0,6,0,8,1,0,0,1",
    "BDX4,,,,,,,,,2222,0",
    "BDX5,5,,,,,,,,2300,30",
    "BDX6,0,6,0,8,1,0,0,1",
    "BDX7,1,5,0,8,1,0,0,1",
    "BDX10,2,7,0,8,1,0,0,1",
    "BDX11,4,,,,,,,,5000,,\"10.0.0.9\"",
    "BDX12,0,,,,,,,,5001,,\"0.0.0.0\"",
    "BDX13,1,,,,,,,,5002",
    "BDX14,0,,,,,,,,5003",
    "BDX17,3,6,0,8,1,0,0,1",
    "LIV1,2,1,,1000,0,20,1,0,0,0,0",
    "LIV2,3,2,,-50,10,5,2,1,4,3,2",
    "LIV3,0,1,,0,0,0,1,0,0,0,0", "LIV4,0,1,,0,0,0,1,0,0,0,0", "LIV5,0,1,,0,0,0,1,0,0,0,0",
    "LIV6,0,1,,0,0,0,1,0,0,0,0", "LIV7,0,1,,0,0,0,1,0,0,0,0", "LIV8,11,1,,999999,0,0,1,0,0,0,0",
    "LIW100,60000,20,0,1,250",
    "MBS1,5020",
    "AOC1,3,100,65535,2,1,0",
    "CLK23,59,58,31,12,99",
    "CFM1,5",
    "QAF1,15,6,26",
    "BRT100",
    "UNT5,4,2205,1",
};

// Writes each line with CRLF into settings.ris inside dir and returns the path. The file is
// flushed and closed when f is destroyed on return, before any simulator reads it.
QString writeSettingsFile(const QTemporaryDir &dir, const QList<QByteArray> &lines)
{
    const QString path = dir.filePath(QStringLiteral("settings.ris"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const QByteArray &line : lines)
        f.write(line + "\r\n");
    return path;
}

// The display as text: the character of each cell (by its glyph), a "." after
// a cell whose decimal point is lit, and the lit annunciators.
struct Display
{
    // One character per cell. A '#' marks a cell whose segments match no known glyph, and a '.'
    // follows a cell whose decimal point is lit.
    QByteArray text;
    std::set<int> annunciators;
};

// Expects a reply of the form "hexdigits,0". Each hex digit gives four segment flags, most
// significant bit first: 'A' (1010b) at position k lights on[4k] and on[4k+2]. Each cell's
// segments are gathered into a glyph mask, which is matched against the known characters. Returns
// false on a wrong field count, a second field other than "0", a wrong length or a non-hex digit.
bool decodePanel(const QByteArray &reply, Display &display)
{
    const QList<QByteArray> fields = reply.split(',');
    if (fields.size() != 2 || fields[1] != "0" || fields[0].size() != face::HexDigits)
        return false;
    std::vector<bool> on(face::HexDigits * 4);
    for (int k = 0; k < fields[0].size(); ++k) {
        bool ok = false;
        const int v = QByteArray(1, fields[0][k]).toInt(&ok, 16);
        if (!ok)
            return false;
        for (int b = 0; b < 4; ++b)
            on[4 * k + b] = (v & (8 >> b)) != 0;
    }
    // display is reset only after the whole reply has parsed, so a rejected reply leaves it
    // unchanged.
    display = Display();
    for (int cell = 0; cell < face::Cells; ++cell) {
        uint16_t mask = 0;
        for (int slot = 0; slot < face::SlotsPerCell; ++slot)
            mask |= on[face::segmentOf(cell, slot)] ? face::bit(slot) : 0;
        char shown = '#';
        // The first character whose glyph equals the mask wins.
        for (char c : QByteArray(" 0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
            if (face::glyph(c) == mask) {
                shown = c;
                break;
            }
        }
        display.text += shown;
        if (on[face::decimalPointOf(cell)])
            display.text += '.';
    }
    for (int s = face::FirstAnnunciator; s < face::FirstAnnunciator + face::Annunciators; ++s) {
        if (on[s])
            display.annunciators.insert(s);
    }
    return true;
}

// Parameterised by transport. start() replaces any earlier simulator and client. Both are kept in
// the fixture so they live until the test ends.
class SimProtocol : public ::testing::TestWithParam<SimProcess::Transport>
{
protected:
    // Starts a simulator with the arguments and connects a client to it.
    RawClient &start(const QStringList &args = {})
    {
        m_sim = std::make_unique<SimProcess>(args, GetParam());
        EXPECT_TRUE(m_sim->ok()) << m_sim->error().toStdString();
        // connectTo opens a client matching the transport: a TCP connection or the pty.
        m_client = connectTo(*m_sim, GetParam());
        EXPECT_TRUE(m_client->isOpen());
        return *m_client;
    }
    SimProcess &sim() { return *m_sim; }

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<RawClient> m_client;
};

INSTANTIATE_TEST_SUITE_P(Transports, SimProtocol, ::testing::Values(SimProcess::Tcp, SimProcess::Pty),
                         [](const auto &info) { return info.param == SimProcess::Tcp ? "Tcp" : "Pty"; });

TEST_P(SimProtocol, FullQueryListAnswersInSetForm)
{
    QTemporaryDir dir;
    // Besides the settings file, the serial number, version and option code are given on the
    // command line. These appear only in the IDN reply.
    RawClient &c = start({"--settings", writeSettingsFile(dir, SettingsFile), "--serial", "SN42", "--version",
                          "1.5.7", "--option-code", "34078721"});
    std::map<QByteArray, QByteArray> expected;  // set line by the head + index it answers
    for (const QByteArray &line : SettingsFile)
        expected[line] = line;

    const QList<Query> queries = fullQueryList(true);
    // 82 with the extra serial ports and 80 without, the difference being BDX?10 and BDX?17.
    ASSERT_EQ(queries.size(), 82);
    ASSERT_EQ(fullQueryList(false).size(), 80);
    int compared = 0;
    for (const Query &q : queries) {
        const QByteArray reply = c.ask(q.query);
        ASSERT_NE(reply, "<none>") << q.query.constData();
        ASSERT_NE(reply, "?") << q.query.constData();
        const QByteArray line = q.head + reply;
        // IDN's reply joins the unit ID from the file with the serial, version and option code
        // from the command line, so it cannot match the file's set line.
        if (q.query == "IDN?") {
            EXPECT_EQ(reply, "\"PLANT 7\",SN42,1.5.7,Z810-A,34078721");
        } else if (q.query == "LDN?" || q.query == "LWN?") {
            EXPECT_TRUE(reply.endsWith(",0")) << reply.constData();  // no calibration running
        } else if (q.query.startsWith("LIC?")) {
            EXPECT_EQ(reply, "0,0");
        } else if (q.query == "WFP?") {
            // WFP answers differently per transport, 4 over TCP and 0 over the pty, and this pins
            // both values.
            EXPECT_EQ(reply, GetParam() == SimProcess::Tcp ? "4" : "0");
        } else {
            EXPECT_TRUE(expected.count(line)) << "no such line in the file: " << line.constData();
            ++compared;
        }
    }
    // Of the 82 queries, 14 are checked specially: IDN, LDN, LWN, WFP and the ten LIC queries.
    // That leaves 68, which must match the 69 file lines minus IDN's.
    EXPECT_EQ(compared, int(SettingsFile.size()) - 1);  // every line but IDN's
}

// Each set must be answered "0", and the following query must return the value in its read form.
TEST_P(SimProtocol, SetsWithinRangeAreTakenAndAnsweredBack)
{
    RawClient &c = start();
    const struct
    {
        QByteArray set, query, reply;
    } cases[] = {
        {"ENU3", "ENU?", "3"},
        {"ADR+31", "ADR?", "31"},  // kept in its plain form
        {"BDX4,,,,,,,,,2300,5", "BDX?4", "4,,,,,,,,,2300,5"},
        {"PST2,\"A,B\"", "PST?2", "\"A,B\""},
        {"IDN\"\"", "IDN?", "\"\",81000417,1.5.3,Z810-A,0"},
        {"LIV1,2,2,,-50,0,5,2,1,4,3,2", "LIV?1", "1,2,2,,-50,0,5,2,1,4,3,2"},
        {"PRS,8,6,20,10,4,2,255,255,255", "PRS?", ",8,6,20,10,4,2,255,255,255"},
        // The shared fields of the second range follow the first.
        {"IAD1,6000,3,2,1,0,1", "IAD?2", "2,60000,3,4,1,0,1"},
        {"IAD2,7000,0,7,0,9,0", "IAD?2", "2,7000,3,7,1,0,1"},
        {"QAF1,2097,12,31", "QAF?", "1,2097,12,31"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(c.ask(k.set), "0") << k.set.constData();
        EXPECT_EQ(c.ask(k.query), k.reply) << k.set.constData();
    }
}

// Each refused set must be answered "?" and leave the query's reply exactly as it was. The reply
// is read first, so the test does not depend on the defaults.
TEST_P(SimProtocol, OutOfRangeSetsAreRefusedAndChangeNothing)
{
    RawClient &c = start();
    const struct
    {
        QByteArray set, query;
    } cases[] = {
        {"ENU9", "ENU?"},
        {"ENU-1", "ENU?"},
        {"ENU", "ENU?"},
        {"ENU2.5", "ENU?"},
        {"ADR32", "ADR?"},
        {"ICR9", "ICR?"},
        {"ZST0,0,5,0", "ZST?"},      // one bad field refuses the whole line
        {"ZST0,0,4", "ZST?"},        // a missing field too
        {"IAD1,1000000,2,3,0,0,0", "IAD?1"},
        {"IAD3,1,1,1,1,1,1", "IAD?2"},
        {"WMD0,0", "WMD?"},
        {"LIV2,12,1,,0,0,0,1,0,0,0,0", "LIV?2"},
        {"LIV9,1,1,,0,0,0,1,0,0,0,0", "LIV?8"},
        {"IDN\"ELEVENCHARS\"", "IDN?"},
        {"PST1,\"unclosed", "PST?1"},
        {"ETH1,\"192.168.100.1000\",\"255.255.255.0\",\"1.1.1.1\",\"1.1.1.1\",\"0.0.0.0\",\"0.1.2.3.4.5\",\"\",\"\",\"0.0.0.0\"",
         "ETH?"},
        {"BDX8,0,6,0,8,1,0,0,1", "BDX?0"},    // unused port
        {"BDX10,0,6,0,8,1,0,0,1", "BDX?0"},   // no extra serial ports on this unit
        {"BDX11,0,,,,,,,,5001,,\"\"", "BDX?11"},
        {"MBS0,501", "MBS?"},
        {"UNT0,0,0,0", "UNT?"},
        {"LIW0,0,0,0,0,0", "LIW?"},
        {"CLK24,0,0,1,1,26", "CLK?"},
        {"QAF0,1,13,27", "QAF?"},
        {"adr5", "ADR?"},
    };
    for (const auto &k : cases) {
        // The "before" value is taken over the same link just ahead of each set.
        const QByteArray before = c.ask(k.query);
        EXPECT_EQ(c.ask(k.set), "?") << k.set.constData();
        EXPECT_EQ(c.ask(k.query), before) << k.set.constData();
    }
    // Queries for the unused port and the absent serial port are refused too, just like the sets
    // for them.
    EXPECT_EQ(c.ask("BDX?8"), "?");
    EXPECT_EQ(c.ask("BDX?10"), "?");
    EXPECT_EQ(c.ask("XYZ?"), "?");
    // The simulator also records each refusal in its log.
    EXPECT_TRUE(sim().waitForLog("refused ENU9"));
}

// With a passcode, PCD? answers 1 while locked. The listed build settings are refused, ADR is not,
// and a wrong code is refused. The right code unlocks, a bare PCD locks again, and each accepted
// TDD1 counts as a save, so two of them log "save 2". TDD2 is refused.
TEST_P(SimProtocol, PasscodeProtectsBuildSettingsAndSavesAreCounted)
{
    RawClient &c = start({"--passcode", "1234"});
    EXPECT_EQ(c.ask("PCD?"), "1");
    for (const QByteArray &set : {QByteArray("CWT100"), QByteArray("ENU3"), QByteArray("IAD1,6000,2,3,1,0,1"),
                                  QByteArray("ICR60"), QByteArray("LBT0,0"), QByteArray("MTD3"), QByteArray("WMD1,0"),
                                  QByteArray("ZST0,0,4,0")})
        EXPECT_EQ(c.ask(set), "?") << set.constData();
    EXPECT_EQ(c.ask("ADR5"), "0");  // not protected
    EXPECT_EQ(c.ask("PCD999"), "?");
    EXPECT_EQ(c.ask("PCD?"), "1");
    EXPECT_EQ(c.ask("PCD1234"), "0");
    EXPECT_EQ(c.ask("PCD?"), "0");
    EXPECT_EQ(c.ask("ENU3"), "0");
    EXPECT_EQ(c.ask("ENU?"), "3");
    EXPECT_EQ(c.ask("PCD"), "0");
    EXPECT_EQ(c.ask("PCD?"), "1");
    EXPECT_EQ(c.ask("ENU4"), "?");
    EXPECT_EQ(c.ask("TDD1"), "0");
    EXPECT_EQ(c.ask("TDD1"), "0");
    EXPECT_EQ(c.ask("TDD2"), "?");
    EXPECT_TRUE(sim().waitForLog("save 2"));
}

// Without a passcode, a bare PCD does not lock anything.
TEST_P(SimProtocol, WithoutPasscodeNothingIsLocked)
{
    RawClient &c = start();
    EXPECT_EQ(c.ask("PCD?"), "0");
    EXPECT_EQ(c.ask("ENU3"), "0");
    EXPECT_EQ(c.ask("PCD"), "0");
    EXPECT_EQ(c.ask("PCD?"), "0");
}

TEST_P(SimProtocol, WeightRepliesFollowTheFormatChosen)
{
    RawClient &c = start({"--steady", "--weight", "12.34"});
    // Status bits checked below: 2 means stable and 256 means at zero. The status stays within
    // three digits.
    QList<QByteArray> f = c.ask("MSV?").split(',');
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0], "12.35");  // rounded to the count-by of 0.05
    EXPECT_EQ(f[1], "1");
    const int status1 = f[2].toInt();
    EXPECT_TRUE(status1 & 2) << "a steady weight is stable";
    EXPECT_FALSE(status1 & 256) << "not at zero";
    EXPECT_LE(status1, 999);

    // COF12 adds a fourth field between 0 and 255, and COF11 returns to three fields.
    EXPECT_EQ(c.ask("COF12"), "0");
    f = c.ask("MSV?").split(',');
    ASSERT_EQ(f.size(), 4);
    EXPECT_GE(f[3].toInt(), 0);
    EXPECT_LE(f[3].toInt(), 255);
    EXPECT_EQ(c.ask("COF11"), "0");
    EXPECT_EQ(c.ask("MSV?").split(',').size(), 3);

    // The zero key brings the weight to zero and sets the zero bit.
    EXPECT_EQ(c.ask("FPL1"), "0");
    f = c.ask("MSV?").split(',');
    EXPECT_EQ(f[0], "0.00");
    EXPECT_TRUE(f[2].toInt() & 256);
}

// With --no-cof12 the long format is refused and replies keep three fields.
TEST_P(SimProtocol, RefusesTheLongFormatWhenAskedTo)
{
    RawClient &c = start({"--no-cof12"});
    EXPECT_EQ(c.ask("COF12"), "?");
    EXPECT_EQ(c.ask("MSV?").split(',').size(), 3);
    EXPECT_EQ(c.ask("COF11"), "0");
}

TEST_P(SimProtocol, StreamsUntilStopped)
{
    // With --steady and no --weight, the streamed weight is 125.40. "MSV?,0;" starts a stream at
    // 500 Hz.
    RawClient &c = start({"--steady", "--stream-hz", "500"});
    c.send("MSV?,0;");
    for (int i = 0; i < 20; ++i) {
        QByteArray line;
        ASSERT_TRUE(c.line(line)) << i;
        EXPECT_EQ(line.split(',').size(), 3) << line.constData();
        EXPECT_EQ(line.split(',')[0], "125.40");
    }
    // Whatever was streamed before the stop comes before its "0"; after it,
    // the next line is the answer to the next query.
    c.send("STP;");
    QByteArray line;
    int lines = 0;
    // Drains the lines streamed before the stop's "0". The 1000-line bound makes a stream that
    // never stops fail instead of looping forever.
    while (c.line(line) && line != "0")
        ASSERT_LT(++lines, 1000);
    EXPECT_EQ(line, "0");
    EXPECT_EQ(c.ask("ADR?"), "1");
    EXPECT_EQ(c.ask("ENU?"), "2");

    // "S98;STP;" also stops a stream, and is not answered.
    c.send("MSV?,0;");
    ASSERT_TRUE(c.line(line));
    // The stream is stopped by S98;STP;. The first line that is not stream data must be ENU's "2",
    // and a "0" would mean the stop was answered.
    c.send("S98;STP;ENU?;");
    while (c.line(line) && line != "2")
        ASSERT_NE(line, "0") << "S98 must not be answered";
    EXPECT_EQ(line, "2");
    EXPECT_EQ(c.ask("ADR?"), "1");
}

TEST_P(SimProtocol, FrontPanelShowsTheWeightAndKeysActOnIt)
{
    RawClient &c = start({"--steady", "--weight", "125.4"});
    Display d;
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    // " 125.40" is six cells, blank, 1, 2, 5, 4 and 0, with the point lit after the 5.
    EXPECT_EQ(d.text, " 125.40");
    EXPECT_EQ(d.annunciators, (std::set<int>{face::AnnKg, face::AnnGross}));

    EXPECT_EQ(c.ask("FPL2"), "0");  // Tare
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_EQ(d.text, "   0.00");
    EXPECT_EQ(d.annunciators, (std::set<int>{face::AnnKg, face::AnnNet}));

    EXPECT_EQ(c.ask("FPL3"), "0");  // Gross/Net back to gross
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_EQ(d.text, " 125.40");
    EXPECT_TRUE(d.annunciators.count(face::AnnGross));

    EXPECT_EQ(c.ask("FPL1"), "0");  // Zero
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_EQ(d.text, "   0.00");
    EXPECT_TRUE(d.annunciators.count(face::AnnZero));

    // Units and decimals follow the settings.
    EXPECT_EQ(c.ask("ENU3"), "0");
    // After ENU3 and this IAD1 line, the zeroed weight shows as six cells with no point, and the
    // lb annunciator is lit.
    EXPECT_EQ(c.ask("IAD1,30000,0,1,0,0,0"), "0");
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_EQ(d.text, "     0");
    EXPECT_TRUE(d.annunciators.count(face::AnnLb));

    // A long press of the power key blanks the display; another brings it back.
    EXPECT_EQ(c.ask("FPL7,1"), "0");
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_EQ(d.text, "      ");
    EXPECT_TRUE(d.annunciators.empty());
    // The second long press brings the display back. Its result on the panel is not checked.
    EXPECT_EQ(c.ask("FPL7,1"), "0");

    // Key numbers 0 and 8 lie outside the accepted keys, and "2,2" has an invalid second field.
    EXPECT_EQ(c.ask("FPL8"), "?");
    EXPECT_EQ(c.ask("FPL0"), "?");
    EXPECT_EQ(c.ask("FPL2,2"), "?");
}

TEST_P(SimProtocol, LockedKeysDoNothing)
{
    RawClient &c = start({"--steady"});
    // Once the tare key is locked, pressing it is still answered "0", but the display stays on
    // gross.
    EXPECT_EQ(c.ask("LBT1,0"), "0");  // Tare key locked
    EXPECT_EQ(c.ask("FPL2"), "0");
    Display d;
    ASSERT_TRUE(decodePanel(c.ask("FPL?"), d));
    EXPECT_TRUE(d.annunciators.count(face::AnnGross));
    EXPECT_TRUE(sim().waitForLog("key TARE locked"));
}

TEST_P(SimProtocol, CalibrationRunsToItsEnd)
{
    // With four calibration steps, four polls report running (",1"). The fifth reports done with a
    // new zero value, after which the load reads 0.00.
    RawClient &c = start({"--steady", "--weight", "100", "--cal-steps", "4"});
    // Zero calibration with the load on: afterwards it reads zero.
    EXPECT_EQ(c.ask("LDN"), "0");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c.ask("LDN?").endsWith(",1")) << i;
    const QList<QByteArray> done = c.ask("LDN?").split(',');
    ASSERT_EQ(done.size(), 2);
    EXPECT_EQ(done[1], "0");
    EXPECT_NE(done[0], "500");  // a new zero
    EXPECT_TRUE(c.ask("LDN?").endsWith(",0"));
    EXPECT_EQ(c.ask("MSV?").split(',')[0], "0.00");

    // Span calibration against a test weight: the load now reads as that weight.
    EXPECT_EQ(c.ask("FPL1"), "0");
    EXPECT_EQ(c.ask("CWT5000"), "0");
    EXPECT_EQ(c.ask("LWN"), "0");
    QByteArray status;
    int polls = 0;
    do {
        status = c.ask("LWN?").split(',').value(1);
        ASSERT_LT(++polls, 20);
    } while (status == "1");
    EXPECT_EQ(status, "104") << "no load on the platform: the span is out of range";

    // Direct values.
    EXPECT_EQ(c.ask("LDN-150"), "0");
    EXPECT_TRUE(c.ask("LDN?").startsWith("-150,"));
    EXPECT_EQ(c.ask("LWN32000"), "0");
    EXPECT_TRUE(c.ask("LWN?").startsWith("32000,"));
    EXPECT_EQ(c.ask("LDN32001"), "?");
    EXPECT_EQ(c.ask("LWN-32001"), "?");
    EXPECT_TRUE(c.ask("LDN?").startsWith("-150,"));
}

TEST_P(SimProtocol, SpanCalibrationMakesTheLoadReadAsTheTestWeight)
{
    // With one step, the first poll reports running and the second reports done. A 15000 test
    // weight makes the 100 load read 150.00. The 2000 test weight then ends in 104 and leaves the
    // reading unchanged.
    RawClient &c = start({"--steady", "--weight", "100", "--cal-steps", "1"});
    EXPECT_EQ(c.ask("CWT15000"), "0");
    EXPECT_EQ(c.ask("LWN"), "0");
    EXPECT_EQ(c.ask("LWN?").split(',').value(1), "1");
    EXPECT_EQ(c.ask("LWN?").split(',').value(1), "0");
    EXPECT_EQ(c.ask("MSV?").split(',')[0], "150.00");
    // A test weight the load cell cannot reach within 3.2 mV/V is refused.
    EXPECT_EQ(c.ask("CWT2000"), "0");
    EXPECT_EQ(c.ask("LWN"), "0");
    EXPECT_EQ(c.ask("LWN?").split(',').value(1), "1");
    EXPECT_EQ(c.ask("LWN?").split(',').value(1), "104");
    EXPECT_EQ(c.ask("MSV?").split(',')[0], "150.00");
}

TEST_P(SimProtocol, CalibrationErrorIsReportedOnce)
{
    // --cal-error 104 makes the span run report 1, 1, 104 and then 0. The zero run that follows
    // shows no error, so the forced error appears only once.
    RawClient &c = start({"--steady", "--cal-steps", "2", "--cal-error", "104"});
    const auto run = [&c](const QByteArray &start, const QByteArray &poll) {
        EXPECT_EQ(c.ask(start), "0");
        QList<QByteArray> codes;
        for (int i = 0; i < 4; ++i)
            codes << c.ask(poll).split(',').value(1);
        return codes;
    };
    EXPECT_EQ(run("LWN", "LWN?"), (QList<QByteArray>{"1", "1", "104", "0"}));
    EXPECT_EQ(run("LDN", "LDN?"), (QList<QByteArray>{"1", "1", "0", "0"}));
}

TEST_P(SimProtocol, LinearisationPoints)
{
    RawClient &c = start({"--steady", "--weight", "125.40"});
    // Point 3 is taken at the current load. The reply holds a small non-zero first field and the
    // value in sixteenths: 12600 × 16 = 201600. A bare LIC3 clears the point. Index 11, index 0
    // and the value 70000 are all refused.
    EXPECT_EQ(c.ask("LIC3,12600"), "0");
    const QList<QByteArray> point = c.ask("LIC?3").split(',');
    ASSERT_EQ(point.size(), 2);
    EXPECT_NE(point[0], "0");
    EXPECT_GE(point[0].toInt(), -150);
    EXPECT_LE(point[0].toInt(), 150);
    EXPECT_EQ(point[1], "201600");  // sixteenths of a count
    EXPECT_EQ(c.ask("LIC3"), "0");
    EXPECT_EQ(c.ask("LIC?3"), "0,0");
    EXPECT_EQ(c.ask("LIC11,100"), "?");
    EXPECT_EQ(c.ask("LIC1,70000"), "?");
    EXPECT_EQ(c.ask("LIC?0"), "?");
}

// Blocks 0 to 4 are distinct, and block 5 is refused. Writing a block back unchanged is accepted.
// Changing its sixth character gets it refused and leaves the stored block as it was.
TEST_P(SimProtocol, CalibrationBlocksRoundTrip)
{
    RawClient &c = start({"--serial", "A1"});
    QList<QByteArray> blocks;
    for (int n = 0; n < 5; ++n) {
        blocks << c.ask("BCA?" + QByteArray::number(n));
        EXPECT_GT(blocks.last().size(), 1);
        EXPECT_NE(blocks.last(), "?");
    }
    EXPECT_EQ(QSet<QByteArray>(blocks.begin(), blocks.end()).size(), 5);
    EXPECT_EQ(c.ask("BCA?5"), "?");
    for (const QByteArray &b : blocks)
        EXPECT_EQ(c.ask("BCA" + b), "0");
    QByteArray damaged = blocks[2];
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    EXPECT_EQ(c.ask("BCA" + damaged), "?");
    EXPECT_EQ(c.ask("BCA?2"), blocks[2]);

    // Stable per serial number, different for another.
    SimProcess same({"--serial", "A1"}), other({"--serial", "B2"});
    TcpClient a(same.port()), b(other.port());
    EXPECT_EQ(a.ask("BCA?0"), blocks[0]);
    EXPECT_NE(b.ask("BCA?0"), blocks[0]);
}

TEST_P(SimProtocol, CommandsArriveSplitFramedAndPrefixed)
{
    RawClient &c = start();
    // One command split over three sends, then three commands in one.
    c.send("AD");
    c.send("R");
    c.send("?;");
    QByteArray line;
    ASSERT_TRUE(c.line(line));
    EXPECT_EQ(line, "1");
    c.send("ENU?;ICR?;BRT?;");
    for (const char *expected : {"2", "50", "80"}) {
        ASSERT_TRUE(c.line(line));
        EXPECT_EQ(line, expected);
    }
    // STX/ETX framing, with and without a terminator inside; a frame drops what came before it.
    c.send(QByteArray("junk\x02" "ADR?\x03", 10));
    ASSERT_TRUE(c.line(line));
    EXPECT_EQ(line, "1");
    c.send(QByteArray("\x02" "ENU?;\x03", 7));
    ASSERT_TRUE(c.line(line));
    EXPECT_EQ(line, "2");
    // Unit prefixes: own address and 99 answer, another address does not.
    EXPECT_EQ(c.ask("S01;ADR?"), "1");
    EXPECT_EQ(c.ask("S99;ENU?"), "2");
    c.send("S05;ADR?;ICR?;");
    ASSERT_TRUE(c.line(line));
    EXPECT_EQ(line, "50");
    EXPECT_EQ(c.ask("ADR9"), "0");
    EXPECT_EQ(c.ask("S09;ADR?"), "9");
}

TEST(SimPty, ClientMayOpenAndCloseRepeatedly)
{
    // Each new pty client, opened after the previous one closed, must still be answered.
    SimProcess sim({}, SimProcess::Pty);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    for (int i = 0; i < 4; ++i) {
        PtyClient c(sim.ptyPath());
        ASSERT_TRUE(c.isOpen()) << i;
        EXPECT_EQ(c.ask("ADR?"), "1") << i;
    }
    PtyClient c(sim.ptyPath());
    EXPECT_EQ(c.ask("ICR?"), "50");
}

TEST(SimTcp, ListensOnBothTransportsAtOnceWithOneSetOfSettings)
{
    // One simulator serves both transports from one set of settings. A set made over TCP is seen
    // over the pty and by a second TCP client.
    SimProcess sim({}, SimProcess::Tcp | SimProcess::Pty);
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient tcp(sim.port());
    PtyClient pty(sim.ptyPath());
    EXPECT_EQ(tcp.ask("ENU5"), "0");
    EXPECT_EQ(pty.ask("ENU?"), "5");
    TcpClient second(sim.port());
    EXPECT_EQ(second.ask("ENU?"), "5");
}

TEST(SimSettingsFile, RefusedLinesAreReportedAndTheRestLoaded)
{
    QTemporaryDir dir;
    // ADR9 and ICR70 load, ENU9 is refused so ENU stays at its default 2, and "NOT A LINE" is
    // skipped. Both bad lines appear in the output once the simulator has stopped.
    const QString path = writeSettingsFile(dir, {"ADR9", "ENU9", "NOT A LINE", "ICR70"});
    SimProcess sim({"--settings", path});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TcpClient c(sim.port());
    EXPECT_EQ(c.ask("ADR?"), "9");
    EXPECT_EQ(c.ask("ENU?"), "2");
    EXPECT_EQ(c.ask("ICR?"), "70");
    sim.stop();
    const QByteArray out = sim.output();
    EXPECT_TRUE(out.contains("ENU9")) << out.constData();
    EXPECT_TRUE(out.contains("NOT A LINE")) << out.constData();
}

TEST(SimDiscovery, AnswersEachDatagramWithItsDescription)
{
    // Port 0 lets the system pick the discovery port, which discoveryPort() then reports. Any
    // datagram content is answered.
    SimProcess sim({"--discovery", "127.0.0.1:0", "--serial", "77", "--unit-id", "LINE 3"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ASSERT_NE(sim.discoveryPort(), 0);
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    // Two rounds show that each datagram gets its own answer of at most 1024 bytes.
    for (int i = 0; i < 2; ++i) {
        udp.writeDatagram("BlahBlah", QHostAddress::LocalHost, sim.discoveryPort());
        ASSERT_TRUE(udp.waitForReadyRead(3000));
        const QByteArray xml = udp.receiveDatagram().data();
        EXPECT_LE(xml.size(), 1024);
        for (const QByteArray &element :
             {QByteArray("<class>Indicator</class>"), QByteArray("<serialnumber>77</serialnumber>"),
              QByteArray("<version>1.5.3</version>"), QByteArray("<customid>LINE 3</customid>"),
              QByteArray("<tcpport>" + QByteArray::number(sim.port()) + "</tcpport>"), QByteArray("<name>"),
              QByteArray("<macaddress>"), QByteArray("<hostname>")})
            EXPECT_TRUE(xml.contains(element)) << element.constData() << "\n" << xml.constData();
        EXPECT_TRUE(xml.contains("<tarvento><device>"));
    }
}

TEST(SimPlant, MembersAnswerWithTheirOwnIdentityPortAndSettings)
{
    SimProcess sim({"--count", "3", "--discovery", "127.0.0.1:0", "--silent-index", "2"});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QList<quint16> ports = sim.ports();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(QSet<quint16>(ports.begin(), ports.end()).size(), 3);
    // Member 0 is the simulator as one; member 1 counts on from it.
    TcpClient first(ports[0]), second(ports[1]);
    EXPECT_EQ(first.ask("IDN?"), "\"SCALE1\",81000417,1.5.3,Z810-A,0");
    EXPECT_EQ(second.ask("IDN?"), "\"SCALE2\",81000418,1.5.3,Z810-A,0");
    EXPECT_EQ(first.ask("CWT?"), "20000");
    EXPECT_EQ(second.ask("CWT?"), "20010");
    // Member 2 hears and says nothing.
    TcpClient silent(ports[2]);
    EXPECT_EQ(silent.ask("IDN?", 500), "<none>");

    // Discovery: one answer per member, each with its serial number and port.
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    udp.writeDatagram("BlahBlah", QHostAddress::LocalHost, sim.discoveryPort());
    std::set<std::string> answers;
    // Collects answers until there are three or no datagram arrives within 3 s. The set drops
    // exact duplicates.
    while (answers.size() < 3 && udp.waitForReadyRead(3000))
        while (udp.hasPendingDatagrams())
            answers.insert(udp.receiveDatagram().data().toStdString());
    ASSERT_EQ(answers.size(), 3u);
    // Member i's serial is 81000417 + i, built here as "8100041" followed by 7 + i, which holds
    // only for i up to 2. Each serial and port pair must appear together in exactly one answer.
    for (int i = 0; i < 3; ++i) {
        const std::string serial = "<serialnumber>8100041" + std::to_string(7 + i) + "</serialnumber>";
        const std::string port = "<tcpport>" + std::to_string(ports[i]) + "</tcpport>";
        EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                                [&](const std::string &a) {
                                    return a.find(serial) != a.npos && a.find(port) != a.npos;
                                }),
                  1)
            << serial << " " << port;
    }
}

}  // namespace
