// The session's hooks for one link of a fleet run: a settings transfer steps
// on a timer in the link's own thread, and its progress is the link's
// activity. Nothing is shown to a person.
#pragma once

#include "session/ViewerSession.h"

struct FleetJob;

class FleetHooks : public ViewerHooks
{
public:
    FleetHooks(FleetJob &Job, const QString &Target) : m_job(Job), m_target(Target) { }

    // The session whose link's loss ends a transfer at once.
    void SetSession(ViewerSession *Session) { m_session = Session; }

    // Calls Step every 20 ms until the transfer ends; gives up at once
    // (Cancel) when the link closes. True when it ended with OK.
    bool RunTransfer(SettingsTransfer &Transfer) override;

private:
    FleetJob &m_job;
    QString m_target;
    ViewerSession *m_session = nullptr;
};
