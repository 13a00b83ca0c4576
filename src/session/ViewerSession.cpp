#include "session/ViewerSession.h"

#include "config/VersionInfo.h"
#include "config/ConfigStore.h"
#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "config/UserInteraction.h"
#include "logging/LogControl.h"
#include "settings/SettingsFile.h"
#include "session/SettingsTransfer.h"
#include "settings/SettingsFields.h"

#include <QCoreApplication>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

using BusyScope = CommandChannel::BusyScope;
using ModeScope = CommandChannel::ModeScope;

// ---------------------------------------------------------------- session

ViewerSession::ViewerSession(ConfigStore &Store, UserInteraction &Ui, ViewerHooks &Hooks,
                             QObject *Parent)
    : QObject(Parent), m_store(Store), m_ui(Ui), m_hooks(Hooks), m_channel(Ui)
{
    m_transfer = std::make_unique<SettingsTransfer>(
        [this](const QByteArray &Command) { m_channel.SendCommand(Command, false); },
        [this] { m_channel.ReportNotResponding(); });
    connect(&m_channel, &CommandChannel::transferReplyReceived, this,
            [this](const QByteArray &Reply) { m_transfer->TrafficReply(Reply); });
    connect(&m_channel, &CommandChannel::logReplyReceived, this,
            [this](const QByteArray &Reply) { m_log.LogReply(Reply); });
    connect(&m_channel, &CommandChannel::ticked, this, &ViewerSession::ReconnectTick);
}

ViewerSession::~ViewerSession()
{
    // The link must not call back into a half-destroyed session.
    if (IndicatorLink *link = m_channel.Link())
        link->disconnect(this);
}

bool ViewerSession::Connected() const { return m_channel.Link() && m_channel.Link()->IsOpen(); }

void ViewerSession::InstallLink(std::unique_ptr<IndicatorLink> Link)
{
    if (IndicatorLink *old = m_channel.Link())
        old->disconnect(this);
    IndicatorLink *link = Link.get();
    m_channel.SetLink(std::move(Link));
    connect(link, &IndicatorLink::connected, this, &ViewerSession::LinkConnected);
    connect(link, &IndicatorLink::disconnected, this, &ViewerSession::LinkDisconnected);
    connect(link, &IndicatorLink::errorOccurred, this, [this](const QString &Text) {
        // A failed retry is expected while the indicator is away; a box
        // every two seconds would bury the window.
        if (m_reconnecting) {
            CommsLog(QStringLiteral("Reconnecting: ") + Text);
            return;
        }
        m_ui.ShowError(Text);
        emit linkError(Text);
    });
}

void ViewerSession::ToggleConnection(
    const std::function<std::unique_ptr<IndicatorLink>(int &UnitAddress)> &Factory)
{
    m_channel.SetTimeoutTicks(m_store.GetActiveTimeout());
    if (Connected()) {
        // Its OnDisconnect puts the window into the disconnected state; the
        // closed link stays in place until the next connection.
        CloseOnRequest();
        UpdateStatusPanel();
        return;
    }
    int unitAddress = m_channel.UnitAddress();
    std::unique_ptr<IndicatorLink> link = Factory ? Factory(unitAddress) : nullptr;
    if (link)
        StopReconnecting();
    // The dialog may have changed the connection type.
    m_channel.SetTimeoutTicks(m_store.GetActiveTimeout());
    if (!link)
        return;
    m_channel.SetUnitAddress(unitAddress);
    InstallLink(std::move(link));
    m_channel.ResetChannel();
    m_channel.Link()->Open();
    UpdateStatusPanel();
}

void ViewerSession::ConnectStored()
{
    ConnectWith(LinkSettings::FromStore(m_store), m_store.GetActiveTimeout());
}

void ViewerSession::ConnectWith(const LinkSettings &Settings, int TimeoutTicks)
{
    StopReconnecting();
    if (Connected())
        CloseOnRequest();
    m_channel.SetTimeoutTicks(TimeoutTicks > 0                  ? TimeoutTicks
                             : Settings.ConnectionType == 1 ? m_store.GetTcpTimeout()
                                                            : m_store.GetSerTimeout());
    m_channel.SetUnitAddress(UnitAddress(Settings));
    InstallLink(CreateLink(Settings));
    m_channel.ResetChannel();
    m_channel.Link()->Open();
    UpdateStatusPanel();
}

