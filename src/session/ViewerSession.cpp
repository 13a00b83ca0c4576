#include "session/ViewerSession.h"

#include "config/CEVersionInfo.h"
#include "config/dmViewer.h"
#include "link/CommsLog.h"
#include "link/PrintableText.h"
#include "link/UserInteraction.h"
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

ViewerSession::ViewerSession(TdatViewer &Store, UserInteraction &Ui, ViewerHooks &Hooks,
                             QObject *Parent)
    : QObject(Parent), FStore(Store), FUi(Ui), FHooks(Hooks), FChannel(Ui)
{
    FTransfer = std::make_unique<SettingsTransfer>(
        [this](const QByteArray &Command) { FChannel.SendCommand(Command, false); },
        [this] { FChannel.ReportNotResponding(); });
    LinkLost = [this] { FUi.ShowMessage(QStringLiteral("Instrument Not Connected")); };
    FChannel.Consumers.TrafficReply = [this](const QByteArray &Reply) {
        FTransfer->TrafficReply(Reply);
    };
    FChannel.Consumers.LogReply = [this](const QByteArray &Reply) { FLog.LogReply(Reply); };
    connect(&FChannel, &CommandChannel::Ticked, this, &ViewerSession::ReconnectTick);
}

ViewerSession::~ViewerSession()
{
    // The link must not call back into a half-destroyed session.
    if (TIOIface *link = FChannel.Link())
        link->disconnect(this);
}

bool ViewerSession::Connected() const { return FChannel.Link() && FChannel.Link()->IsOpen(); }

void ViewerSession::InstallLink(std::unique_ptr<TIOIface> Link)
{
    if (TIOIface *old = FChannel.Link())
        old->disconnect(this);
    TIOIface *link = Link.get();
    FChannel.SetLink(std::move(Link));
    connect(link, &TIOIface::OnConnect, this, &ViewerSession::FIOInterfaceConnect);
    connect(link, &TIOIface::OnDisconnect, this, &ViewerSession::FIOInterfaceDisconnect);
    connect(link, &TIOIface::OnError, this, [this](const QString &Text) {
        // A failed retry is expected while the indicator is away; a box
        // every two seconds would bury the window.
        if (FReconnecting) {
            CommsLog(QStringLiteral("Reconnecting: ") + Text);
            return;
        }
        FUi.ShowError(Text);
        emit LinkError(Text);
    });
}

void ViewerSession::ToggleConnection(
    const std::function<std::unique_ptr<TIOIface>(int &UnitAddress)> &Factory)
{
    FChannel.SetTimeoutTicks(FStore.GetActiveTimeout());
    if (Connected()) {
        // Its OnDisconnect puts the window into the disconnected state; the
        // closed link stays in place until the next connection.
        CloseOnRequest();
        UpdateStatusPanel();
        return;
    }
    int unitAddress = FChannel.UnitAddress();
    std::unique_ptr<TIOIface> link = Factory ? Factory(unitAddress) : nullptr;
    if (link)
        StopReconnecting();
    // The dialog may have changed the connection type.
    FChannel.SetTimeoutTicks(FStore.GetActiveTimeout());
    if (!link)
        return;
    FChannel.SetUnitAddress(unitAddress);
    InstallLink(std::move(link));
    FChannel.ResetChannel();
    FChannel.Link()->Open();
    UpdateStatusPanel();
}

void ViewerSession::ConnectStored()
{
    ConnectWith(LinkSettings::FromStore(FStore), FStore.GetActiveTimeout());
}

void ViewerSession::ConnectWith(const LinkSettings &Settings, int TimeoutTicks)
{
    StopReconnecting();
    if (Connected())
        CloseOnRequest();
    FChannel.SetTimeoutTicks(TimeoutTicks > 0                  ? TimeoutTicks
                             : Settings.ConnectionType == 1 ? FStore.GetTcpTimeout()
                                                            : FStore.GetSerTimeout());
    FChannel.SetUnitAddress(UnitAddress(Settings));
    InstallLink(CreateLink(Settings));
    FChannel.ResetChannel();
    FChannel.Link()->Open();
    UpdateStatusPanel();
}

void ViewerSession::FIOInterfaceConnect(TIOIface *)
{
    CommsLog(QStringLiteral("TFrmMain.FIOInterfaceConnect: Connected to indicator"));
    FLinkUp = true;
    const bool again = FReconnecting;
    if (again) {
        FReconnecting = false;
        emit ReconnectingChanged(false, QString());
    }
    SetConnected(true);
    if (again && Connected()) {
        RestoreAfterReconnect();
        emit Reconnected();
    }
    FBeforeLoss.reset();
}

