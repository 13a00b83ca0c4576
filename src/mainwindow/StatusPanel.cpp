#include "mainwindow/StatusPanel.h"

#include <QPainter>

TStatusPanel::TStatusPanel(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("StatusPanel2"));
    setMinimumWidth(100);
}

void TStatusPanel::SetText(const QString &Text)
{
    FText = Text;
    // A text longer than the panel can still be read whole.
    setToolTip(Text);
    update();
}

void TStatusPanel::SetSettingsSent(bool Sent)
{
    FSettingsSent = Sent;
    update();
}

QSize TStatusPanel::sizeHint() const
{
    return {300, fontMetrics().height() + 6};
}

void TStatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool red = Red();
    p.fillRect(rect(), red ? QColor(Qt::red) : palette().color(QPalette::Button));
    p.setPen(red ? QColor(Qt::yellow) : QColor(Qt::black));
    p.setFont(font());
    const QRect text = rect().adjusted(30, 2, 0, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FText);
}
