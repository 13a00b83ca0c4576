#include "fleet/FleetLink.h"

#include "calibration/Calibration.h"
#include "config/ConfigStore.h"
#include "config/FileIo.h"
#include "config/IniDocument.h"
#include "config/UserInteraction.h"
#include "fleet/FleetHooks.h"
#include "link/PrintableText.h"
#include "session/ViewerSession.h"
#include "settings/SettingsCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <cstdio>

namespace {

// How long a link may take to open, as for the single commands.
constexpr int ConnectLimitMs = 10000;

QString Printable(const QByteArray &Text) { return QString::fromLatin1(PrintableText(Text)); }

// What the session tells the person, gathered for the link's row and put
// on stderr with the link's name in front.
class FleetInteraction : public UserInteraction
{
public:
    FleetInteraction(FleetJob &Job, const QString &Target) : m_job(Job), m_target(Target) { }

    void ShowMessage(const QString &Text) override { Shown(Text); }
    void ShowError(const QString &Text) override { Shown(Text); }
    void ShowWarning(const QString &Text) override
    {
        if (Identifying) {
            // The only warning of an identification: the version advice.
            Advice = Text;
            return;
        }
        Shown(Text);
    }
    // A fleet never asks: every question is No; the passcode is the write's
    // (none for the other actions).
    bool AskYesNo(const QString &) override { return false; }
    std::optional<QByteArray> AskPasscode() override
    {
        if (!m_job.Write.Passcode)
            Shown(QStringLiteral("Passcode required; none was given with --passcode-file or Z810_PASSCODE"));
        return m_job.Write.Passcode;
    }
    std::optional<QString> ChooseFile(bool, const QString &, const QString &, const QString &) override
    {
        return OutputFile.isEmpty() ? std::nullopt : std::optional<QString>(OutputFile);
    }

    // Everything shown since the last TakeShown, each text once, joined.
    QString TakeShown()
    {
        m_shown.removeDuplicates();
        const QString text = m_shown.join(QStringLiteral("; "));
        m_shown.clear();
        return text;
    }

    bool Identifying = false;
    QString Advice;
    QString OutputFile; // what ChooseFile answers (the calibration backup)

private:
    void Shown(const QString &Text)
    {
        // The calibration backup names the hidden file it was written to
        // first; the link says where it went once it is in place.
        if (Text.startsWith(QLatin1String("Calibration backup written to ")))
            return;
        QString line = Text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_shown << line;
        m_job.Say(m_target + QStringLiteral(": ") + line);
    }

    FleetJob &m_job;
    QString m_target;
    QStringList m_shown;
};

} // namespace

void FleetJob::Say(const QString &Line)
{
    QMutexLocker locker(&m_lock);
    if (Output)
        Output(Line);
}

void FleetJob::Activity(const QString &Target, const QString &Doing)
{
    if (OnActivity)
        OnActivity(Target, Doing);
}

bool FleetJob::ClaimSerial(const QString &Folder, const QString &Target, QString *Holder)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_serials.constFind(Folder);
    if (it != m_serials.constEnd()) {
        *Holder = *it;
        return false;
    }
    m_serials.insert(Folder, Target);
    return true;
}

// Everything of one link, made in the link's thread.
class FleetLink::Parts
{
public:
    Parts(const FleetTarget &Target, FleetJob &Job)
        : Job(Job), Label(Target.Label()), Ui(Job, Label), Hooks(Job, Label), Session(Store, Ui, Hooks)
    {
        Link.ConnectionType = 1;
        Link.TcpHostname = Target.Host;
        Link.TcpPort = Target.Port;
        Link.SerialAddress = 99;
        Hooks.SetSession(&Session);
        // A link ends when it goes; it is not opened again, and its loss is
        // told here, once.
        Session.SetMayReconnect(false);
        Session.SetReportsLostLink(false);
    }

    FleetJob &Job;
    QString Label;
    LinkSettings Link;
    FleetInteraction Ui;
    FleetHooks Hooks;
    // No configuration file: defaults only, and nothing is ever written.
    ConfigStore Store {QString()};
    ViewerSession Session;
    QObject Context;
    QEventLoop *ConnectLoop = nullptr;
    QMetaObject::Connection LostConnection;
    bool Lost = false;
    bool Interrupted = false;
    FleetRow Row;

    bool Stopped() const { return Interrupted || Job.Stopping.load(); }
    bool Connect();
    void Disconnect();
    bool Check();
    bool Backup();
    bool Diff();
    bool Write();
    bool ReadSettings();
    bool BackupCalibration(const QString &Folder);
    // Ends the row as failed with Reason (and what the session showed).
    bool Fail(const QString &Reason);
};

