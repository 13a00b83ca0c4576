#include "session/ui/SettingsChangesDialog.h"

#include <QApplication>
#include <QColor>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

SettingsChangesDialog::SettingsChangesDialog(Kind K, const std::vector<SettingDifference> &Changes,
                                         const QString &FirstTitle, const QString &SecondTitle,
                                         QWidget *Parent)
    : QDialog(Parent), m_changes(Changes)
{
    setObjectName(K == Review ? QStringLiteral("FrmReviewChanges") : QStringLiteral("FrmCompareSettings"));
    setWindowTitle(K == Review ? QStringLiteral("Review Changes") : QStringLiteral("Compare Settings"));

    // A comparison keeps the clock's rows apart, last and not counted: two
    // readings taken at different times always differ there.
    if (K == Comparison)
        std::stable_partition(m_changes.begin(), m_changes.end(),
                              [](const SettingDifference &d) { return !IsClockSetting(d); });
    const auto clockRows = std::count_if(m_changes.begin(), m_changes.end(), IsClockSetting);
    const qsizetype counted = qsizetype(m_changes.size()) - (K == Comparison ? clockRows : 0);

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setWordWrap(true);
    if (K == Review)
        lblCaption->setText(QStringLiteral("These settings will change. Untick a change to leave "
                                           "it as the indicator has it."));
    else if (counted == 0)
        lblCaption->setText(clockRows > 0 ? QStringLiteral("The settings are the same apart from the clock.")
                                          : QStringLiteral("The settings are the same."));
    else if (clockRows > 0)
        lblCaption->setText(QStringLiteral("%1 settings differ. The clock, which differs too, is "
                                           "listed last and not counted.")
                                .arg(counted));
    else
        lblCaption->setText(QStringLiteral("%1 settings differ.").arg(counted));

    lvChanges = new QTreeWidget(this);
    lvChanges->setObjectName(QStringLiteral("lvChanges"));
    lvChanges->setRootIsDecorated(false);
    lvChanges->setAlternatingRowColors(true);
    lvChanges->setHeaderLabels({QStringLiteral("Setting"), FirstTitle, SecondTitle, QStringLiteral("Line")});
    for (const SettingDifference &d : m_changes) {
        auto *item = new QTreeWidgetItem(lvChanges);
        item->setText(0, d.Page + QStringLiteral(" / ") + d.Label);
        item->setText(1, d.First);
        item->setText(2, d.Second);
        item->setText(3, QString::fromLatin1(d.SetLines.join(' ')));
        if (!d.Problem.isEmpty()) {
            // A value the indicator would refuse: marked, and named why.
            item->setText(2, QStringLiteral("%1 (%2)").arg(d.Second, d.Problem));
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, QColor(Qt::red));
                item->setToolTip(c, d.Problem);
            }
            item->setData(0, OutOfBoundsRole, true);
        } else if (K == Comparison && IsClockSetting(d)) {
            for (int c = 0; c < 4; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        if (K == Review)
            item->setCheckState(0, Qt::Checked);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    for (int c = 0; c < 3; ++c)
        lvChanges->resizeColumnToContents(c);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    if (K == Review) {
        cbDontAsk = new QCheckBox(QStringLiteral("Don't ask again"), this);
        cbDontAsk->setObjectName(QStringLiteral("cbDontAsk"));
        buttons->addWidget(cbDontAsk);
        buttons->addStretch(1);
        btnWrite = button("btnWrite", QStringLiteral("Write"));
        btnCancel = button("btnCancel", QStringLiteral("Cancel"));
        btnWrite->setDefault(true);
        connect(btnWrite, &QPushButton::clicked, this, &QDialog::accept);
        // Write waits until no value the indicator would refuse is ticked.
        connect(lvChanges, &QTreeWidget::itemChanged, this, &SettingsChangesDialog::UpdateWriteButton);
        UpdateWriteButton();
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        buttons->addStretch(1);
        btnCopy = button("btnCopy", QStringLiteral("Copy"));
        btnPrint = button("btnPrint", QStringLiteral("Print..."));
        btnClose = button("btnClose", QStringLiteral("Close"));
        btnCopy->setEnabled(!Changes.empty());
        btnPrint->setEnabled(!Changes.empty());
        connect(btnCopy, &QPushButton::clicked, this, &SettingsChangesDialog::btnCopyClick);
        connect(btnPrint, &QPushButton::clicked, this, &SettingsChangesDialog::btnPrintClick);
        connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    }

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblCaption);
    main->addWidget(lvChanges, 1);
    main->addLayout(buttons);
    resize(760, 420);
}

bool SettingsChangesDialog::RefusedValueTicked() const
{
    for (int i = 0; i < lvChanges->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvChanges->topLevelItem(i);
        if (item->data(0, OutOfBoundsRole).toBool() && item->checkState(0) == Qt::Checked)
            return true;
    }
    return false;
}

void SettingsChangesDialog::UpdateWriteButton()
{
    if (!btnWrite)
        return;
    const bool refused = RefusedValueTicked();
    btnWrite->setEnabled(!refused);
    btnWrite->setToolTip(refused ? QStringLiteral("Values marked red are outside what the indicator "
                                                  "takes: correct them, or untick them")
                                 : QString());
}

std::vector<bool> SettingsChangesDialog::Ticked() const
{
    std::vector<bool> ticked;
    for (int i = 0; i < lvChanges->topLevelItemCount(); ++i)
        ticked.push_back(lvChanges->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticked;
}

bool SettingsChangesDialog::DontAskAgain() const
{
    return cbDontAsk && cbDontAsk->isChecked();
}

QString SettingsChangesDialog::ListText() const
{
    QString text;
    for (const QString &line : DifferenceTexts(m_changes))
        text += line + QLatin1Char('\n');
    return text;
}

void SettingsChangesDialog::btnCopyClick()
{
    QApplication::clipboard()->setText(ListText());
}

void SettingsChangesDialog::btnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument document;
    document.setPlainText(windowTitle() + QStringLiteral("\n\n") + ListText());
    document.print(&printer);
}
