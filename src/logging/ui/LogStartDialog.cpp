/*
 * Builds the Logging dialog from two tables: a rate combo whose row i is LogRates()[i], and one
 * combo of ChannelKindNames() per log channel, where the chosen index is the kind. The accessors
 * read the combos back by index. Setup gathers them into LogSettings, and LogMode is derived from
 * that set-up.
 */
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

    m_rateCombo = new QComboBox(this);
    m_rateCombo->setObjectName(QStringLiteral("rateCombo"));
    for (const LogRate &r : LogRates())
        m_rateCombo->addItem(QString::fromLatin1(r.Name));
    m_rateCombo->setCurrentIndex(0);
    auto *rate = new QFormLayout;
    rate->addRow(QStringLiteral("Sample Rate"), m_rateCombo);

    auto *group = new QGroupBox(QStringLiteral("Digital Channels"), this);
    group->setObjectName(QStringLiteral("channelsGroup"));
    auto *channels = new QFormLayout(group);
    const QStringList kinds = ChannelKindNames();
    for (int i = 0; i < LogChannelCount; ++i) {
        auto *c = new QComboBox(group);
        c->setObjectName(QStringLiteral("channelCombo%1").arg(i + 1));
        c->addItems(kinds);
        c->setCurrentIndex(0);
        channels->addRow(QStringLiteral("Digital %1").arg(i + 1), c);
        m_channelCombos[size_t(i)] = c;
    }

    m_okButton = new QPushButton(QStringLiteral("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // As the default button, Ok takes Enter.
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *v = new QVBoxLayout(this);
    v->addLayout(rate);
    v->addWidget(group);
    v->addLayout(buttons);
    // A fixed size constraint keeps the dialog at its layout's size.
    v->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int LogStartDialog::SampleInterval() const
{
    const int i = m_rateCombo->currentIndex();
    const auto &rates = LogRates();
    // A current index of −1 (an empty combo) or one past the table gives an interval of 0.
    return i >= 0 && i < int(rates.size()) ? rates[size_t(i)].Interval : 0;
}

// Derived from the whole set-up, so LogMode and Setup always agree.
int LogStartDialog::LogMode() const { return Setup().LogMode(); }

int LogStartDialog::ChannelKind(int I) const
{
    if (I < 0 || I >= LogChannelCount)
        return 0;
    // The max maps a combo with no current item (−1) to kind 0.
    return std::max(m_channelCombos[size_t(I)]->currentIndex(), 0);
}

LogSettings LogStartDialog::Setup() const
{
    LogSettings s;
    s.SampleInterval = SampleInterval();
    for (int i = 0; i < LogChannelCount; ++i)
        s.Kinds[size_t(i)] = ChannelKind(i);
    return s;
}