void ViewerSession::LinkConnected(IndicatorLink *)
{
    CommsLog(QStringLiteral("TFrmMain.FIOInterfaceConnect: Connected to indicator"));
    m_linkUp = true;
    const bool again = m_reconnecting;
    if (again) {
        m_reconnecting = false;
        emit reconnectingChanged(false, QString());
    }
    SetConnected(true);
    if (again && Connected()) {
        RestoreAfterReconnect();
        emit reconnected();
    }
    m_beforeLoss.reset();
}

void ViewerSession::RestoreAfterReconnect()
{
    if (!m_beforeLoss || !m_beforeLoss->PagesVisible || m_settings.SerialNumber.isEmpty() ||
        m_settings.SerialNumber != m_beforeLoss->Settings.SerialNumber)
        return;
    // The identity fields the connection forgot come back from the models
    // of before the loss; the firmware reported now stays.
    for (auto [now, before] : {std::pair{&m_settings, &m_beforeLoss->Settings},
                               std::pair{&m_instrumentSettings, &m_beforeLoss->InstrumentSettings}}) {
        now->Address = before->Address;
        now->UnitId = before->UnitId;
        if (now == &m_instrumentSettings) {
            now->SerialNumber = before->SerialNumber;
            now->FirmwareVersion = before->FirmwareVersion;
            now->IdnField4 = before->IdnField4;
            now->OptionCode = before->OptionCode;
        }
    }
    m_settingsPagesVisible = true;
    emit settingsAvailableChanged(true, false);
    UpdateStatusPanel();
}

void ViewerSession::LinkDisconnected(IndicatorLink *Sender)
{
    CommsLog(QStringLiteral("TFrmMain.FIOInterfaceDisconnect: Disconnected from indicator"));
    const bool lost = m_linkUp && !m_closingOnRequest && !m_channel.Closing();
    m_linkUp = false;
    if (lost)
        m_beforeLoss = StateBeforeLoss{m_settingsPagesVisible, m_settings, m_instrumentSettings};
    // What used the link ends with it; the person is told once.
    const bool inUse = m_channel.TransferBusy() || m_channel.CalBusy() || m_channel.LogMode() != 0;
    // A transfer on the link cannot go on: it ends now, not after its retries.
    m_transfer->LinkClosed();
    if (lost && inUse && m_reportsLostLink)
        m_ui.ShowMessage(QStringLiteral("Instrument Not Connected"));
    SetConnected(false);
    if (lost && m_mayReconnect && !m_reconnecting && m_store.GetReconnectAutomatically() && Sender &&
        Sender == m_channel.Link()) {
        m_reconnecting = true;
        m_retryTicksLeft = ReconnectTicks;
        const QString text = ReconnectingText(Sender->Description());
        CommsLog(text);
        emit reconnectingChanged(true, text);
    }
}

void ViewerSession::CloseOnRequest()
{
    m_closingOnRequest = true;
    m_channel.Link()->Close();
    m_closingOnRequest = false;
}

void ViewerSession::StopReconnecting()
{
    if (!m_reconnecting)
        return;
    m_reconnecting = false;
    m_beforeLoss.reset();
    // A connection attempt still under way is abandoned.
    if (IndicatorLink *link = m_channel.Link(); link && !link->IsOpen())
        CloseOnRequest();
    emit reconnectingChanged(false, QString());
}

QString ViewerSession::ReconnectingText(const QString &Link)
{
    return QStringLiteral("Connection to the indicator lost \u2014 reconnecting to %1\u2026").arg(Link);
}

void ViewerSession::ReconnectTick()
{
    if (!m_reconnecting || --m_retryTicksLeft > 0)
        return;
    m_retryTicksLeft = ReconnectTicks;
    // Opening may connect at once (serial), and connecting waits a second
    // with the event loop running: not inside the tick.
    QMetaObject::invokeMethod(this, &ViewerSession::RetryOpen, Qt::QueuedConnection);
}

void ViewerSession::RetryOpen()
{
    IndicatorLink *link = m_channel.Link();
    if (!m_reconnecting || !link || link->IsOpen() || m_channel.Closing())
        return;
    m_channel.ResetChannel();
    link->Open();
}

void ViewerSession::SetConnected(bool IsConnected)
{
    if (IsConnected) {
        // About a second, with the window alive, before anything is sent.
        m_channel.WaitTicks(100);
        // The link closed during the pause: its OnDisconnect has already put
        // the window into the disconnected state, which must stay.
        if (!Connected())
            return;
    }
    // The Settings and Calibration tabs are hidden either way; a read or a
    // file load shows them again.
    m_settingsPagesVisible = false;
    emit settingsAvailableChanged(false, false);
    emit linkOpenChanged(IsConnected);
    if (IsConnected) {
        if (m_pageShown == ViewerPage::Display)
            m_channel.SetMode(ModeRuleForPage(ViewerPage::Display).Mode);
        ForgetIdentity();
        IdentifyInstrument();
        m_channel.StartPolling();
    } else {
        m_channel.EnterClosedState();
        BlankAndRedraw(true);
        m_settings.SerialNumber.clear();
        UpdateStatusPanel();
        m_log.End();
        emit logEndedWithLink();
    }
    emit connectionChanged(IsConnected);
}

