/*
 * Gives window tests a private X display with a real window manager: Xvfb on a display number it
 * picks itself, then openbox on that display. The constructor counts as done only once openbox
 * marks the root window through xprop. runChild() runs this same test program on that display with
 * a gtest filter and a marker variable, so the child knows it is the one that should run the
 * checks. The static queries run xprop on the current display, which inside the child is the
 * private one. stop() ends openbox before Xvfb.
 */
#include "WindowManagerDisplay.h"


#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

// runChild sets this in the child's environment, and UnderWindowManager() tests only whether it is
// set.
const char *const ChildVariable = "Z810_UNDER_WINDOW_MANAGER";

// Output of "xprop -root PROPERTY" on the current display, or empty.
QString RootProperty(const QString &Property, const QString &Display = QString())
{
    QProcess xprop;
    // With no Display given, xprop inherits the caller's DISPLAY. This is the case for the static
    // queries run inside the child.
    if (!Display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Display);
        xprop.setProcessEnvironment(env);
    }
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), Property});
    // A timeout or a failing xprop gives an empty string, which WindowIds turns into an empty
    // list.
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// The window ids that "xprop -root" printed for a window or list property.
QList<quint64> WindowIds(const QString &Text)
{
    QList<quint64> ids;
    // Takes every hex token in the order printed, so a line ending "0x400007, 0x600003" gives both
    // ids, with the second last.
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = id.globalMatch(Text); it.hasNext();)
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    return ids;
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay(QSize Screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // xprop is required too, because readiness is detected through it.
    if (xvfb.isEmpty() || openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        m_error = QStringLiteral("Xvfb, openbox or xprop is not installed (scripts/setup installs them)");
        return;
    }
    // Xvfb picks a free display number itself and prints it (-displayfd 1).
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    // A 24-bit screen of the given size, for example "1366x768x24". -nolisten tcp leaves only
    // local connections.
    m_xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb did not start: %1").arg(m_xvfb.errorString());
        return;
    }
    QByteArray number;
    QDeadlineTimer deadline(15000);
    // Reads until a newline arrives, 15 s pass or Xvfb exits.
    while (!number.contains('\n') && !deadline.hasExpired() && m_xvfb.state() == QProcess::Running) {
        m_xvfb.waitForReadyRead(200);
        number += m_xvfb.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb gave no display number: %1")
                     .arg(QString::fromLocal8Bit(m_xvfb.readAllStandardError()));
        stop();
        return;
    }
    // A printed "99" becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_openbox.setProcessEnvironment(env);
    // Merged channels let the readAll below report openbox's stdout and stderr together.
    m_openbox.setProcessChannelMode(QProcess::MergedChannels);
    m_openbox.start(openbox, {QStringLiteral("--sm-disable")});
    if (!m_openbox.waitForStarted(5000)) {
        m_error = QStringLiteral("openbox did not start: %1").arg(m_openbox.errorString());
        stop();
        return;
    }
    // The window manager is ready once it names itself on the root window.
    deadline.setRemainingTime(15000);
    while (!deadline.hasExpired() && m_openbox.state() == QProcess::Running) {
        if (!WindowIds(RootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK"), m_display)).isEmpty()) {
            m_ok = true;
            return;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("openbox did not take the display: %1")
                 .arg(QString::fromLocal8Bit(m_openbox.readAll()));
    stop();
}

WindowManagerDisplay::~WindowManagerDisplay() { stop(); }

void WindowManagerDisplay::stop()
{
    // openbox goes first, since it runs on the display that Xvfb provides.
    for (QProcess *p : {&m_openbox, &m_xvfb}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

int WindowManagerDisplay::runChild(const QString &Filter, QString *Output, int TimeoutMs,
                                   const QStringList &Environment)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Forces xcb in the child, since the test entry keeps any QT_QPA_PLATFORM it inherits and
    // would otherwise fall back to offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    for (const QString &entry : Environment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "A=b=c" sets A to "b=c". These entries come after the fixed
        // ones, so they can override them.
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    const bool ended = child.waitForFinished(TimeoutMs);
    if (!ended) {
        // A child past TimeoutMs is killed. Whatever it printed is still read into Output below.
        child.kill();
        child.waitForFinished(5000);
    }
    if (Output)
        *Output = QString::fromLocal8Bit(child.readAll());
    // Both a timeout and a crash give -1. Otherwise the child's own exit code is returned, where 0
    // means its tests passed.
    if (!ended || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

bool WindowManagerDisplay::UnderWindowManager() { return qEnvironmentVariableIsSet(ChildVariable); }

quint64 WindowManagerDisplay::TopClientWindow()
{
    const QList<quint64> ids = WindowIds(RootProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING")));
    // The stacking list runs from bottom to top, so its last id is the topmost client.
    return ids.isEmpty() ? 0 : ids.last();
}

quint64 WindowManagerDisplay::ActiveWindow()
{
    const QList<quint64> ids = WindowIds(RootProperty(QStringLiteral("_NET_ACTIVE_WINDOW")));
    return ids.isEmpty() ? 0 : ids.first();
}
