#include "fleet/FleetHooks.h"

#include "fleet/FleetLink.h"
#include "session/SettingsTransfer.h"

#include <QEventLoop>
#include <QTimer>

bool FleetHooks::RunTransfer(SettingsTransfer &Transfer)
{
    const auto show = [this, &Transfer] {
        m_job.Activity(m_target,
                       QStringLiteral("%1: %2/%3")
                               .arg(Transfer.Caption)
                               .arg(Transfer.Position())
                               .arg(Transfer.Maximum()));
    };
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(SettingsTransfer::TimerIntervalMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        Transfer.Step();
        if (Transfer.Finished())
            loop.quit();
    });
    QObject::connect(&Transfer, &SettingsTransfer::progressChanged, &loop, show);
    if (m_session)
        QObject::connect(m_session, &ViewerSession::connectionChanged, &loop, [&](bool Connected) {
            if (!Connected && !Transfer.Finished()) {
                Transfer.Cancel();
                loop.quit();
            }
        });
    show();
    if (m_session && !m_session->Connected())
        Transfer.Cancel();
    if (!Transfer.Finished()) {
        timer.start();
        loop.exec();
    }
    timer.stop();
    return Transfer.GetResult() == SettingsTransfer::Ok;
}