bool FleetLink::Parts::Fail(const QString &Reason)
{
    Row.Outcome = FleetOutcome::Failed;
    const QString shown = Ui.TakeShown();
    Row.Reason = shown.isEmpty() ? Reason : Reason + QStringLiteral(" (") + shown + QLatin1Char(')');
    return false;
}

bool FleetLink::Parts::Connect()
{
    bool done = false, connected = false;
    QString linkError;
    QEventLoop loop;
    ConnectLoop = &loop;
    const auto changed = QObject::connect(&Session, &ViewerSession::connectionChanged, &loop, [&](bool c) {
        done = true;
        connected = c;
        loop.quit();
    });
    const auto failed =
            QObject::connect(&Session, &ViewerSession::linkError, &loop, [&](const QString &Text) {
                done = true;
                linkError = Text;
                loop.quit();
            });
    Ui.Identifying = true;
    Job.Activity(Label, QStringLiteral("identifying"));
    Session.ConnectWith(Link, Job.TimeoutTicks);
    if (!done && !Stopped()) {
        QTimer::singleShot(ConnectLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Ui.Identifying = false;
    ConnectLoop = nullptr;
    QObject::disconnect(changed);
    QObject::disconnect(failed);
    if (Stopped())
        return false;
    if (!done)
        return Fail(QStringLiteral("no connection within %1 s").arg(ConnectLimitMs / 1000));
    if (!linkError.isEmpty()) {
        Ui.TakeShown(); // the link error, shown already
        return Fail(linkError);
    }
    if (!connected || !Session.Connected())
        return Fail(QStringLiteral("the connection closed during the identification"));
    LostConnection = QObject::connect(&Session, &ViewerSession::connectionChanged, &Context, [this](bool c) {
        if (!c)
            Lost = true;
    });
    if (!Session.IdentifyAnswered())
        return Fail(QStringLiteral("no answer to the identification (IDN?)"));
    const IndicatorSettings &s = Session.Settings();
    if (s.SerialNumber.isEmpty())
        return Fail(QStringLiteral("the indicator did not identify itself"));
    Row.Serial = Printable(s.SerialNumber);
    Row.Version = Printable(s.FirmwareVersion);
    Row.UnitId = Printable(Session.IdentifiedUnitId());
    Row.Advice = Ui.Advice.isEmpty() ? QStringLiteral("matches") : Ui.Advice;
    return true;
}

void FleetLink::Parts::Disconnect()
{
    QObject::disconnect(LostConnection);
    if (Session.Connected()) {
        // Bytes not yet written go out before the link closes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        Session.Channel().Link()->Close();
    }
    Session.Channel().StopPolling();
}

bool FleetLink::Parts::Check()
{
    // Asking whether the indicator is locked writes nothing.
    Job.Activity(Label, QStringLiteral("asking for the passcode state"));
    const std::optional<int> locked = Session.Channel().QueryInt("PCD?", "PCD");
    if (Stopped())
        return false;
    if (Lost)
        return Fail(QStringLiteral("the connection closed while asking for the passcode state (PCD?)"));
    Row.Passcode = !locked ? QStringLiteral("unknown")
            : *locked != 0 ? QStringLiteral("yes")
                           : QStringLiteral("no");
    Ui.TakeShown();
    return true;
}

bool FleetLink::Parts::ReadSettings()
{
    const bool read = Session.ReadSettings();
    if (Stopped())
        return false;
    if (Lost)
        return Fail(QStringLiteral("the connection closed during the settings read"));
    if (!read)
        return Fail(QStringLiteral("the settings read did not complete"));
    return true;
}

bool FleetLink::Parts::Diff()
{
    if (!ReadSettings())
        return false;
    IndicatorSettings second = Session.InstrumentSettings();
    second.ApplyLines(Job.Reference);
    std::vector<SettingDifference> differences = CompareSettings(Session.InstrumentSettings(), second);
    if (!Job.WithClock)
        std::erase_if(differences, IsClockSetting);
    Row.Differences = int(differences.size());
    return true;
}

// The write proper lies in FleetWriter; here the row is told how it went.
bool FleetLink::Parts::Write()
{
    if (!ReadSettings())
        return false;
    FleetWriter writer(Session, Job.Write);
    const bool ok = writer.Run();
    Row.Write = writer.Result();
    const QString shown = Ui.TakeShown();
    if (ok && !Stopped())
        return true;
    // Stopped by a signal, the row says what the indicator took all the same.
    Row.Reason = writer.Account(shown, Stopped());
    if (!Stopped())
        Row.Outcome = FleetOutcome::Failed;
    return ok;
}

bool FleetLink::Parts::Backup()
{
    const QString folder = FolderName(Row.Serial);
    QString holder;
    if (!Job.ClaimSerial(folder, Label, &holder))
        return Fail(QStringLiteral("serial number %1 was backed up from %2 already").arg(Row.Serial, holder));
    if (!ReadSettings())
        return false;
    const QString path = QDir(Job.Dir).filePath(folder);
    if (!QDir().mkpath(path))
        return Fail(QStringLiteral("cannot make the folder %1").arg(path));
    const QString settingsFile = QDir(path).filePath(QStringLiteral("settings-%1.ris").arg(Job.Date));
    if (!Session.SaveSettingsFile(settingsFile))
        return Fail(QStringLiteral("cannot write %1").arg(settingsFile));
    if (!Job.Quiet)
        Job.Say(QStringLiteral("%1: settings written to %2").arg(Label, settingsFile));
    Ui.TakeShown();
    return BackupCalibration(path);
}

// The calibration backup goes into a hidden file beside its place first, and
// takes the place only when all five blocks were read: a backup cut short
// leaves no file, and an earlier backup of the day stays as it was. Other
// sections and keys of an existing file are kept, as the single command
// keeps them.
bool FleetLink::Parts::BackupCalibration(const QString &Folder)
{
    const QString name = QStringLiteral("calibration-%1.cal").arg(Job.Date);
    const QString target = QDir(Folder).filePath(name);
    const QString part = QDir(Folder).filePath(QStringLiteral(".") + name + QStringLiteral(".part"));
    QString error;
    if (QFileInfo::exists(target)) {
        QByteArray earlier;
        if (!ReadWholeFile(target, earlier, &error, IniFileMaxBytes) ||
            !WriteWholeFile(part, earlier, &error))
            return Fail(error);
    } else {
        QFile::remove(part);
    }
    CalibrationHooks hooks;
    Calibrator calibrator(Session, hooks);
    Job.Activity(Label, QStringLiteral("reading the calibration"));
    Ui.OutputFile = part;
    const bool written = calibrator.Backup();
    Ui.OutputFile.clear();
    const auto dropPart = [&] { QFile::remove(part); };
    if (Stopped()) {
        dropPart();
        return false;
    }
    if (Lost) {
        dropPart();
        return Fail(QStringLiteral("the connection closed during the calibration backup"));
    }
    if (!written || calibrator.BlocksRead() != 5) {
        dropPart();
        return Fail(QStringLiteral("the calibration backup did not complete (%1 of 5 blocks read)")
                            .arg(calibrator.BlocksRead()));
    }
    if (!QFile::exists(part) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        dropPart();
        return Fail(QStringLiteral("cannot write %1").arg(target));
    }
    if (!Job.Quiet)
        Job.Say(QStringLiteral("%1: calibration written to %2").arg(Label, target));
    return true;
}

FleetLink::FleetLink(const FleetTarget &Target, FleetJob &Job) : m_parts(std::make_unique<Parts>(Target, Job))
{
    m_parts->Row.Target = Target.Label();
}

FleetLink::~FleetLink() = default;

QObject *FleetLink::Context() const { return &m_parts->Context; }

FleetRow FleetLink::Run()
{
    Parts &p = *m_parts;
    if (!p.Stopped() && p.Connect()) {
        bool ok = false;
        switch (p.Job.Action) {
        case FleetAction::Check: ok = p.Check(); break;
        case FleetAction::Backup: ok = p.Backup(); break;
        case FleetAction::Diff: ok = p.Diff(); break;
        case FleetAction::Write: ok = p.Write(); break;
        case FleetAction::None: break;
        }
        if (ok && !p.Stopped())
            p.Row.Outcome = FleetOutcome::Succeeded;
    }
    p.Disconnect();
    if (p.Stopped() && p.Row.Outcome != FleetOutcome::Failed && p.Row.Outcome != FleetOutcome::Succeeded) {
        p.Row.Outcome = FleetOutcome::Interrupted;
        p.Ui.TakeShown();
    }
    return p.Row;
}

void FleetLink::Interrupt()
{
    Parts &p = *m_parts;
    if (p.Interrupted)
        return;
    p.Interrupted = true;
    if (p.ConnectLoop)
        p.ConnectLoop->quit();
    if (!p.Session.Connected())
        return;
    // The answer owed to the query in flight is waited for (at most one
    // time-out), so that the indicator is left between commands; then the
    // link closes, which ends the transfer or wait under way.
    p.Session.RelockForExit(true);
    p.Disconnect();
}

QString FleetLink::FolderName(const QString &Serial)
{
    QString name = Serial;
    for (QChar &c : name) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!kept)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name;
}
