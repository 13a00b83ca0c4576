/*
 * Paints a one-line status text over a plain fill whose colours follow Red(). Each setter stores
 * its value and schedules a repaint.
 */
#include "mainwindow/StatusPanel.h"

#include <QPainter>

StatusPanel::StatusPanel(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("statusPanel2"));
    setMinimumWidth(100);
}

void StatusPanel::SetText(const QString &Text)
{
    m_text = Text;
    // A text longer than the panel can still be read whole.
    setToolTip(Text);
    update();
}

void StatusPanel::SetSettingsSent(bool Sent)
{
    m_settingsSent = Sent;
    update();
}

QSize StatusPanel::sizeHint() const
{
    // The height is one text line plus 6 pixels. The width of 300 is only a preference above the
    // 100-pixel minimum.
    return {300, fontMetrics().height() + 6};
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool red = Red();
    p.fillRect(rect(), red ? QColor(Qt::red) : palette().color(QPalette::Button));
    p.setPen(red ? QColor(Qt::yellow) : QColor(Qt::black));
    p.setFont(font());
    const QRect text = rect().adjusted(30, 2, 0, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}
