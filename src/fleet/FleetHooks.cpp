/*
 * Runs a fleet link's settings transfer with no window, and reports each step's caption and
 * position as the link's activity, e.g. "Read Settings from Instrument: 12/68".
 */
#include "fleet/FleetHooks.h"

#include "fleet/FleetLink.h"
#include "session/SettingsTransfer.h"
#include "session/ViewerSession.h"

bool FleetHooks::RunTransfer(SettingsTransfer &Transfer)
{
    const auto show = [this, &Transfer] {
        m_job.Activity(m_target,
                       QStringLiteral("%1: %2/%3")
                               .arg(Transfer.Caption())
                               .arg(Transfer.Position())
                               .arg(Transfer.Maximum()));
    };
    return RunTransferWithoutWindow(Transfer, m_session, show);
}