void ViewerSession::RestoreAfterReconnect()
{
    if (!FBeforeLoss || !FBeforeLoss->PagesVisible || FSettings.SerialNumber.isEmpty() ||
        FSettings.SerialNumber != FBeforeLoss->Settings.SerialNumber)
        return;
    // The identity fields the connection forgot come back from the models
    // of before the loss; the firmware reported now stays.
    for (auto [now, before] : {std::pair{&FSettings, &FBeforeLoss->Settings},
                               std::pair{&FInstrumentSettings, &FBeforeLoss->InstrumentSettings}}) {
        now->Address = before->Address;
        now->UnitId = before->UnitId;
        if (now == &FInstrumentSettings) {
            now->SerialNumber = before->SerialNumber;
            now->FirmwareVersion = before->FirmwareVersion;
            now->IdnField4 = before->IdnField4;
            now->OptionCode = before->OptionCode;
        }
    }
    FSettingsPagesVisible = true;
    FHooks.ShowSettingsPages(true, false);
    UpdateStatusPanel();
}

void ViewerSession::FIOInterfaceDisconnect(TIOIface *Sender)
{
    CommsLog(QStringLiteral("TFrmMain.FIOInterfaceDisconnect: Disconnected from indicator"));
    const bool lost = FLinkUp && !FClosingOnRequest && !FChannel.Closing();
    FLinkUp = false;
    if (lost)
        FBeforeLoss = TBeforeLoss{FSettingsPagesVisible, FSettings, FInstrumentSettings};
    // What used the link ends with it; the person is told once.
    const bool inUse = FChannel.TransferBusy() || FChannel.CalBusy() || FChannel.LogMode() != 0;
    // A transfer on the link cannot go on: it ends now, not after its retries.
    FTransfer->LinkClosed();
    if (lost && inUse && LinkLost)
        LinkLost();
    SetConnected(false);
    if (lost && MayReconnect && !FReconnecting && FStore.GetReconnectAutomatically() && Sender &&
        Sender == FChannel.Link()) {
        FReconnecting = true;
        FRetryTicksLeft = ReconnectTicks;
        const QString text = ReconnectingText(Sender->Description());
        CommsLog(text);
        emit ReconnectingChanged(true, text);
    }
}

void ViewerSession::CloseOnRequest()
{
    FClosingOnRequest = true;
    FChannel.Link()->Close();
    FClosingOnRequest = false;
}

void ViewerSession::StopReconnecting()
{
    if (!FReconnecting)
        return;
    FReconnecting = false;
    FBeforeLoss.reset();
    // A connection attempt still under way is abandoned.
    if (TIOIface *link = FChannel.Link(); link && !link->IsOpen())
        CloseOnRequest();
    emit ReconnectingChanged(false, QString());
}

QString ViewerSession::ReconnectingText(const QString &Link)
{
    return QStringLiteral("Connection to the indicator lost \u2014 reconnecting to %1\u2026").arg(Link);
}

void ViewerSession::ReconnectTick()
{
    if (!FReconnecting || --FRetryTicksLeft > 0)
        return;
    FRetryTicksLeft = ReconnectTicks;
    // Opening may connect at once (serial), and connecting waits a second
    // with the event loop running: not inside the tick.
    QMetaObject::invokeMethod(this, &ViewerSession::RetryOpen, Qt::QueuedConnection);
}

void ViewerSession::RetryOpen()
{
    TIOIface *link = FChannel.Link();
    if (!FReconnecting || !link || link->IsOpen() || FChannel.Closing())
        return;
    FChannel.ResetChannel();
    link->Open();
}

void ViewerSession::SetConnected(bool IsConnected)
{
    if (IsConnected) {
        // About a second, with the window alive, before anything is sent.
        FChannel.WaitTicks(100);
        // The link closed during the pause: its OnDisconnect has already put
        // the window into the disconnected state, which must stay.
        if (!Connected())
            return;
    }
    // The Settings and Calibration tabs are hidden either way; a read or a
    // file load shows them again.
    FSettingsPagesVisible = false;
    FHooks.ShowSettingsPages(false, false);
    FHooks.ConnectedChanged(IsConnected);
    if (IsConnected) {
        if (FHooks.DisplayPageShown())
            FChannel.SetMode(ModeRuleForPage(ViewerPage::Display).Mode);
        ForgetIdentity();
        IdentifyInstrument();
        FChannel.StartPolling();
    } else {
        FChannel.EnterClosedState();
        BlankAndRedraw(true);
        FSettings.SerialNumber.clear();
        UpdateStatusPanel();
        FLog.End();
        FHooks.StopLogging();
    }
    emit ConnectionChanged(IsConnected);
}

