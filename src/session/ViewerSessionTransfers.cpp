// The viewer session's transfers: reading and writing settings (with the
// review, the passcode and the read-back), the log's start, and the pages'
// communication modes.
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
#include <QTimer>
#include <algorithm>

using BusyScope = CommandChannel::BusyScope;
using ModeScope = CommandChannel::ModeScope;

// ---------------------------------------------------------------- transfers

void ViewerSession::BlankAndRedraw(bool AllOn)
{
    m_channel.BlankDisplay(AllOn);
    if (m_channel.DisplayLcd())
        m_channel.DisplayLcd()->Redraw();
}

bool ViewerSession::RunTransfer(const QString &Caption, bool Reading)
{
    m_transfer->SetCaption(Caption);
    // A read takes only replies that decode as settings; a write takes any
    // reply but "?" as the acknowledgement.
    m_transfer->SetAcceptance(Reading ? std::function<bool(const QByteArray &)>(&IndicatorSettings::TakesLine)
                                      : nullptr);
    m_transfer->SetAnimating(true);
    m_transfer->Start();
    const bool ok = m_hooks.RunTransfer(*m_transfer);
    if (!Reading)
        AwaitStoppingReply();
    // Sendings left unanswered may still be answered; those replies are not
    // for what follows.
    m_channel.ExpectLateReplies(m_transfer->Unanswered());
    return ok && m_transfer->GetResult() == SettingsTransfer::Ok;
}

void ViewerSession::AwaitStoppingReply()
{
    // A set command sent just before the stop may still be acknowledged: it
    // was taken then, and its answer must not pass for the save's.
    const qint64 start = m_channel.TickCount();
    while (!m_transfer->StoppingCommand().isEmpty() && Connected() &&
           m_channel.TickCount() - start < m_channel.TimeoutTicks())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    // Whatever comes later answers what follows, not this.
    m_transfer->ForgetStopping();
}

void ViewerSession::EnterPage(ViewerPage Page, const std::function<void()> &BeforePolling)
{
    m_pageShown = Page;
    const PageModeRule rule = ModeRuleForPage(Page);
    if (rule.SetsMode)
        m_channel.SetMode(rule.Mode);
    if (rule.Identifies)
        IdentifyInstrument();
    if (BeforePolling)
        BeforePolling();
    // A timed log asks for the weight from the poll thread, which another
    // page may have ended.
    if (rule.StartsPolling || (Page == ViewerPage::Log && m_log.LogMode() == 2))
        m_channel.StartPolling();
}

ChartConfig ViewerSession::LogChartConfig(const LogSettings &Setup) const
{
    return ChartConfigFromSettings(m_settings, Setup.SampleInterval);
}

