// Turns what the core reports it did to an indicator into change-history
// events: the writes of a ViewerSession and the steps of the Calibrators it
// watches, each stamped with the indicator's identity (serial number, version
// and id as the session identified them), the link and the computer's user,
// and recorded through a HistoryStore. A record that fails is shown as a
// warning through the session's UserInteraction; the operation itself has
// ended by then, as it would without a history.
#pragma once

#include "history/HistoryEvent.h"

#include <QObject>
#include <QString>

class Calibrator;
class HistoryStore;
class ViewerSession;
struct CalibrationRecord;
struct SettingsWriteRecord;

class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    // The labels of a calibration event's displayed weight before and after
    // its step (the weight as the indicator sent it, or "not read").
    static inline const QString AsFoundLabel = QStringLiteral("As found");
    static inline const QString AsLeftLabel = QStringLiteral("As left");

    // Records the writes of Session into Store; both outlive the recorder.
    HistoryRecorder(ViewerSession &Session, HistoryStore &Store, QObject *Parent = nullptr);

    // Records the calibration steps of Calibration too, while both exist.
    void Watch(Calibrator &Calibration);

    // The events a write and a calibration step make, stamped now, with the
    // identity and the link of Session. Only the changes the indicator took
    // are the event's changes; the others are named in its detail.
    static HistoryEvent WriteEvent(const SettingsWriteRecord &Record, ViewerSession &Session);
    static HistoryEvent CalibrationEvent(const CalibrationRecord &Record, ViewerSession &Session);

    // Why the last event could not be recorded; empty when it was.
    const QString &LastError() const { return m_lastError; }

signals:
    // Event is in the store (its Id is not set).
    void eventRecorded(const HistoryEvent &Event);
    // Event could not be recorded; Text was shown as a warning.
    void recordFailed(const HistoryEvent &Event, const QString &Text);

private:
    void Record(const HistoryEvent &Event);

    ViewerSession &m_session;
    HistoryStore &m_store;
    QString m_lastError;
    // The store's notice of a damaged database, once shown.
    QString m_noticeShown;
};
