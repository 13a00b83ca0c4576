// What the two halves of Calibrator share: the calibration file's sections,
// the busy pattern, and the frame every operation runs in (Run, WithPasscode).
#pragma once

#include "calibration/Calibration.h"
#include "config/UserInteraction.h"
#include "session/ViewerSession.h"
#include "settings/IndicatorSettings.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace CalibrationConstants {

inline const QByteArray CalSection = "CalData";
inline const QByteArray HeaderSection = "Header";
// The pattern the Calibration mimic shows while an operation runs.
inline const QByteArray BusySegments = "22002200220022002200220000000000";
inline constexpr int BlockCount = 5;

inline const QString NotConnected = QStringLiteral("No instrument connected");

} // namespace CalibrationConstants

template <typename F>
bool Calibrator::Run(F Steps, const QString &What, std::optional<CalibrationStep> Step)
{
    BeginCalibration();
    std::optional<QString> error;
    if (!m_session.Connected()) {
        error = CalibrationConstants::NotConnected;
    } else {
        const QByteArray serial = m_session.IdentifiedSerial();
        error = Steps();
        if (!m_session.Connected()) {
            if (!What.isEmpty() && m_changeSent) {
                // Whatever went out may or may not have been taken.
                m_readBackPending = m_session.MayReconnect();
                m_readBackSerial = serial;
                error = LinkLostText(What, m_readBackPending);
            } else if (error) {
                // A link that closed meanwhile has been reported; the step
                // it cut short adds nothing.
                error = QString();
            }
        }
    }
    EndCalibration();
    m_record.reset();
    if (Step)
        MakeRecord(*Step, error);
    // An empty error has been reported already.
    if (error && !error->isEmpty())
        m_ui.ShowError(*error);
    return !error && !m_cancelled;
}

template <typename F>
bool Calibrator::RunThenReadSettings(F Steps, const QString &What, CalibrationStep Step)
{
    const bool ok = Run(Steps, What, Step);
    const bool read = ok && m_session.ReadSettings();
    EmitRecord(read);
    return ok;
}

template <typename F>
std::optional<QString> Calibrator::Measured(F Steps)
{
    const bool wanted = RecordWanted();
    m_readingFailed = false;
    if (wanted) {
        m_asFound = ReadDisplayedWeight();
        m_checksumBefore = ReadChecksum();
    }
    std::optional<QString> error = Steps();
    if (wanted && m_changeSent && m_channel.LinkOpen()) {
        m_asLeft = ReadDisplayedWeight();
        m_checksumAfter = ReadChecksum();
    }
    return error;
}

template <typename F>
std::optional<QString> Calibrator::WithPasscode(const QByteArrayList &Commands, F Steps)
{
    if (!IndicatorSettings::HasBuildSettings(Commands))
        return Steps();
    switch (m_session.UnlockProtected()) {
    case ViewerSession::PasscodeStep::Open:
    case ViewerSession::PasscodeStep::Unlocked:
        break;
    case ViewerSession::PasscodeStep::Cancelled:
        m_cancelled = true;
        return std::nullopt;
    case ViewerSession::PasscodeStep::Refused:
        m_passcodeRefused = true;
        return ViewerSession::PasscodeRefusedText;
    case ViewerSession::PasscodeStep::Failed:
        return QStringLiteral("Unlocking the indicator failed. Nothing was written.");
    }
    std::optional<QString> error = Steps();
    // Locked again whatever the steps did, as long as the link is there.
    if (m_channel.LinkOpen() &&
        !m_channel.SendAndWait("PCD", false, m_channel.Handler(&CommandChannel::ReplyAck), "PCD") &&
        !error && m_session.Connected())
        error = QStringLiteral("Locking the indicator again failed: it may still be unlocked.");
    return error;
}
