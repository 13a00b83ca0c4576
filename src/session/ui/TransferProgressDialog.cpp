/*
 * Runs a settings transfer behind a modal dialog, driving it with a timer. Run() hooks the
 * transfer's progress and animation signals, starts the step timer and enters exec(). Each timer
 * tick calls Step(), which advances the transfer once and closes the dialog when the transfer
 * reports finished. The Cancel button and Escape (through reject) both go to Cancel, which cancels
 * an unfinished transfer and closes with Rejected. A scope guard in Run() stops the timer, undoes
 * the connections and clears the transfer pointer however exec() ends, and the result returned
 * comes from the transfer rather than from the dialog's exit code.
 */
#include "session/ui/TransferProgressDialog.h"

#include "session/SettingsTransfer.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cmath>

// ---------------------------------------------------------------- animation

BusyAnimation::BusyAnimation(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("busyAnimation"));
    // Each 60 ms tick advances one frame. After StopFrame (26) the frame wraps to 0, so one pass
    // has 27 frames and lasts about 1.6 s.
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = m_frame >= StopFrame ? 0 : m_frame + 1;
        update();
    });
}

void BusyAnimation::Start()
{
    // Start always replays from frame 0 and repaints at once, so the sheet appears without waiting
    // for a tick.
    m_frame = 0;
    m_timer.start();
    update();
}

void BusyAnimation::Stop()
{
    m_timer.stop();
    // The repaint makes the sheet vanish, leaving only the two folders.
    update();
}

void BusyAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    const qreal folderW = 46;
    const qreal folderH = 34;
    // Everything is placed from the bottom edge: each folder body is 46 by 34 and sits 6 px above
    // it.
    const qreal baseY = h - 6;

    const auto folder = [&](qreal x) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(x, baseY - folderH - 6, folderW * 0.45, 10), 2, 2);
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(238, 196, 82));
        p.drawPath(tab);
        p.drawRoundedRect(QRectF(x, baseY - folderH, folderW, folderH), 3, 3);
    };
    const qreal leftX = 10;
    // The right folder keeps a 10 px margin from the right edge; at the hinted width of 272 this
    // puts it at x 216.
    const qreal rightX = w - folderW - 10;
    folder(leftX);
    folder(rightX);

    // The sheet is drawn only while the timer runs; a stopped animation shows just the folders.
    if (!m_timer.isActive())
        return;
    // The sheet flies along an arc from the left folder to the right one.
    const qreal t = qreal(m_frame) / StopFrame;
    const qreal x0 = leftX + folderW / 2;
    const qreal x1 = rightX + folderW / 2;
    const qreal x = x0 + (x1 - x0) * t;
    // The height follows sin(pi*t), which is zero at both ends and largest mid-flight. With the 60
    // px hinted height, baseY is 54, so the sheet starts at y 18 and, at frame 13, rises by
    // 60-34-14 = 12 to y 6.
    const qreal y = baseY - folderH - 2 - std::sin(t * 3.14159265) * (h - folderH - 14);
    p.save();
    p.translate(x, y);
    // The sheet tilts from -20 to +20 degrees over the flight.
    p.rotate(-20 + 40 * t);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-8, -10, 16, 20));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(-5, -6 + i * 4), QPointF(5, -6 + i * 4));
    p.restore();
}

// ---------------------------------------------------------------- dialog

TransferProgressDialog::TransferProgressDialog(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmTraffic"));
    setWindowTitle(QStringLiteral("Load Settings from Instrument"));
    // The window flags give a title bar without a close button, and the size is fixed.
    setFixedSize(431, 217);

    m_animation = new BusyAnimation(this);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimum(0);
    // Minimum and maximum both at 0 make QProgressBar show a busy indicator until ShowProgress
    // sets a real range.
    m_progressBar->setMaximum(0);
    m_progressBar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &TransferProgressDialog::Cancel);

    m_stepTimer.setObjectName(QStringLiteral("stepTimer"));
    // Steps come 20 ms apart; SetTimerInterval can change the spacing.
    m_stepTimer.setInterval(20);
    connect(&m_stepTimer, &QTimer::timeout, this, &TransferProgressDialog::Step);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(24, 20, 24, 18);
    main->setSpacing(14);
    main->addWidget(m_animation, 1);
    main->addWidget(m_progressBar);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    main->addLayout(row);
}

void TransferProgressDialog::ShowProgress(int Position, int Maximum)
{
    // A bar whose maximum is 0 would show a busy indicator instead of a level.
    m_progressBar->setMaximum(qMax(1, Maximum));
    // Position is clamped into the bar's range: Position 5 with Maximum 0 shows 1 of 1, and a
    // negative position shows 0.
    m_progressBar->setValue(qBound(0, Position, qMax(1, Maximum)));
}

bool TransferProgressDialog::Run(SettingsTransfer &Transfer)
{
    // Step and Cancel act on the transfer only while this pointer is set.
    m_transfer = &Transfer;
    setWindowTitle(Transfer.Caption());
    // The bar is set from the transfer's current state, so it is correct even before any
    // progressChanged arrives.
    ShowProgress(Transfer.Position(), Transfer.Maximum());
    const QMetaObject::Connection progress = connect(
        &Transfer, &SettingsTransfer::progressChanged, this, &TransferProgressDialog::ShowProgress);
    // The transfer starts the animation and stops it when it ends or gives up.
    const QMetaObject::Connection animation =
        connect(&Transfer, &SettingsTransfer::animationChanged, this, [this](bool On) {
            if (On)
                m_animation->Start();
            else
                m_animation->Stop();
        });
    // Runs on every way out of Run, so no signal stays connected to this dialog and no stale
    // transfer pointer remains for a later Step.
    const auto cleanup = qScopeGuard([&] {
        m_stepTimer.stop();
        m_animation->Stop();
        disconnect(progress);
        disconnect(animation);
        m_transfer = nullptr;
    });
    // The signal reports only changes, so an animation already running at entry is started here.
    if (Transfer.Animating())
        m_animation->Start();
    m_stepTimer.start();
    exec();
    // The value returned by exec() is ignored; the answer is the transfer's own result.
    return Transfer.GetResult() == SettingsTransfer::Ok;
}

void TransferProgressDialog::Step()
{
    // A message box opened by a step runs the event loop while this timer goes
    // on firing; those ticks must not step the transfer again.
    if (!m_transfer || m_inTimer)
        return;
    // The flag is set around the step so that re-entrant ticks during a nested event loop return
    // at once.
    m_inTimer = true;
    m_transfer->Step();
    m_inTimer = false;
    // Closes only once the transfer reports finished and the dialog is visible. Ok maps to
    // Accepted, and any other result maps to Rejected.
    if (m_transfer && m_transfer->Finished() && isVisible()) {
        m_stepTimer.stop();
        QDialog::done(m_transfer->GetResult() == SettingsTransfer::Ok ? Accepted : Rejected);
    }
}

void TransferProgressDialog::Cancel()
{
    // A finished transfer is not cancelled again; the dialog closes with Rejected either way.
    if (m_transfer && !m_transfer->Finished())
        m_transfer->Cancel();
    m_stepTimer.stop();
    QDialog::done(Rejected);
}

// Escape and other reject paths go through Cancel, so the transfer is cancelled rather than the
// dialog merely being hidden.
void TransferProgressDialog::reject() { Cancel(); }
