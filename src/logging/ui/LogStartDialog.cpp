#include "logging/ui/LogStartDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LogStartDialog::LogStartDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmLogDialog"));
    setWindowTitle(QStringLiteral("Logging"));

    CBLogRate = new QComboBox(this);
    CBLogRate->setObjectName(QStringLiteral("CBLogRate"));
    for (const LogRate &r : LogRates())
        CBLogRate->addItem(QString::fromLatin1(r.Name));
    CBLogRate->setCurrentIndex(0);
    auto *rate = new QFormLayout;
    rate->addRow(QStringLiteral("Sample Rate"), CBLogRate);

    auto *group = new QGroupBox(QStringLiteral("Digital Channels"), this);
    group->setObjectName(QStringLiteral("GBxDigital"));
    auto *channels = new QFormLayout(group);
    const QStringList kinds = ChannelKindNames();
    for (int i = 0; i < LogChannelCount; ++i) {
        auto *c = new QComboBox(group);
        c->setObjectName(QStringLiteral("CBxDig%1").arg(i + 1));
        c->addItems(kinds);
        c->setCurrentIndex(0);
        channels->addRow(QStringLiteral("Digital %1").arg(i + 1), c);
        CBxDig[size_t(i)] = c;
    }

    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto *v = new QVBoxLayout(this);
    v->addLayout(rate);
    v->addWidget(group);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int LogStartDialog::SampleInterval() const
{
    const int i = CBLogRate->currentIndex();
    const auto &rates = LogRates();
    return i >= 0 && i < int(rates.size()) ? rates[size_t(i)].Interval : 0;
}

int LogStartDialog::LogMode() const { return Setup().LogMode(); }

int LogStartDialog::ChannelKind(int I) const
{
    if (I < 0 || I >= LogChannelCount)
        return 0;
    return std::max(CBxDig[size_t(I)]->currentIndex(), 0);
}

LogSettings LogStartDialog::Setup() const
{
    LogSettings s;
    s.SampleInterval = SampleInterval();
    for (int i = 0; i < LogChannelCount; ++i)
        s.Kinds[size_t(i)] = ChannelKind(i);
    return s;
}