void ViewerSession::ForgetIdentity()
{
    // The unit, its id and version came from the previous indicator; the
    // identification (or a read) fills them in for this one.
    const Tdata7300 blank;
    for (Tdata7300 *m : {&FSettings, &FInstrumentSettings}) {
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
    FHooks.BusyCursor(true);
    // Stops a weight stream that the indicator may still be sending.
    FChannel.SendCommand("S98;STP;");
    const QByteArray prefix = CommandChannel::AddressPrefix(FChannel.UnitAddress());
    FIdnAnswered = FChannel.SendAndWait(prefix + "IDN?;", false,
                                        [this](const QByteArray &r) { ReplyIdn(r); }, "IDN");
    UpdateStatusPanel();
    FChannel.QueryInt(prefix + "ENU?;", "ENU");
    FHooks.BusyCursor(false);
    // Changes not sent to one indicator are not owed to another: its
    // settings are read before anything is written to it.
    if (!FSettings.SerialNumber.isEmpty()) {
        if (!FIdentifiedSerial.isEmpty() && FSettings.SerialNumber != FIdentifiedSerial &&
            !FSettingsSent) {
            FSettingsSent = true;
            UpdateStatusPanel();
        }
        FIdentifiedSerial = FSettings.SerialNumber;
    }
    VersionAdvice(FSettings.FirmwareVersion);
}

void ViewerSession::ReplyIdn(const QByteArray &Reply)
{
    Tdata7300 scratch;
    scratch.ApplyLines({"IDN" + Reply});
    // UnitId comes from reading the settings, not from here.
    FSettings.SerialNumber = scratch.SerialNumber;
    FSettings.FirmwareVersion = scratch.FirmwareVersion;
    FSettings.IdnField4 = scratch.IdnField4;
    FSettings.OptionCode = scratch.OptionCode;
    FChannel.EndWait(true);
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
        FUi.ShowWarning(QStringLiteral("It is recommended that the viewer version (%1.%2.x) and "
                                       "indicator version (%3.%4.x) match.")
                            .arg(major, minor, indicatorMajor, indicatorMinor));
}

QString ViewerSession::InstrumentStatusText() const
{
    QString port;
    if (Connected())
        port = QStringLiteral("Port: %1").arg(FChannel.Link()->Description());
    if (FSettings.SerialNumber.isEmpty())
        return port;
    // The identity as the indicator gave it, without its control characters.
    return QStringLiteral("Unit %1, SN: %2, Version %3, ID: %4, ")
               .arg(QString::number(FSettings.Address),
                    QString::fromLatin1(PrintableText(FSettings.SerialNumber)),
                    QString::fromLatin1(PrintableText(FSettings.FirmwareVersion)),
                    QString::fromLatin1(PrintableText(FSettings.UnitId))) +
           port;
}

void ViewerSession::UpdateStatusPanel()
{
    FHooks.StatusPanelChanged(InstrumentStatusText(), FSettingsSent);
}

void ViewerSession::SetClock(Tdata7300 &Model, const QDateTime &When)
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

bool ViewerSession::NoteEditedSettings(const Tdata7300 &Edited)
{
    QByteArrayList a, b;
    Edited.BuildSetCommands(a);
    FInstrumentSettings.BuildSetCommands(b);
    RemoveCommonLines(a, b);
    if (a.isEmpty())
        return false;
    if (FSettingsSent) {
        FSettingsSent = false;
        UpdateStatusPanel();
    }
    return true;
}

void ViewerSession::CheckSettingsSent()
{
    QByteArrayList a, b;
    FSettings.BuildSetCommands(a);
    FInstrumentSettings.BuildSetCommands(b);
    RemoveCommonLines(a, b);
    if (!a.isEmpty())
        FSettingsSent = false;
    UpdateStatusPanel();
}

// ---------------------------------------------------------------- transfers

void ViewerSession::BlankAndRedraw(bool AllOn)
{
    FChannel.BlankDisplay(AllOn);
    if (FChannel.Consumers.DisplayLcd)
        FChannel.Consumers.DisplayLcd->Redraw();
}

bool ViewerSession::RunTransfer(const QString &Caption, bool Reading)
{
    FTransfer->Caption = Caption;
    // A read takes only replies that decode as settings; a write takes any
    // reply but "?" as the acknowledgement.
    FTransfer->Accepts = Reading ? std::function<bool(const QByteArray &)>(&Tdata7300::TakesLine)
                                 : nullptr;
    FTransfer->SetAnimating(true);
    FTransfer->FormActivate();
    const bool ok = FHooks.RunTransfer(*FTransfer);
    if (!Reading)
        AwaitStoppingReply();
    // Sendings left unanswered may still be answered; those replies are not
    // for what follows.
    FChannel.ExpectLateReplies(FTransfer->Unanswered());
    return ok && FTransfer->GetResult() == SettingsTransfer::Ok;
}

void ViewerSession::AwaitStoppingReply()
{
    // A set command sent just before the stop may still be acknowledged: it
    // was taken then, and its answer must not pass for the save's.
    const qint64 start = FChannel.TickCount();
    while (!FTransfer->StoppingCommand().isEmpty() && Connected() &&
           FChannel.TickCount() - start < FChannel.TimeoutTicks())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // Whatever comes later answers what follows, not this.
    FTransfer->ForgetStopping();
}

void ViewerSession::EnterPage(ViewerPage Page, const std::function<void()> &BeforePolling)
{
    const PageModeRule rule = ModeRuleForPage(Page);
    if (rule.SetsMode)
        FChannel.SetMode(rule.Mode);
    if (rule.Identifies)
        IdentifyInstrument();
    if (BeforePolling)
        BeforePolling();
    // A timed log asks for the weight from the poll thread, which another
    // page may have ended.
    if (rule.StartsPolling || (Page == ViewerPage::Log && FLog.LogMode() == 2))
        FChannel.StartPolling();
}

TChartConfig ViewerSession::LogChartConfig(const TLogSetup &Setup) const
{
    return ChartConfigFromSettings(FSettings, Setup.SampleInterval);
}

bool ViewerSession::StartLog(const TLogSetup &Setup)
{
    if (!Connected()) {
        FUi.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    PrepareLog(Setup);
    BeginLog(Setup.LogMode());
    return true;
}

TChartConfig ViewerSession::PrepareLog(const TLogSetup &Setup)
{
    FLog.Clear();
    const TChartConfig config = LogChartConfig(Setup);
    FLog.ApplyConfig(config, Setup);
    FLog.SetOrigin(LogOrigin(config));
    return config;
}

TLogOrigin ViewerSession::LogOrigin(const TChartConfig &Config) const
{
    // The identification fills the working model; a read fills both, and a
    // settings file opened since may have blanked the serial number or
    // brought another id.
    const auto either = [](const QByteArray &First, const QByteArray &Second) {
        return First.isEmpty() ? Second : First;
    };
    TLogOrigin o;
    o.SerialNumber = either(FSettings.SerialNumber, FInstrumentSettings.SerialNumber);
    o.FirmwareVersion = either(FSettings.FirmwareVersion, FInstrumentSettings.FirmwareVersion);
    o.UnitId = either(FInstrumentSettings.UnitId, FSettings.UnitId);
    o.UnitsName = Config.UnitsName;
    o.WeightDecimals = Config.WeightDecimals;
    return o;
}

void ViewerSession::BeginLog(int Mode)
{
    FHooks.BusyCursor(true);
    SelectOutputFormat(FChannel, FLog);
    FHooks.BusyCursor(false);
    BeginLogging(FChannel, FLog, Mode, FUi);
}

void ViewerSession::StopLog() { StopLogging(FChannel, FLog); }

bool ViewerSession::ReadSettings()
{
    if (!Connected()) {
        FUi.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    BusyScope busy(FChannel, BusyScope::Transfer);
    ModeScope mode(FChannel, cmReading);
    BlankAndRedraw(false);

    QByteArrayList queries, heads;
    FSettings.BuildQueryList(true, queries, heads);
    FTransfer->LoadCommands(queries, heads);
    const bool ok = RunTransfer(QStringLiteral("Read Settings from Instrument"), true);
    if (ok) {
        FSettings.ApplyLines(FTransfer->Replies);
        FInstrumentSettings.ApplyLines(FTransfer->Replies);
        FHooks.ConfigureChartFromSettings();
        FSettingsPagesVisible = true;
        FHooks.ShowSettingsPages(true, false);
        FSettingsSent = true;
        UpdateStatusPanel();
    }
    FTransfer->SetAnimating(false);
    FHooks.SettingsToControls();
    return ok;
}

bool ViewerSession::PreReadBuildSettings(QByteArrayList &Changed)
{
    FPreReadFailed = false;
    if (!Connected() || Changed.isEmpty())
        return false;
    ModeScope mode(FChannel, cmReading);
    BlankAndRedraw(false);

    QByteArrayList queries, heads;
    FSettings.BuildQueryList(false, queries, heads);
    FTransfer->LoadCommands(queries, heads);
    bool result = false;
    if (RunTransfer(QStringLiteral("Read Build Settings from Instrument"), true)) {
        // A changed line equal to the indicator's present answer is dropped.
        RemoveCommonLines(Changed, FTransfer->Replies);
        result = !Changed.isEmpty();
    } else {
        FPreReadFailed = true;
    }
    FTransfer->SetAnimating(false);
    return result;
}

bool ViewerSession::ChangedSetLines(QByteArrayList &Changed, QString *Error) const
{
    QByteArrayList baseline;
    if (!FSettings.BuildSetCommands(Changed, Error))
        return false;
    FInstrumentSettings.BuildSetCommands(baseline);
    RemoveCommonLines(Changed, baseline);
    return true;
}

const QString ViewerSession::PasscodeRefusedText =
    QStringLiteral("The indicator refused the passcode. Nothing was written.");

QString ViewerSession::WriteStoppedText(const QByteArrayList &Taken, int Total, bool Saved)
{
    if (Taken.isEmpty())
        return Saved ? QStringLiteral("The write stopped before the indicator took any of the %1 "
                                      "changed lines. Its settings are as they were.")
                           .arg(Total)
                     : QStringLiteral("The write stopped before the indicator took any of the %1 "
                                      "changed lines. Nothing was saved.")
                           .arg(Total);
    // A long list is cut: the person needs the start and the size of it.
    constexpr int Shown = 10;
    QStringList names;
    for (const QByteArray &line : Taken.mid(0, Shown))
        names << QString::fromLatin1(line);
    QString list = names.join(QStringLiteral(", "));
    if (Taken.size() > Shown)
        list += QStringLiteral(" and %1 more").arg(Taken.size() - Shown);
    return Saved ? QStringLiteral("The write stopped. The indicator took and saved %1 of the %2 "
                                  "changed lines: %3.")
                       .arg(Taken.size())
                       .arg(Total)
                       .arg(list)
                 : QStringLiteral("The write stopped. The indicator took %1 of the %2 changed "
                                  "lines: %3. Nothing was saved: the indicator did not acknowledge "
                                  "the save.")
                       .arg(Taken.size())
                       .arg(Total)
                       .arg(list);
}

namespace {

// The mnemonic and, for a numbered line, its number ("BDX11,..." gives BDX
// and 11; a query "BDX?11" the same); -1 for no number.
int LineNumberOf(const QByteArray &Line, bool Query)
{
    qsizetype i = 3;
    if (Query) {
        if (Line.size() <= 4 || Line.at(3) != '?')
            return -1;
        i = 4;
    }
    const qsizetype end = Line.indexOf(',', i);
    bool ok = false;
    const int n = Line.mid(i, end < 0 ? -1 : end - i).toInt(&ok);
    return ok ? n : -1;
}

// True when Line (a set line) carries the setting of d.
bool LineCarries(const QByteArray &Line, const SettingDifference &d)
{
    for (const QByteArray &l : d.SetLines)
        if (l.left(3) == Line.left(3) &&
            (d.Line < 0 || LineNumberOf(l, false) == LineNumberOf(Line, false)))
            return true;
    return false;
}

QString JoinNamed(const QStringList &Names)
{
    // A long list is cut: the person needs the start and the size of it.
    constexpr int Shown = 10;
    QString list = Names.mid(0, Shown).join(QStringLiteral(", "));
    if (Names.size() > Shown)
        list += QStringLiteral(" and %1 more").arg(Names.size() - Shown);
    return list;
}

} // namespace

QString ViewerSession::RefusedLineText(const QByteArray &Line,
                                       const std::vector<SettingDifference> &Changes)
{
    QStringList named;
    for (const SettingDifference &d : Changes)
        if (LineCarries(Line, d))
            named << SettingAndValue(d);
    if (named.isEmpty())
        named << QString::fromLatin1(Line);
    return QStringLiteral("The indicator refused %1").arg(named.join(QStringLiteral(", ")));
}

QString ViewerSession::OutOfBoundsText(const std::vector<SettingDifference> &Changes)
{
    QStringList named;
    for (const SettingDifference &d : Changes)
        if (!d.Problem.isEmpty())
            named << QStringLiteral("%1 (%2)").arg(SettingAndValue(d), d.Problem);
    return QStringLiteral("Nothing was written: the indicator does not take %1.")
        .arg(named.join(QStringLiteral(", ")));
}

QString ViewerSession::WriteStoppedText(const QStringList &Taken, const QStringList &NotTaken,
                                        bool Saved)
{
    const qsizetype total = Taken.size() + NotTaken.size();
    if (Taken.isEmpty())
        return Saved ? QStringLiteral("The write stopped before the indicator took any of the %1 "
                                      "changes. Its settings are as they were.")
                           .arg(total)
                     : QStringLiteral("The write stopped before the indicator took any of the %1 "
                                      "changes. Nothing was saved.")
                           .arg(total);
    QString text = QStringLiteral("The write stopped. The indicator took %1 of the %2 changes: %3.")
                       .arg(Taken.size())
                       .arg(total)
                       .arg(JoinNamed(Taken));
    text += Saved ? QStringLiteral(" They were saved.")
                  : QStringLiteral(" Nothing was saved: the indicator did not acknowledge the save.");
    if (!NotTaken.isEmpty())
        text += QStringLiteral(" Not taken: %1.").arg(JoinNamed(NotTaken));
    return text;
}

bool ViewerSession::ReadBack(const QByteArrayList &Lines)
{
    if (!Connected() || Lines.isEmpty())
        return false;
    QByteArrayList queries, heads, shortQueries, shortHeads;
    FInstrumentSettings.BuildQueryList(true, queries, heads);
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const QByteArray &q = queries[i];
        const int number = LineNumberOf(q, true);
        if (std::any_of(Lines.begin(), Lines.end(), [&](const QByteArray &l) {
                return l.left(3) == q.left(3) && (number < 0 || LineNumberOf(l, false) == number);
            })) {
            shortQueries << q;
            shortHeads << heads[i];
        }
    }
    if (shortQueries.isEmpty())
        return false;
    ModeScope mode(FChannel, cmReading);
    BlankAndRedraw(false);
    FTransfer->LoadCommands(shortQueries, shortHeads);
    const bool ok = RunTransfer(QStringLiteral("Read Back Settings from Instrument"), true);
    if (ok)
        FInstrumentSettings.ApplyLines(FTransfer->Replies);
    FTransfer->SetAnimating(false);
    return ok;
}

void ViewerSession::ClearClockEdited()
{
    ClockFromSystem = false;
    FHooks.ClearClockEdited();
}

ViewerSession::PasscodeStep ViewerSession::UnlockProtected()
{
    // Without a numeric answer in time the passcode is asked for: an earlier
    // exchange's value says nothing about the lock.
    const std::optional<int> locked = FChannel.QueryInt("PCD?", "PCD");
    if (locked && *locked == 0)
        return PasscodeStep::Open;
    // A link that closed on the question takes no passcode.
    if (!Connected())
        return PasscodeStep::Failed;
    const std::optional<QByteArray> passcode = FUi.AskPasscode();
    if (!passcode)
        return PasscodeStep::Cancelled;
    bool refused = false;
    const TReplyHandler ack = FChannel.Handler(&CommandChannel::ReplyAck);
    if (FChannel.SendAndWait("PCD" + *passcode, false,
                             [&refused, &ack](const QByteArray &Reply) {
                                 refused = Reply == "?";
                                 ack(Reply);
                             },
                             "PCD"))
        return PasscodeStep::Unlocked;
    return refused ? PasscodeStep::Refused : PasscodeStep::Failed;
}

bool ViewerSession::WriteSettings()
{
    FHooks.ControlsToSettings();
    if (!FSettingsPagesVisible)
        return false;
    if (!Connected()) {
        FUi.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    BusyScope busy(FChannel, BusyScope::Transfer);
    // The remembered mode returns, and polling with it, however this ends.
    ModeScope mode(FChannel);

    QByteArrayList changed;
    QString refused;
    if (!ChangedSetLines(changed, &refused)) {
        FUi.ShowError(refused); // nothing is sent, not even the save
        return false;
    }

    bool ok = true;
    // Set once set lines may have gone out: a failure then says which the
    // indicator took.
    std::optional<QByteArrayList> taken;
    std::vector<SettingDifference> sent;
    bool writtenAll = false;
    if (PreReadBuildSettings(changed)) {
        const std::vector<SettingDifference> changes = DifferencesInLines(
            CompareSettings(FInstrumentSettings, FSettings, FStore.GetDecimalPointChar()), changed);
        const std::optional<std::vector<bool>> ticked = FHooks.ReviewChanges(changes);
        if (ticked)
            changed = ChosenSetLines(FInstrumentSettings, FSettings, changes, *ticked, changed);
        if (!ticked || changed.isEmpty()) {
            // Cancelled, or nothing ticked: nothing is sent, not even the save.
            ClearClockEdited();
            return false;
        }
        // The changes that go out, as the person ticked them.
        std::vector<SettingDifference> sending;
        for (std::size_t i = 0; i < changes.size() && i < ticked->size(); ++i)
            if ((*ticked)[i])
                sending.push_back(changes[i]);
        if (std::any_of(sending.begin(), sending.end(),
                        [](const SettingDifference &d) { return !d.Problem.isEmpty(); })) {
            // The indicator would refuse them and stop the write half way.
            FUi.ShowError(OutOfBoundsText(sending));
            ClearClockEdited();
            return false;
        }
        sent = sending;
        if (Tdata7300::HasBuildSettings(changed)) {
            const PasscodeStep step = UnlockProtected();
            if (step != PasscodeStep::Open && step != PasscodeStep::Unlocked) {
                // After the channel's "Invalid Setting", what it means here.
                if (step == PasscodeStep::Refused)
                    FUi.ShowError(PasscodeRefusedText);
                else if (step == PasscodeStep::Failed)
                    FUi.ShowWarning(WriteStoppedText({}, int(changed.size()), false));
                // Nothing written and no save; the mode was never changed,
                // so polling resumes once the transfer flag clears.
                ClearClockEdited();
                return false;
            }
        }
        if (ClockFromSystem) {
            // The computer's time now, as the clock line goes out.
            SetClock(FSettings, QDateTime::currentDateTime());
            QByteArrayList lines;
            FSettings.BuildSetCommands(lines);
            for (QByteArray &line : changed)
                if (line.startsWith("CLK"))
                    for (const QByteArray &now : lines)
                        if (now.startsWith("CLK"))
                            line = now;
        }
        mode.Set(cmWriting);
        BlankAndRedraw(false);
        FTransfer->LoadCommands(changed, changed);
        FTransfer->SetPosition(0);
        // A line refused four times is named, not taken for silence.
        FTransfer->Refused = [this, &sent](const QByteArray &Line) {
            FUi.ShowError(RefusedLineText(Line, sent));
        };
        const bool written = RunTransfer(QStringLiteral("Write Settings to Instrument"), false);
        FTransfer->Refused = nullptr;
        // (Answered counts an acknowledgement that came while stopping.)
        taken = FTransfer->Answered;
        writtenAll = written;
        if (written) {
            // The baseline now holds what was written.
            FInstrumentSettings.ApplyLines(changed);
            FHooks.BusyCursor(true);
            ok = FChannel.SendAndWait("PCD", false, FChannel.Handler(&CommandChannel::ReplyAck),
                                      "PCD");
            // Changes left unticked are still to be sent.
            FSettingsSent = std::find(ticked->begin(), ticked->end(), false) == ticked->end();
            FHooks.BusyCursor(false);
        } else {
            ok = false;
        }
        FTransfer->SetAnimating(false);
    } else if (FPreReadFailed) {
        // The pre-read was cancelled or gave up: nothing was written, so the
        // settings are not marked as sent.
        ok = false;
    } else {
        FHooks.BusyCursor(true);
        FSettingsSent = true;
        FHooks.BusyCursor(false);
    }
    ClearClockEdited();
    const bool saved =
        FChannel.SendAndWait("TDD1", false, FChannel.Handler(&CommandChannel::ReplyAck), "TDD");
    if (!saved)
        ok = false;
    if (!ok && taken) {
        if (!writtenAll) {
            // Stopped part way: what the indicator now holds is read back, so
            // that the baseline and the status panel show it. Without an
            // answer, the lines it acknowledged are what it took.
            if (!ReadBack(changed))
                FInstrumentSettings.ApplyLines(*taken);
            QByteArrayList a, b;
            FSettings.BuildSetCommands(a);
            FInstrumentSettings.BuildSetCommands(b);
            RemoveCommonLines(a, b);
            if (!a.isEmpty())
                FSettingsSent = false;
        }
        QStringList takenNames, notTakenNames;
        for (const SettingDifference &d : sent) {
            const SettingField &f = *d.Field;
            const bool held = f.IsText() ? f.TextValue(FInstrumentSettings, d.Line) ==
                                               f.TextValue(FSettings, d.Line)
                                         : f.Value(FInstrumentSettings, d.Line) ==
                                               f.Value(FSettings, d.Line);
            (writtenAll || held ? takenNames : notTakenNames) << SettingAndValue(d);
        }
        FUi.ShowWarning(WriteStoppedText(takenNames, notTakenNames, saved));
    }
    mode.Set(mode.Saved());
    UpdateStatusPanel();
    return ok;
}

// ---------------------------------------------------------------- ending

void ViewerSession::RelockForExit(bool AwaitOwed)
{
    if (!Connected())
        return;
    // A set command of a write, the passcode or a calibration step may still
    // await its answer.
    const bool owed = (!FTransfer->Finished() && FTransfer->Awaiting) || FChannel.Waiting();
    if (!FTransfer->Finished())
        FTransfer->btnCancelClick();
    const bool unlocked = FChannel.Unlocked();
    // That answer comes first (or not within a time-out): it tells whether a
    // set line was taken (a write's summary counts it), and it is not taken
    // for the relock's.
    if (owed && (unlocked || AwaitOwed)) {
        qint64 replies = 0;
        const auto counter =
            connect(&FChannel, &CommandChannel::ReplyDispatched, this, [&replies] { ++replies; });
        const qint64 start = FChannel.TickCount();
        while (Connected() && replies == 0 && FChannel.TickCount() - start < FChannel.TimeoutTicks())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        disconnect(counter);
    }
    // The relock's answer is not the set line's.
    FTransfer->ForgetStopping();
    if (!unlocked)
        return;
    // Within a wait for an answer that has just come, the relock's result
    // becomes that wait's result too: harmless, the link closes next and
    // nothing more goes out.
    FChannel.SendAndWait("PCD", false, FChannel.Handler(&CommandChannel::ReplyAck), "PCD");
}

// ---------------------------------------------------------------- files

bool ViewerSession::SaveSettingsFile(const QString &FileName)
{
    FHooks.ControlsToSettings();
    QByteArrayList lines;
    QString error;
    if (!FSettings.BuildSetCommands(lines, &error) || !WriteSettingsFile(FileName, lines, &error)) {
        FUi.ShowError(error);
        return false;
    }
    return true;
}

bool ViewerSession::OpenSettingsFile(const QString &FileName)
{
    QByteArrayList lines;
    QString error;
    if (!ReadSettingsFile(FileName, lines, &error)) {
        FUi.ShowError(error);
        return false;
    }
    return OpenSettingsFile(lines, FileName);
}

bool ViewerSession::OpenSettingsFile(const QByteArrayList &Lines, const QString &FileName)
{
    if (Connected()) {
        bool answered = false;
        {
            BusyScope busy(FChannel, BusyScope::Transfer);
            answered = FChannel.SendAndWait("WFP?", false,
                                            [this](const QByteArray &r) { ReplyWfp(r); }, "WFP");
        }
        if (!answered)
            return false;
    }
    const QStringList notTaken = NotTakenLines(Lines, FSettings.ApplyLines(Lines));
    FHooks.ConfigureChartFromSettings();
    FHooks.SettingsToControls();
    FSettingsPagesVisible = true;
    FHooks.ShowSettingsPages(true, true);
    // The status panel stops showing the unit line until the next
    // identification or read.
    FSettings.SerialNumber.clear();
    FSettingsSent = false;
    UpdateStatusPanel();
    if (!notTaken.isEmpty())
        FUi.ShowWarning(NotTakenMessage(FileName, notTaken));
    return true;
}

void ViewerSession::ReplyWfp(const QByteArray &Reply)
{
    Tcommsobj parser;
    parser.Parse(FChannel.ReplyTag() + Reply, true);
    int port = 0;
    if (parser.GetInt(1, 0, 9999, port)) {
        FSettings.ActivePort = port;
        FChannel.EndWaitWithValue(port);
    }
}