void ViewerSession::ForgetIdentity()
{
    // The unit, its id and version came from the previous indicator; the
    // identification (or a read) fills them in for this one.
    const IndicatorSettings blank;
    for (IndicatorSettings *m : {&m_settings, &m_instrumentSettings}) {
        m->Address = blank.Address;
        m->UnitId = blank.UnitId;
        m->SerialNumber = blank.SerialNumber;
        m->FirmwareVersion = blank.FirmwareVersion;
        m->IdnField4 = blank.IdnField4;
        m->OptionCode = blank.OptionCode;
    }
    UpdateStatusPanel();
}

void ViewerSession::IdentifyInstrument()
{
    emit busyChanged(true);
    // Stops a weight stream that the indicator may still be sending.
    m_channel.SendCommand("S98;STP;");
    const QByteArray prefix = CommandChannel::AddressPrefix(m_channel.UnitAddress());
    m_idnAnswered = m_channel.SendAndWait(prefix + "IDN?;", false,
                                        [this](const QByteArray &r) { ReplyIdn(r); }, "IDN");
    UpdateStatusPanel();
    m_channel.QueryInt(prefix + "ENU?;", "ENU");
    emit busyChanged(false);
    // Changes not sent to one indicator are not owed to another: its
    // settings are read before anything is written to it.
    if (!m_settings.SerialNumber.isEmpty()) {
        if (!m_identifiedSerial.isEmpty() && m_settings.SerialNumber != m_identifiedSerial &&
            !m_settingsSent) {
            m_settingsSent = true;
            UpdateStatusPanel();
        }
        m_identifiedSerial = m_settings.SerialNumber;
    }
    VersionAdvice(m_settings.FirmwareVersion);
}

void ViewerSession::ReplyIdn(const QByteArray &Reply)
{
    IndicatorSettings scratch;
    scratch.ApplyLines({"IDN" + Reply});
    // UnitId comes from reading the settings, not from here.
    m_settings.SerialNumber = scratch.SerialNumber;
    m_settings.FirmwareVersion = scratch.FirmwareVersion;
    m_settings.IdnField4 = scratch.IdnField4;
    m_settings.OptionCode = scratch.OptionCode;
    if (!scratch.SerialNumber.isEmpty())
        m_identifiedUnitId = scratch.UnitId;
    m_channel.EndWait(true);
}

void ViewerSession::VersionAdvice(const QByteArray &Version)
{
    QString major, minor, release;
    GetViewerVersionParts(major, minor, release);
    const QString v = QString::fromLatin1(PrintableText(Version));
    const qsizetype dot1 = v.indexOf(QLatin1Char('.'));
    if (dot1 < 0)
        return;
    const QString indicatorMajor = v.left(dot1);
    const QString rest = v.mid(dot1 + 1);
    const qsizetype dot2 = rest.indexOf(QLatin1Char('.'));
    if (dot2 < 0)
        return;
    const QString indicatorMinor = rest.left(dot2);
    if (indicatorMajor != major || indicatorMinor != minor)
        m_ui.ShowWarning(QStringLiteral("It is recommended that the viewer version (%1.%2.x) and "
                                       "indicator version (%3.%4.x) match.")
                            .arg(major, minor, indicatorMajor, indicatorMinor));
}

QString ViewerSession::InstrumentStatusText() const
{
    QString port;
    if (Connected())
        port = QStringLiteral("Port: %1").arg(m_channel.Link()->Description());
    if (m_settings.SerialNumber.isEmpty())
        return port;
    // The identity as the indicator gave it, without its control characters.
    return QStringLiteral("Unit %1, SN: %2, Version %3, ID: %4, ")
               .arg(QString::number(m_settings.Address),
                    QString::fromLatin1(PrintableText(m_settings.SerialNumber)),
                    QString::fromLatin1(PrintableText(m_settings.FirmwareVersion)),
                    QString::fromLatin1(PrintableText(m_settings.UnitId))) +
           port;
}

void ViewerSession::UpdateStatusPanel()
{
    emit statusChanged(InstrumentStatusText(), m_settingsSent);
}

