#include "fleet/FleetWrite.h"

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "session/ViewerSession.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"

#include <algorithm>

QString FleetChangesText(int Count)
{
    return Count == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(Count);
}

FleetWriter::FleetWriter(ViewerSession &Session, const FleetWriteJob &Job)
    : m_session(Session), m_job(Job) { }

FleetWriter::~FleetWriter() = default;

bool FleetWriter::Fail(const QString &Why)
{
    m_failure = Why;
    return false;
}

bool FleetWriter::Run()
{
    // The file over the settings just read, as the single write opens it.
    if (!m_session.OpenSettingsFile(m_job.Lines, m_job.File))
        return Fail(QStringLiteral("no answer to WFP? before the file was opened; nothing was written"));
    QByteArrayList changed;
    QString error;
    if (!m_session.ChangedSetLines(changed, &error))
        return Fail(QStringLiteral("nothing was written: ") + error);
    const std::vector<SettingDifference> review = DifferencesInLines(
            CompareSettings(m_session.InstrumentSettings(), m_session.Settings()), changed);
    m_result.Changes = int(review.size());
    m_result.Written = 0;
    bool refused = false;
    for (const SettingDifference &d : review) {
        QString line = d.Text();
        if (!d.Problem.isEmpty())
            line += QStringLiteral("   (the indicator does not take it: %1)").arg(d.Problem);
        m_result.Review << line;
        refused = refused || !d.Problem.isEmpty();
    }
    // A value the indicator would refuse stops the write before anything
    // goes out, so that no indicator is left half written; a dry run says so
    // too, as the write would fail.
    if (refused)
        return Fail(ViewerSession::OutOfBoundsText(review));
    if (m_job.DryRun)
        return true;

    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<HistoryRecorder> recorder;
    if (!m_job.HistoryPath.isEmpty()) {
        // A store belongs to the thread that made it: one per link.
        history = std::make_unique<HistoryStore>(m_job.HistoryPath);
        recorder = std::make_unique<HistoryRecorder>(m_session, *history);
    }
    const QMetaObject::Connection ended = QObject::connect(
            &m_session, &ViewerSession::settingsWriteEnded, [this](const SettingsWriteRecord &Record) {
                m_record = std::make_unique<SettingsWriteRecord>(Record);
            });
    const bool written = m_session.WriteSettings();
    QObject::disconnect(ended);
    if (m_record) {
        // What went out after the pre-read; a refused passcode sent none of
        // the changes reviewed.
        if (!m_record->Changes.empty())
            m_result.Changes = int(m_record->Changes.size());
        m_result.Written = int(std::count(m_record->Taken.begin(), m_record->Taken.end(), true));
    } else if (written) {
        // Completed without a record: the indicator held every change already.
        m_result.Changes = 0;
    }
    return written;
}

QString FleetWriter::Account(const QString &Shown, bool Interrupted) const
{
    if (!m_failure.isEmpty())
        return m_failure;
    if (m_record) {
        if (m_record->Outcome == IndicatorChangeOutcome::Completed) {
            const QString all =
                    QStringLiteral("the indicator took and saved all %1").arg(FleetChangesText(m_result.Changes));
            // Completed, yet failed: the lock command after the lines went
            // unanswered.
            return Interrupted ? all : all + QStringLiteral(", but did not acknowledge PCD after them");
        }
        const QString detail = m_record->Detail.isEmpty() ? QStringLiteral("The indicator took %1 of the %2.")
                                                                    .arg(m_result.Written)
                                                                    .arg(FleetChangesText(m_result.Changes))
                                                          : m_record->Detail;
        if (m_record->Outcome == IndicatorChangeOutcome::LinkLost && !Interrupted)
            return QStringLiteral("the connection closed during the write. ") + detail;
        return detail;
    }
    if (!Interrupted && !m_session.Connected())
        return QStringLiteral("the connection closed before anything was written");
    if (Interrupted || Shown.isEmpty())
        return QStringLiteral("nothing was written");
    return QStringLiteral("nothing was written (%1)").arg(Shown);
}
