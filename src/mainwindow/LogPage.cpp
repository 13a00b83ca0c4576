#include "mainwindow/LogPage.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TLogPage::TLogPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSLog"));
    pnlChartHost = new QFrame(this);
    pnlChartHost->setObjectName(QStringLiteral("pnlChartHost"));
    pnlChartHost->setFrameShape(QFrame::StyledPanel);
    pnlChartHost->setFocusPolicy(Qt::StrongFocus);
    pnlChartHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlLogButtons"));
    BtnStart = new QPushButton(QStringLiteral("Start"), bottom);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStop = new QPushButton(QStringLiteral("Stop"), bottom);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    lblCsrPos = new QLabel(bottom);
    lblCsrPos->setObjectName(QStringLiteral("lblCsrPos"));
    auto *h = new QHBoxLayout(bottom);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(BtnStart);
    h->addWidget(BtnStop);
    h->addSpacing(20);
    h->addWidget(lblCsrPos, 1);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(pnlChartHost, 1);
    v->addWidget(bottom);

    // The page's controls hand the chart's keys over before using them.
    for (QWidget *w : {static_cast<QWidget *>(pnlChartHost), static_cast<QWidget *>(BtnStart),
                       static_cast<QWidget *>(BtnStop)})
        w->installEventFilter(this);
}

void TLogPage::UpdateButtons(bool LinkOpen, bool Logging)
{
    BtnStart->setEnabled(!Logging && LinkOpen);
    BtnStop->setEnabled(Logging && LinkOpen);
}

bool TLogPage::IsChartKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool TLogPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && ChartKeyHandler) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (IsChartKey(k->key()) && ChartKeyHandler(k->key(), k->modifiers()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