bool ViewerSession::StartLog(const LogSettings &Setup)
{
    if (!Connected()) {
        m_ui.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    PrepareLog(Setup);
    BeginLog(Setup.LogMode());
    return true;
}

ChartConfig ViewerSession::PrepareLog(const LogSettings &Setup)
{
    m_log.Clear();
    const ChartConfig config = LogChartConfig(Setup);
    m_log.ApplyConfig(config, Setup);
    m_log.SetOrigin(OriginOfLog(config));
    return config;
}

LogOrigin ViewerSession::OriginOfLog(const ChartConfig &Config) const
{
    // The identification fills the working model; a read fills both, and a
    // settings file opened since may have blanked the serial number or
    // brought another id.
    const auto either = [](const QByteArray &First, const QByteArray &Second) {
        return First.isEmpty() ? Second : First;
    };
    LogOrigin o;
    o.SerialNumber = either(m_settings.SerialNumber, m_instrumentSettings.SerialNumber);
    o.FirmwareVersion = either(m_settings.FirmwareVersion, m_instrumentSettings.FirmwareVersion);
    o.UnitId = either(m_instrumentSettings.UnitId, m_settings.UnitId);
    o.UnitsName = Config.UnitsName;
    o.WeightDecimals = Config.WeightDecimals;
    return o;
}

void ViewerSession::BeginLog(int Mode)
{
    emit busyChanged(true);
    SelectOutputFormat(m_channel, m_log);
    emit busyChanged(false);
    BeginLogging(m_channel, m_log, Mode, m_ui);
}

void ViewerSession::StopLog() { StopLogging(m_channel, m_log); }

bool ViewerSession::ReadSettings()
{
    if (!Connected()) {
        m_ui.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    BusyScope busy(m_channel, BusyScope::Transfer);
    ModeScope mode(m_channel, cmReading);
    BlankAndRedraw(false);

    QByteArrayList queries, heads;
    m_settings.BuildQueryList(true, queries, heads);
    m_transfer->LoadCommands(queries, heads);
    const bool ok = RunTransfer(QStringLiteral("Read Settings from Instrument"), true);
    if (ok) {
        m_settings.ApplyLines(m_transfer->Replies());
        m_instrumentSettings.ApplyLines(m_transfer->Replies());
        m_settingsFile.reset();
        emit settingsReplaced();
        m_settingsPagesVisible = true;
        emit settingsAvailableChanged(true, false);
        m_settingsSent = true;
        UpdateStatusPanel();
    }
    m_transfer->SetAnimating(false);
    m_hooks.SettingsToControls();
    return ok;
}

bool ViewerSession::PreReadBuildSettings(QByteArrayList &Changed)
{
    m_preReadFailed = false;
    if (!Connected() || Changed.isEmpty())
        return false;
    ModeScope mode(m_channel, cmReading);
    BlankAndRedraw(false);

    QByteArrayList queries, heads;
    m_settings.BuildQueryList(false, queries, heads);
    m_transfer->LoadCommands(queries, heads);
    bool result = false;
    if (RunTransfer(QStringLiteral("Read Build Settings from Instrument"), true)) {
        // A changed line equal to the indicator's present answer is dropped.
        RemoveCommonLines(Changed, m_transfer->Replies());
        result = !Changed.isEmpty();
    } else {
        m_preReadFailed = true;
    }
    m_transfer->SetAnimating(false);
    return result;
}

bool ViewerSession::ChangedSetLines(QByteArrayList &Changed, QString *Error) const
{
    QByteArrayList baseline;
    if (!m_settings.BuildSetCommands(Changed, Error))
        return false;
    m_instrumentSettings.BuildSetCommands(baseline);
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
    m_instrumentSettings.BuildQueryList(true, queries, heads);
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
    ModeScope mode(m_channel, cmReading);
    BlankAndRedraw(false);
    m_transfer->LoadCommands(shortQueries, shortHeads);
    const bool ok = RunTransfer(QStringLiteral("Read Back Settings from Instrument"), true);
    if (ok)
        m_instrumentSettings.ApplyLines(m_transfer->Replies());
    m_transfer->SetAnimating(false);
    return ok;
}

void ViewerSession::ClearClockEdited()
{
    m_clockFromSystem = false;
    emit clockEditsEnded();
}

ViewerSession::PasscodeStep ViewerSession::UnlockProtected()
{
    // Without a numeric answer in time the passcode is asked for: an earlier
    // exchange's value says nothing about the lock.
    const std::optional<int> locked = m_channel.QueryInt("PCD?", "PCD");
    if (locked && *locked == 0)
        return PasscodeStep::Open;
    // A link that closed on the question takes no passcode.
    if (!Connected())
        return PasscodeStep::Failed;
    const std::optional<QByteArray> passcode = m_ui.AskPasscode();
    if (!passcode)
        return PasscodeStep::Cancelled;
    bool refused = false;
    const ReplyHandler ack = m_channel.Handler(&CommandChannel::ReplyAck);
    if (m_channel.SendAndWait("PCD" + *passcode, false,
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
    if (!m_settingsPagesVisible)
        return false;
    if (!Connected()) {
        m_ui.ShowMessage(QStringLiteral("Instrument Not Connected"));
        return false;
    }
    BusyScope busy(m_channel, BusyScope::Transfer);
    // The remembered mode returns, and polling with it, however this ends.
    ModeScope mode(m_channel);

    QByteArrayList changed;
    QString refused;
    if (!ChangedSetLines(changed, &refused)) {
        m_ui.ShowError(refused); // nothing is sent, not even the save
        return false;
    }

    bool ok = true;
    // Set once set lines may have gone out: a failure then says which the
    // indicator took.
    std::optional<QByteArrayList> taken;
    std::vector<SettingDifference> sent;
    bool writtenAll = false;
    // What the person was told once lines went out, and whether the
    // indicator refused one of them.
    QStringList told;
    bool lineRefused = false;
    if (PreReadBuildSettings(changed)) {
        const std::vector<SettingDifference> changes = DifferencesInLines(
            CompareSettings(m_instrumentSettings, m_settings, m_store.GetDecimalPointChar()), changed);
        const std::optional<std::vector<bool>> ticked = m_hooks.ReviewChanges(changes);
        if (ticked)
            changed = ChosenSetLines(m_instrumentSettings, m_settings, changes, *ticked, changed);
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
            m_ui.ShowError(OutOfBoundsText(sending));
            ClearClockEdited();
            return false;
        }
        sent = sending;
        if (IndicatorSettings::HasBuildSettings(changed)) {
            const PasscodeStep step = UnlockProtected();
            if (step != PasscodeStep::Open && step != PasscodeStep::Unlocked) {
                // After the channel's "Invalid Setting", what it means here.
                if (step == PasscodeStep::Refused) {
                    m_ui.ShowError(PasscodeRefusedText);
                    // A refused passcode is recorded, with nothing changed.
                    SettingsWriteRecord record;
                    record.FileName = m_settingsFile;
                    record.Outcome = IndicatorChangeOutcome::Refused;
                    record.Detail = PasscodeRefusedText;
                    emit settingsWriteEnded(record);
                }
                else if (step == PasscodeStep::Failed)
                    m_ui.ShowWarning(WriteStoppedText({}, int(changed.size()), false));
                // Nothing written and no save; the mode was never changed,
                // so polling resumes once the transfer flag clears.
                ClearClockEdited();
                return false;
            }
        }
        if (m_clockFromSystem) {
            // The computer's time now, as the clock line goes out.
            SetClock(m_settings, QDateTime::currentDateTime());
            QByteArrayList lines;
            m_settings.BuildSetCommands(lines);
            for (QByteArray &line : changed)
                if (line.startsWith("CLK"))
                    for (const QByteArray &now : lines)
                        if (now.startsWith("CLK"))
                            line = now;
        }
        mode.Set(cmWriting);
        BlankAndRedraw(false);
        m_transfer->LoadCommands(changed, changed);
        m_transfer->SetPosition(0);
        // A line refused four times is named, not taken for silence.
        m_transfer->SetRefusalHandler([this, &sent, &told, &lineRefused](const QByteArray &Line) {
            lineRefused = true;
            told << RefusedLineText(Line, sent);
            m_ui.ShowError(told.last());
        });
        const bool written = RunTransfer(QStringLiteral("Write Settings to Instrument"), false);
        m_transfer->SetRefusalHandler(nullptr);
        // (Answered counts an acknowledgement that came while stopping.)
        taken = m_transfer->Answered();
        writtenAll = written;
        if (written) {
            // The baseline now holds what was written.
            m_instrumentSettings.ApplyLines(changed);
            emit busyChanged(true);
            ok = m_channel.SendAndWait("PCD", false, m_channel.Handler(&CommandChannel::ReplyAck),
                                      "PCD");
            // Changes left unticked are still to be sent.
            m_settingsSent = std::find(ticked->begin(), ticked->end(), false) == ticked->end();
            emit busyChanged(false);
        } else {
            ok = false;
        }
        m_transfer->SetAnimating(false);
    } else if (m_preReadFailed) {
        // The pre-read was cancelled or gave up: nothing was written, so the
        // settings are not marked as sent.
        ok = false;
    } else {
        emit busyChanged(true);
        m_settingsSent = true;
        emit busyChanged(false);
    }
    ClearClockEdited();
    const bool saved =
        m_channel.SendAndWait("TDD1", false, m_channel.Handler(&CommandChannel::ReplyAck), "TDD");
    if (!saved)
        ok = false;
    // One flag per change sent: the indicator took it.
    std::vector<bool> tookFlags;
    if (!ok && taken) {
        if (!writtenAll) {
            // Stopped part way: what the indicator now holds is read back, so
            // that the baseline and the status panel show it. Without an
            // answer, the lines it acknowledged are what it took.
            if (!ReadBack(changed))
                m_instrumentSettings.ApplyLines(*taken);
            QByteArrayList a, b;
            m_settings.BuildSetCommands(a);
            m_instrumentSettings.BuildSetCommands(b);
            RemoveCommonLines(a, b);
            if (!a.isEmpty())
                m_settingsSent = false;
        }
        QStringList takenNames, notTakenNames;
        for (const SettingDifference &d : sent) {
            const SettingField &f = *d.Field;
            const bool held = f.IsText() ? f.TextValue(m_instrumentSettings, d.Line) ==
                                               f.TextValue(m_settings, d.Line)
                                         : f.Value(m_instrumentSettings, d.Line) ==
                                               f.Value(m_settings, d.Line);
            (writtenAll || held ? takenNames : notTakenNames) << SettingAndValue(d);
            tookFlags.push_back(writtenAll || held);
        }
        told << WriteStoppedText(takenNames, notTakenNames, saved);
        m_ui.ShowWarning(told.last());
    }
    if (taken) {
        SettingsWriteRecord record;
        record.FileName = m_settingsFile;
        record.Changes = sent;
        record.Taken = tookFlags.empty() ? std::vector<bool>(sent.size(), writtenAll) : tookFlags;
        record.Saved = saved;
        const bool none = std::find(record.Taken.begin(), record.Taken.end(), true) == record.Taken.end();
        if (writtenAll && saved)
            record.Outcome = IndicatorChangeOutcome::Completed;
        else if (!Connected())
            record.Outcome = IndicatorChangeOutcome::LinkLost;
        else if (lineRefused && none)
            record.Outcome = IndicatorChangeOutcome::Refused;
        else
            record.Outcome = IndicatorChangeOutcome::Stopped;
        // The messages as sentences ("The indicator refused BRIGHT = 60" has
        // no full stop of its own).
        for (const QString &text : told)
            record.Detail += (record.Detail.isEmpty() ? QString() : QStringLiteral(" ")) + text +
                             (text.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        // The working settings are the indicator's now: a later write is
        // the editor's.
        if (record.Outcome == IndicatorChangeOutcome::Completed)
            m_settingsFile.reset();
        emit settingsWriteEnded(record);
    }
    mode.Set(mode.Saved());
    UpdateStatusPanel();
    return ok;
}

bool RunTransferWithoutWindow(SettingsTransfer &Transfer, ViewerSession *Session,
                              const std::function<void()> &Show)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(SettingsTransfer::TimerIntervalMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        Transfer.Step();
        if (Transfer.Finished())
            loop.quit();
    });
    const QMetaObject::Connection progress =
            QObject::connect(&Transfer, &SettingsTransfer::progressChanged, &loop, Show);
    QMetaObject::Connection lost;
    if (Session)
        lost = QObject::connect(Session, &ViewerSession::connectionChanged, &loop, [&](bool Connected) {
            if (!Connected && !Transfer.Finished()) {
                Transfer.Cancel();
                loop.quit();
            }
        });
    Show();
    if (Session && !Session->Connected())
        Transfer.Cancel();
    if (!Transfer.Finished()) {
        timer.start();
        loop.exec();
    }
    timer.stop();
    QObject::disconnect(progress);
    QObject::disconnect(lost);
    return Transfer.GetResult() == SettingsTransfer::Ok;
}
