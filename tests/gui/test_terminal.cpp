// The Test page: the 500-line rule, lines only while the page is shown, and
// commands typed and sent to the simulated indicator with and without
// STX/ETX framing.
#include "test_mainwindow_support.h"

#include "mainwindow/terminal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

TEST(TerminalPage, KeepsAboutFiveHundredLines)
{
    TTerminalPage page;
    for (int i = 1; i <= 501; ++i)
        page.ShowTraffic(QByteArray::number(i));
    EXPECT_EQ(page.LineCount(), 501);
    page.ShowTraffic("502");
    EXPECT_EQ(page.LineCount(), 492);
    EXPECT_EQ(page.Lines().first(), QStringLiteral("11"));
    EXPECT_EQ(page.Lines().last(), QStringLiteral("502"));
    // Up to 500 lines nothing is dropped.
    page.BtnClearClick();
    EXPECT_EQ(page.LineCount(), 0);
    for (int i = 1; i <= 500; ++i)
        page.ShowTraffic(QByteArray::number(i));
    page.ShowTraffic("501");
    EXPECT_EQ(page.LineCount(), 501);
    EXPECT_EQ(page.Lines().first(), QStringLiteral("1"));
}

TEST(TerminalPage, AddsLinesOnlyWhileShownAndKeepsThemMeanwhile)
{
    TTerminalPage page;
    bool shown = true;
    page.IsPageShown = [&shown] { return shown; };
    page.ShowTraffic(">>>IDN?;");
    shown = false;
    page.ShowTraffic("late reply");
    shown = true;
    page.ShowTraffic("\xe9\x7f");
    EXPECT_EQ(page.Lines(), (QStringList{">>>IDN?;", QString::fromLatin1("\xe9\x7f")}));
}

TEST(TerminalPage, SendAndEnterSendTheTextAndKeepIt)
{
    TTerminalPage page;
    QList<QPair<QByteArray, bool>> sent;
    page.SendCommand = [&sent](const QByteArray &t, bool s) { sent.append({t, s}); };
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    EXPECT_EQ(page.CbStxEtx->text(), QStringLiteral("Use STX, ETX"));
    EXPECT_FALSE(page.CbStxEtx->isChecked());
    EXPECT_EQ(page.MemoRx->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(page.MemoRx->isReadOnly());
    page.EdtSendStr->setFocus();
    QTest::keyClicks(page.EdtSendStr, QStringLiteral("IDN?"));
    QTest::keyClick(page.EdtSendStr, Qt::Key_Return);
    EXPECT_EQ(page.EdtSendStr->text(), QStringLiteral("IDN?"));
    EXPECT_EQ(QApplication::focusWidget(), page.EdtSendStr);
    QTest::mouseClick(page.CbStxEtx, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), page.EdtSendStr);
    QTest::mouseClick(page.BtnSend, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), page.EdtSendStr);
    EXPECT_EQ(sent, (QList<QPair<QByteArray, bool>>{{"IDN?", false}, {"IDN?", true}}));
    page.ShowTraffic("x");
    QTest::mouseClick(page.BtnClear, Qt::LeftButton);
    EXPECT_EQ(page.LineCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), page.EdtSendStr);
}

// Typed on the Test page of the real window, against the simulator.
TEST(TerminalPage, EchoesCommandsAndRepliesOfTheIndicator)
{
    SimProcess sim;
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    ViewerHarness h;
    ASSERT_TRUE(h.ConnectTcp(sim.port()));
    TFrmMain &w = h.W();
    TTerminalPage *t = w.Terminal();
    w.ClickPage(w.TSTest);
    ASSERT_EQ(h.Ch().CommsMode(), cmTerminal);
    ASSERT_TRUE(h.WaitQuiet(200));
    t->BtnClearClick();

    const int idn = SimCount(sim, "IDN?");
    QTest::keyClicks(t->EdtSendStr, QStringLiteral("IDN?"));
    QTest::keyClick(t->EdtSendStr, Qt::Key_Return);
    EXPECT_TRUE(ViewerHarness::WaitFor([&] { return SimCount(sim, "IDN?") == idn + 1; }));
    ASSERT_TRUE(ViewerHarness::WaitFor([t] { return t->LineCount() >= 2; }));
    EXPECT_EQ(t->Lines()[0], QStringLiteral(">>>IDN?;"));
    EXPECT_TRUE(t->Lines()[1].contains(QStringLiteral("81000417,1.5.3"))) 
        << t->Lines()[1].toStdString();

    // Framed: no ";" added or shown.
    t->BtnClearClick();
    t->CbStxEtx->setChecked(true);
    t->EdtSendStr->setText(QStringLiteral("ENU?"));
    t->BtnSend->click();
    ASSERT_TRUE(ViewerHarness::WaitFor([t] { return t->LineCount() >= 2; }));
    EXPECT_EQ(t->Lines(), (QStringList{">>>ENU?", "2"}));
    EXPECT_EQ(SimCount(sim, "ENU?"), 2); // the identification's and this one

    // An empty text sends nothing.
    t->BtnClearClick();
    t->EdtSendStr->clear();
    t->BtnSend->click();
    QApplication::processEvents();
    EXPECT_EQ(t->LineCount(), 0);

    // Replies that come while another page is shown do not appear later.
    w.ClickPage(w.TSLog);
    h.Ch().SendCommand("IDN?");
    ASSERT_TRUE(h.WaitQuiet(200));
    w.ClickPage(w.TSTest);
    EXPECT_EQ(t->LineCount(), 0);
}
