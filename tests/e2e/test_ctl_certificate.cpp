// z810ctl cal-cert against the simulator: after a direct calibration, a span
// and a linearisation point, the certificate's text is exactly the expected
// one (times and the user masked), and its PDF holds the same text on
// numbered pages.
#include "CtlRig.h"

#include "common/PdfText.h"
#include "history/HistoryEvent.h"

#include <QRegularExpression>

namespace {

// The text with every time ("2026-12-17 16:20:01 +01:00") as <time> and the
// computer's user as <user>.
QString Masked(QString Text)
{
    Text.replace(
            QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d")),
            QStringLiteral("<time>"));
    Text.replace(QStringLiteral(", by ") + CurrentUserName() + QLatin1Char('\n'),
                 QStringLiteral(", by <user>\n"));
    return Text;
}

// The checksum of the simulator's five blocks, from a backup of them.
int BackupChecksum(const QStringList &Link, const QString &File)
{
    const CtlResult r = RunCtl(Link + QStringList {"cal-backup", "-o", File});
    EXPECT_EQ(r.Code, 0) << r.Err.constData();
    const QByteArray text = ReadFile(File);
    const qsizetype at = text.indexOf("\r\nChecksum=") + 11;
    return at > 11 ? text.mid(at, text.indexOf('\r', at) - at).toInt() : -1;
}

using CtlCertificate = CtlSimTest;

TEST_F(CtlCertificate, TextOfAKnownCalibrationAndItsPdf)
{
    SimProcess sim(Defaults({"--steady", "--cal-steps", "1"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QStringList link = TcpArgs(sim) + QStringList {"--history", Path("history.sqlite")};
    // 125.40 kg on the platform throughout: the direct values make it read
    // 117.90, the span with 125.40 kg puts it right, and point 3 is set at
    // the same weight.
    for (const QStringList &step : {QStringList {"direct", "0.1", "2.1", "--yes", "--save"},
                                    QStringList {"span", "125.40", "--yes", "--save"},
                                    QStringList {"lin", "set", "3", "125.40", "--save"}}) {
        const CtlResult r = RunCtl(link + step);
        ASSERT_EQ(r.Code, 0) << step.join(' ').toStdString() << "\n" << r.Err.constData();
    }
    const int checksum = BackupChecksum(TcpArgs(sim), Path("now.cal"));

    const CtlResult r = RunCtl(
            link + QStringList {"cal-cert", "--text", "--technician", "A. Tester", "-o", Path("cert.pdf")});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    const QString expected = QStringLiteral(R"(Z810 Calibration Certificate

Indicator:   SN 81000417   Version 1.5.3   ID SCALE1
Issued:      <time>
Technician:  A. Tester

Calibration carried out
  <time>  Direct calibration (mV/V): completed, by <user>
    Zero (mV/V): 0.1000
    Span (mV/V): 2.1000
    As found: 125.40 kg   As left: 117.90 kg
    Calibration checksum before: %1   after: %1
    Saved in the indicator: yes
  <time>  Span calibration: completed, by <user>
    Test weight: 125.40 kg
    Span (mV/V): 1.9804
    As found: 117.90 kg   As left: 125.40 kg
    Calibration checksum before: %1   after: %1
    Saved in the indicator: yes
  <time>  Linearisation point set: completed, by <user>
    Point: 3
    Weight: 125.40 kg
    Correction (%): 1
    As found: 125.40 kg   As left: 125.40 kg
    Calibration checksum before: %1   after: %1
    Saved in the indicator: yes
  Test weights used: 125.40 kg (span), 125.40 kg (linearisation point 3)

Calibration in the indicator now
  Zero:                0.1000 mV/V
  Fullscale:           1.9804 mV/V
  Calibration weight:  125.40 kg
  Linearisation points:
    1:
    2:
    3:    1%   125.400 kg
    4:
    5:
    6:
    7:
    8:
    9:
    10:
  Calibration backup checksum: %1
)")
                                     .arg(checksum);
    EXPECT_EQ(Masked(QString::fromLocal8Bit(r.Out)).toStdString(), expected.toStdString());
    EXPECT_TRUE(r.Err.contains("Calibration certificate written to")) << r.Err.constData();

    // The PDF: the same text below each page's title block, pages numbered.
    // A font may set "fi" as one glyph: the text is compared as a person
    // reads it.
    QList<QStringList> pages = pdf_text::PageLines(Path("cert.pdf"));
    for (QStringList &page : pages)
        for (QString &line : page)
            line = line.normalized(QString::NormalizationForm_KC);
    ASSERT_FALSE(pages.isEmpty());
    auto title = pdf_text::TitleBlock(QStringLiteral("Z810 Calibration Certificate"),
                                      QStringLiteral("Indicator SN 81000417 Version 1.5.3 ID SCALE1"));
    title << QRegularExpression(QStringLiteral("Technician: A\\. Tester"));
    EXPECT_EQ(pdf_text::FrameProblems(pages, title).join(QLatin1Char('\n')).toStdString(), "");
    // Below it the text without its heading, indicator and technician.
    QByteArrayList body;
    for (const QString &line : QString::fromLocal8Bit(r.Out).split(QLatin1Char('\n')).mid(2))
        if (!line.startsWith(QStringLiteral("Indicator:")) && !line.startsWith(QStringLiteral("Technician:")))
            body << line.toLocal8Bit();
    EXPECT_EQ(pdf_text::Differences(body, pdf_text::PageBodies(pages, title)).join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(CtlCertificate, WithoutARecordedCalibrationItSaysSoAndAFileNotWrittenIsAnError)
{
    SimProcess sim(Defaults({"--steady"}));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const QStringList link = TcpArgs(sim) + QStringList {"--history", Path("none.sqlite")};
    CtlResult r = RunCtl(link + QStringList {"cal-cert", "--text"});
    ASSERT_EQ(r.Code, 0) << r.Err.constData();
    EXPECT_TRUE(r.Out.contains("\nTechnician:  -\n"));
    EXPECT_TRUE(r.Out.contains(
            "Calibration carried out\n  No calibration of this indicator is recorded in the change history.\n"
            "  Test weights used: none\n"))
            << r.Out.constData();
    EXPECT_TRUE(r.Err.contains("No calibration of indicator SN 81000417 is recorded")) << r.Err.constData();
    EXPECT_FALSE(QFile::exists(Path("none.sqlite"))) << "reading makes no database";

    // A PDF that cannot be written: the reason, exit status 3, no file.
    r = RunCtl(link + QStringList {"cal-cert", "-o", Path("missing/cert.pdf")});
    EXPECT_EQ(r.Code, 3) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("missing/cert.pdf")) << r.Err.constData();
    EXPECT_FALSE(QFileInfo::exists(Path("missing/cert.pdf")));
    r = RunCtl(link + QStringList {"cal-cert"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_TRUE(r.Err.contains("cal-cert needs -o FILE.pdf or --text")) << r.Err.constData();
}

} // namespace