void ViewerSession::SetClock(IndicatorSettings &Model, const QDateTime &When)
{
    const QDate d = When.date();
    const QTime t = When.time();
    Model.ClockHour = t.hour();
    Model.ClockMinute = t.minute();
    Model.ClockSecond = t.second();
    Model.ClockDay = d.day();
    Model.ClockMonth = d.month();
    Model.ClockYear = d.year() >= 2000 ? d.year() - 2000 : d.year();
}

bool ViewerSession::NoteEditedSettings()
{
    QByteArrayList a, b;
    m_settings.BuildSetCommands(a);
    m_instrumentSettings.BuildSetCommands(b);
    RemoveCommonLines(a, b);
    if (a.isEmpty())
        return false;
    if (m_settingsSent) {
        m_settingsSent = false;
        UpdateStatusPanel();
    }
    return true;
}

void ViewerSession::CheckSettingsSent()
{
    QByteArrayList a, b;
    m_settings.BuildSetCommands(a);
    m_instrumentSettings.BuildSetCommands(b);
    RemoveCommonLines(a, b);
    if (!a.isEmpty())
        m_settingsSent = false;
    UpdateStatusPanel();
}

// ---------------------------------------------------------------- ending

void ViewerSession::RelockForExit(bool AwaitOwed)
{
    if (!Connected())
        return;
    // A set command of a write, the passcode or a calibration step may still
    // await its answer.
    const bool owed = (!m_transfer->Finished() && m_transfer->Awaiting()) || m_channel.Waiting();
    if (!m_transfer->Finished())
        m_transfer->Cancel();
    const bool unlocked = m_channel.Unlocked();
    // That answer comes first (or not within a time-out): it tells whether a
    // set line was taken (a write's summary counts it), and it is not taken
    // for the relock's.
    if (owed && (unlocked || AwaitOwed)) {
        qint64 replies = 0;
        const auto counter =
            connect(&m_channel, &CommandChannel::replyDispatched, this, [&replies] { ++replies; });
        const qint64 start = m_channel.TickCount();
        while (Connected() && replies == 0 && m_channel.TickCount() - start < m_channel.TimeoutTicks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        disconnect(counter);
    }
    // The relock's answer is not the set line's.
    m_transfer->ForgetStopping();
    if (!unlocked)
        return;
    // Within a wait for an answer that has just come, the relock's result
    // becomes that wait's result too: harmless, the link closes next and
    // nothing more goes out.
    m_channel.SendAndWait("PCD", false, m_channel.Handler(&CommandChannel::ReplyAck), "PCD");
}

// ---------------------------------------------------------------- files

bool ViewerSession::SaveSettingsFile(const QString &FileName)
{
    QByteArrayList lines;
    QString error;
    if (!m_settings.BuildSetCommands(lines, &error) || !WriteSettingsFile(FileName, lines, &error)) {
        m_ui.ShowError(error);
        return false;
    }
    return true;
}

bool ViewerSession::OpenSettingsFile(const QString &FileName)
{
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(FileName, lines, &error)) {
        m_ui.ShowError(error);
        return false;
    }
    return OpenSettingsFile(lines, FileName);
}

bool ViewerSession::OpenSettingsFile(const QByteArrayList &Lines, const QString &FileName)
{
    if (Connected()) {
        bool answered = false;
        {
            BusyScope busy(m_channel, BusyScope::Transfer);
            answered = m_channel.SendAndWait("WFP?", false,
                                            [this](const QByteArray &r) { ReplyWfp(r); }, "WFP");
        }
        if (!answered)
            return false;
    }
    const QStringList notTaken = NotTakenLines(Lines, m_settings.ApplyLines(Lines));
    emit settingsReplaced();
    m_hooks.SettingsToControls();
    m_settingsPagesVisible = true;
    emit settingsAvailableChanged(true, true);
    // The status panel stops showing the unit line until the next
    // identification or read.
    m_settings.SerialNumber.clear();
    m_settingsSent = false;
    m_settingsFile = FileName;
    UpdateStatusPanel();
    if (!notTaken.isEmpty())
        m_ui.ShowWarning(NotTakenMessage(FileName, notTaken));
    return true;
}

void ViewerSession::ReplyWfp(const QByteArray &Reply)
{
    ReplyFields parser;
    parser.Parse(m_channel.ReplyTag() + Reply, true);
    int port = 0;
    if (parser.GetInt(1, 0, 9999, port)) {
        m_settings.ActivePort = port;
        m_channel.EndWaitWithValue(port);
    }
}
