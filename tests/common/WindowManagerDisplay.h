// WindowManagerDisplay: an X display of its own with a real window manager
// (Xvfb and openbox), for window tests whose outcome depends on how a window
// manager stacks windows. The test suite runs on Qt's offscreen platform, so
// such a test runs its checks in a child: this test program again, on the
// xcb platform of the display, with a filter naming the checks.
//
//   WindowManagerDisplay wm;                       // 1366x768 unless given
//   if (!wm.ok()) GTEST_SKIP() << wm.error();      // no Xvfb or openbox
//   QString output;
//   EXPECT_EQ(wm.runChild("Suite.Checks", &output), 0) << output;
//
// In the child, UnderWindowManager() is true; the checks skip elsewhere.
// TopClientWindow() and ActiveWindow() read the window manager's stacking
// order and focus from the root window (with xprop).
//
// The destructor stops openbox and Xvfb.
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

class WindowManagerDisplay
{
public:
    explicit WindowManagerDisplay(QSize Screen = QSize(1366, 768));
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay &) = delete;
    WindowManagerDisplay &operator=(const WindowManagerDisplay &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // ":N", the display's name.
    QString display() const { return m_display; }

    // Runs this test program on the display with --gtest_filter=Filter and
    // waits for it (at most TimeoutMs); its exit code, -1 when it did not end.
    // Output receives what it printed. Extra environment: NAME=VALUE entries.
    int runChild(const QString &Filter, QString *Output, int TimeoutMs = 240000,
                 const QStringList &Environment = {});

    // True in a child started by runChild.
    static bool UnderWindowManager();
    // The client window the window manager stacks on top (the last of
    // _NET_CLIENT_LIST_STACKING), and the one it made active; 0 when unknown.
    static quint64 TopClientWindow();
    static quint64 ActiveWindow();

private:
    void stop();

    bool m_ok = false;
    QString m_error;
    QString m_display;
    QProcess m_xvfb;
    QProcess m_openbox;
};
