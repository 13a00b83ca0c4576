#include "history/HistoryRecorder.h"

#include "calibration/Calibration.h"
#include "config/UserInteraction.h"
#include "history/HistoryStore.h"
#include "session/ViewerSession.h"

namespace {

HistoryOutcome OutcomeOf(IndicatorChangeOutcome Outcome)
{
    switch (Outcome) {
    case IndicatorChangeOutcome::Completed: return HistoryOutcome::Completed;
    case IndicatorChangeOutcome::Refused: return HistoryOutcome::Refused;
    case IndicatorChangeOutcome::Stopped: return HistoryOutcome::Stopped;
    case IndicatorChangeOutcome::LinkLost: return HistoryOutcome::LinkLost;
    }
    return HistoryOutcome::Stopped;
}

HistoryOperation OperationOf(CalibrationStep Step)
{
    switch (Step) {
    case CalibrationStep::Zero: return HistoryOperation::Zero;
    case CalibrationStep::Span: return HistoryOperation::Span;
    case CalibrationStep::Direct: return HistoryOperation::Direct;
    case CalibrationStep::LinearisationSet: return HistoryOperation::LinearisationSet;
    case CalibrationStep::LinearisationClear: return HistoryOperation::LinearisationClear;
    case CalibrationStep::Restore: return HistoryOperation::CalibrationRestore;
    }
    return HistoryOperation::Zero;
}

// The first text that is not empty. The indicator's texts are bytes; Latin-1
// keeps every one of them.
QString Either(const QByteArray &First, const QByteArray &Second)
{
    return QString::fromLatin1(First.isEmpty() ? Second : First);
}

// A new event of Operation with the indicator and the link of Session. The
// identification fills the working settings (the unit id the session keeps
// apart), a read both models; a settings file opened since may have blanked
// the serial number or brought another id, and a lost link blanks the serial
// number, which the session keeps apart too.
HistoryEvent StampedEvent(HistoryOperation Operation, ViewerSession &Session)
{
    HistoryEvent event = NewHistoryEvent(Operation);
    const IndicatorSettings &working = Session.Settings();
    const IndicatorSettings &indicator = Session.InstrumentSettings();
    event.Serial = QString::fromLatin1(Session.IdentifiedSerial());
    if (event.Serial.isEmpty())
        event.Serial = Either(working.SerialNumber, indicator.SerialNumber);
    event.Version = Either(working.FirmwareVersion, indicator.FirmwareVersion);
    event.IndicatorId = Either(indicator.UnitId, Session.IdentifiedUnitId());
    if (const IndicatorLink *link = Session.Channel().Link())
        event.Link = link->Description();
    return event;
}

} // namespace

HistoryRecorder::HistoryRecorder(ViewerSession &Session, HistoryStore &Store, QObject *Parent)
    : QObject(Parent), m_session(Session), m_store(Store)
{
    connect(&Session, &ViewerSession::settingsWriteEnded, this,
            [this](const SettingsWriteRecord &Write) { Record(WriteEvent(Write, m_session)); });
}

void HistoryRecorder::Watch(Calibrator &Calibration)
{
    connect(&Calibration, &Calibrator::calibrationEnded, this,
            [this](const CalibrationRecord &Step) { Record(CalibrationEvent(Step, m_session)); });
}

HistoryEvent HistoryRecorder::WriteEvent(const SettingsWriteRecord &Record, ViewerSession &Session)
{
    HistoryEvent event = StampedEvent(
            Record.FileName ? HistoryOperation::SettingsFileWrite : HistoryOperation::SettingsWrite, Session);
    event.Outcome = OutcomeOf(Record.Outcome);
    // The detail (what the person was told) names the changes not taken and
    // whether the others were saved.
    for (std::size_t i = 0; i < Record.Changes.size(); ++i) {
        const SettingDifference &d = Record.Changes[i];
        if (i < Record.Taken.size() && Record.Taken[i])
            event.Changes.append({d.Page + QStringLiteral(" / ") + d.Label, d.First, d.Second});
    }
    QStringList detail;
    if (Record.FileName)
        detail << QStringLiteral("Settings file \"%1\".").arg(*Record.FileName);
    if (!Record.Detail.isEmpty())
        detail << Record.Detail;
    event.Detail = detail.join(QLatin1Char(' '));
    return event;
}

HistoryEvent HistoryRecorder::CalibrationEvent(const CalibrationRecord &Record, ViewerSession &Session)
{
    HistoryEvent event = StampedEvent(OperationOf(Record.Step), Session);
    event.Outcome = OutcomeOf(Record.Outcome);
    for (const auto &[label, value] : Record.Values)
        event.CalibrationValues.append({label, value});
    // The displayed weight before and after the step; a restore has none.
    if (Record.Step != CalibrationStep::Restore) {
        const auto reading = [](const std::optional<QString> &Weight) {
            return Weight ? *Weight : QStringLiteral("not read");
        };
        event.CalibrationValues.append({AsFoundLabel, reading(Record.AsFound)});
        event.CalibrationValues.append({AsLeftLabel, reading(Record.AsLeft)});
    }
    event.CalibrationValues.append(
            {QStringLiteral("Saved"), Record.Saved ? QStringLiteral("yes") : QStringLiteral("no")});
    event.ChecksumBefore = Record.ChecksumBefore;
    event.ChecksumAfter = Record.ChecksumAfter;
    event.Detail = Record.Detail;
    return event;
}

void HistoryRecorder::Record(const HistoryEvent &Event)
{
    UserInteraction &ui = m_session.Channel().Ui();
    const std::optional<QString> error = m_store.Record(Event);
    // A damaged database set aside on opening is said once.
    if (!m_store.Notice().isEmpty() && m_store.Notice() != m_noticeShown) {
        m_noticeShown = m_store.Notice();
        ui.ShowWarning(m_noticeShown);
    }
    if (error) {
        m_lastError = *error;
        ui.ShowWarning(*error);
        emit recordFailed(Event, *error);
        return;
    }
    m_lastError.clear();
    emit eventRecorded(Event);
}
