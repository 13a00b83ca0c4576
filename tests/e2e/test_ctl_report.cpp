// z810ctl report: the settings report of a file (offline) and of an indicator
// (z810sim), as text and as PDF pages.
#include "CtlRig.h"

#include "common/PdfText.h"
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using CtlReportTest = CtlSimTest;

constexpr const char *ExtraPortsOption = "33423360";

QByteArrayList Printed(const QByteArray &Out)
{
    QByteArrayList lines = Out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The environment of a shell with no display and no platform chosen.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    return env;
}

TEST_F(CtlReportTest, IndicatorReportIsTheReportOfItsSettingsFile)
{
    // An indicator with the two extra serial ports answers 82 queries.
    SimProcess sim(Defaults({"--option-code", ExtraPortsOption}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();

    const CtlResult live = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "report"});
    ASSERT_EQ(live.Code, 0) << live.Err.constData();
    const QByteArrayList lines = Printed(live.Out);
    ASSERT_GT(lines.size(), 100);
    EXPECT_EQ(lines[0], "Z810 SN:81000417 Version 1.5.3 ID: SCALE1");
    EXPECT_FALSE(live.Out.contains('\r'));
    QByteArrayList extra;
    for (const QByteArray &l : lines)
        if (l.startsWith("  Serial SER.1:") || l.startsWith("  Serial SER.2:"))
            extra << l;
    EXPECT_EQ(extra.size(), 2) << live.Out.constData();
    EXPECT_EQ(Received(sim, "tcp1").count("BDX?17"), 1);

    // The calibration values come from the indicator's replies.
    EXPECT_TRUE(lines.contains("  Direct Cal mV/V Zero: 0.0500")) << live.Out.constData();

    // The same indicator saved to a file and reported offline: the same lines
    // but the identification and the direct calibration values, which a
    // settings file does not carry.
    const CtlResult read = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "read", "-o", Path("live.ris")});
    ASSERT_EQ(read.Code, 0) << read.Err.constData();
    const CtlResult offline = RunCtl({"report", Path("live.ris"), "-o", Path("live.txt")});
    ASSERT_EQ(offline.Code, 0) << offline.Err.constData();
    const QByteArrayList fromFile = Printed(ReadFile(Path("live.txt")));
    ASSERT_EQ(fromFile.size(), lines.size());
    EXPECT_EQ(fromFile[0], "Z810 SN: Version  ID: SCALE1");
    const auto carried = [](QByteArrayList Lines) {
        Lines.removeFirst();
        Lines.removeIf([](const QByteArray &l) { return l.startsWith("  Direct Cal mV/V"); });
        return Lines.join('\n').toStdString();
    };
    EXPECT_EQ(carried(fromFile), carried(lines));
}

TEST_F(CtlReportTest, PdfPagesHoldTheReportWithoutADisplay)
{
    // Texts with commas and bytes above 127, and a report of more than a page.
    QByteArray file = EditLines(Default, {{"PST2,\"LINE 1\"", "PST2,\"M\xFCller, Kai\""}});
    file.replace("IDN\"SCALE1\"", "IDN\"K\xFChl,2\"");
    ASSERT_TRUE(WriteFile(Path("s.ris"), file));
    const CtlResult text = RunCtl({"report", Path("s.ris")});
    ASSERT_EQ(text.Code, 0) << text.Err.constData();
    const QByteArrayList report = Printed(text.Out);
    ASSERT_TRUE(report.contains("             M\xFCller, Kai")) << text.Out.constData();
    EXPECT_EQ(report[0], "Z810 SN: Version  ID: K\xFChl,2");

    const CtlResult pdf = RunCtl({"report", Path("s.ris"), "-o", Path("s.pdf")}, NoDisplay());
    ASSERT_EQ(pdf.Code, 0) << pdf.Err.constData();
    const int pages = pdf_text::Pages(Path("s.pdf"));
    EXPECT_GE(pages, 2);
    const QList<QStringList> pageLines = pdf_text::PageLines(Path("s.pdf"));
    EXPECT_EQ(pageLines.size(), pages);
    // Each page has the title block and its number; the report's lines are
    // the text's, exactly.
    const QList<QRegularExpression> title = pdf_text::TitleBlock(
        QStringLiteral("Z810 Settings Report"), QStringLiteral("Indicator SN - Version - ID K\u00FChl,2"));
    const QStringList problems = pdf_text::FrameProblems(pageLines, title);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    const QStringList differences = pdf_text::Differences(report, pdf_text::PageBodies(pageLines, title));
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    // Look at the pages: /tmp/shots-report/ctl-report-N.png when the folder exists.
    if (QFileInfo(QStringLiteral("/tmp/shots-report")).isDir())
        pdf_text::Run(QStringLiteral("pdftoppm"),
                      {"-r", "70", "-png", Path("s.pdf"), QStringLiteral("/tmp/shots-report/ctl-report")});
}

TEST_F(CtlReportTest, FailuresExitWithTheirStatus)
{
    ASSERT_TRUE(WriteFile(Path("s.ris"), Default));
    struct Case
    {
        QStringList Args;
        int Code;
    };
    const Case cases[] = {
        {{"report"}, 2},
        {{"report", Path("s.ris"), Path("t.ris")}, 2},
        {{"report", Path("missing.ris")}, 3},
        {{"report", Path("s.ris"), "-o", Path("no/such/folder/r.pdf")}, 3},
        {{"report", Path("s.ris"), "-o", Path("no/such/folder/r.txt")}, 3},
        // With a connection the indicator is reported: no file.
        {{"--tcp", "127.0.0.1:1", "report", Path("s.ris")}, 2},
    };
    for (const Case &c : cases) {
        const CtlResult r = RunCtl(c.Args);
        EXPECT_EQ(r.Code, c.Code) << c.Args.join(' ').toStdString() << "\n" << r.Err.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("no")));
}

TEST_F(CtlReportTest, IndicatorNotAnsweringExitsOne)
{
    SimProcess sim(Defaults({"--refuse", "ETH"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const CtlResult r = RunCtl(TcpArgs(sim) + QStringList{"--quiet", "--timeout", "5", "report", "-o",
                                                          Path("r.pdf")});
    EXPECT_EQ(r.Code, 1) << r.Err.constData();
    EXPECT_FALSE(QFileInfo::exists(Path("r.pdf")));
}

} // namespace
