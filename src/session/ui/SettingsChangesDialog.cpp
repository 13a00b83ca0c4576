/*
 * Shows setting differences in a four-column tree built once in the constructor, either as a
 * review before a write or as a comparison of two sets. For a comparison, the constructor reorders
 * its stored copy of the changes and builds the caption from the counts. It marks rows whose value
 * carries a problem and wires the buttons for the chosen mode. In a review, every tick change
 * re-runs RefusedValueTicked through UpdateWriteButton, so Write stays disabled while a marked row
 * is ticked. After exec(), the caller reads Ticked() and DontAskAgain(). Copy and Print render the
 * stored, possibly reordered, changes through ListText().
 */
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
    // stable_partition keeps the non-clock rows in their original order. Clock rows are counted in
    // both modes but subtracted only in a comparison: with 5 rows of which 2 are clock rows, a
    // comparison counts 3 while a review still shows all 5.
    const auto clockRows = std::count_if(m_changes.begin(), m_changes.end(), IsClockSetting);
    const qsizetype counted = qsizetype(m_changes.size()) - (K == Comparison ? clockRows : 0);

    m_captionLabel = new QLabel(this);
    m_captionLabel->setObjectName(QStringLiteral("captionLabel"));
    m_captionLabel->setWordWrap(true);
    // There are four captions: one for a review; "the same", with or without the clock note, when
    // nothing is counted; a count followed by the clock note; and a bare count. For example,
    // counted 0 with clockRows 1 gives the "apart from the clock" text.
    if (K == Review)
        m_captionLabel->setText(QStringLiteral("These settings will change. Untick a change to leave "
                                               "it as the indicator has it."));
    else if (counted == 0)
        m_captionLabel->setText(clockRows > 0
                                        ? QStringLiteral("The settings are the same apart from the clock.")
                                        : QStringLiteral("The settings are the same."));
    else if (clockRows > 0)
        m_captionLabel->setText(QStringLiteral("%1 settings differ. The clock, which differs too, is "
                                               "listed last and not counted.")
                                        .arg(counted));
    else
        m_captionLabel->setText(QStringLiteral("%1 settings differ.").arg(counted));

    m_changesList = new QTreeWidget(this);
    m_changesList->setObjectName(QStringLiteral("changesList"));
    m_changesList->setRootIsDecorated(false);
    m_changesList->setAlternatingRowColors(true);
    m_changesList->setHeaderLabels(
            {QStringLiteral("Setting"), FirstTitle, SecondTitle, QStringLiteral("Line")});
    // Rows follow m_changes, which is reordered in a comparison. Ticked() and ListText() therefore
    // follow that order, while in a review the order is that of Changes.
    for (const SettingDifference &d : m_changes) {
        auto *item = new QTreeWidgetItem(m_changesList);
        item->setText(0, d.Page + QStringLiteral(" / ") + d.Label);
        item->setText(1, d.First);
        item->setText(2, d.Second);
        item->setText(3, QString::fromLatin1(d.SetLines.join(' ')));
        // The OutOfBoundsRole flag set in this branch is what RefusedValueTicked tests; the red
        // colour only marks the row for the eye. A problem row takes this branch even when it is a
        // clock row, so it shows red rather than grey.
        if (!d.Problem.isEmpty()) {
            // A value the indicator would refuse: marked, and named why.
            item->setText(2, QStringLiteral("%1 (%2)").arg(d.Second, d.Problem));
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, QColor(Qt::red));
                item->setToolTip(c, d.Problem);
            }
            item->setData(0, OutOfBoundsRole, true);
        } else if (K == Comparison && IsClockSetting(d)) {
            // In a comparison, clock rows are drawn in the palette's disabled text colour because
            // they are left out of the count.
            for (int c = 0; c < 4; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        // Only a review starts every row ticked; comparison rows lose the user-checkable flag.
        if (K == Review)
            item->setCheckState(0, Qt::Checked);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // Columns 0 to 2 are fitted to their text; the Line column keeps the header's default sizing.
    for (int c = 0; c < 3; ++c)
        m_changesList->resizeColumnToContents(c);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        // A button does not become the default just by taking focus, so Enter only reaches the
        // button made default with setDefault.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    if (K == Review) {
        m_dontAskCheck = new QCheckBox(QStringLiteral("Don't ask again"), this);
        m_dontAskCheck->setObjectName(QStringLiteral("dontAskCheck"));
        buttons->addWidget(m_dontAskCheck);
        buttons->addStretch(1);
        m_writeButton = button("writeButton", QStringLiteral("Write"));
        m_cancelButton = button("cancelButton", QStringLiteral("Cancel"));
        m_writeButton->setDefault(true);
        connect(m_writeButton, &QPushButton::clicked, this, &QDialog::accept);
        // Write waits until no value the indicator would refuse is ticked.
        connect(m_changesList, &QTreeWidget::itemChanged, this, &SettingsChangesDialog::UpdateWriteButton);
        // This first call is made by hand because itemChanged has not fired yet, and the signal is
        // connected only after the rows are built. If a problem row starts ticked, Write therefore
        // starts disabled.
        UpdateWriteButton();
        connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        buttons->addStretch(1);
        m_copyButton = button("copyButton", QStringLiteral("Copy"));
        m_printButton = button("printButton", QStringLiteral("Print..."));
        m_closeButton = button("closeButton", QStringLiteral("Close"));
        // Enabled from the Changes argument, so a comparison whose only differences are clock rows
        // can still be copied and printed.
        m_copyButton->setEnabled(!Changes.empty());
        m_printButton->setEnabled(!Changes.empty());
        connect(m_copyButton, &QPushButton::clicked, this, &SettingsChangesDialog::btnCopyClick);
        connect(m_printButton, &QPushButton::clicked, this, &SettingsChangesDialog::btnPrintClick);
        connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    }

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_captionLabel);
    main->addWidget(m_changesList, 1);
    main->addLayout(buttons);
    resize(760, 420);
}

// Scans each top-level row and stops at the first one that is both flagged out of bounds and
// ticked. With no flagged rows, or with all of them unticked, the answer is false.
bool SettingsChangesDialog::RefusedValueTicked() const
{
    for (int i = 0; i < m_changesList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_changesList->topLevelItem(i);
        if (item->data(0, OutOfBoundsRole).toBool() && item->checkState(0) == Qt::Checked)
            return true;
    }
    return false;
}

void SettingsChangesDialog::UpdateWriteButton()
{
    // Only a review has a Write button; in a comparison this returns at once.
    if (!m_writeButton)
        return;
    const bool refused = RefusedValueTicked();
    m_writeButton->setEnabled(!refused);
    // The tooltip explains the disabled state and is cleared again once no refused row is ticked.
    m_writeButton->setToolTip(refused ? QStringLiteral("Values marked red are outside what the indicator "
                                                       "takes: correct them, or untick them")
                                      : QString());
}

// Gives one flag per row, in row order. Comparison rows never get a check state, so in that mode
// every flag is false.
std::vector<bool> SettingsChangesDialog::Ticked() const
{
    std::vector<bool> ticked;
    for (int i = 0; i < m_changesList->topLevelItemCount(); ++i)
        ticked.push_back(m_changesList->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticked;
}

// False in a comparison, where the box is never created and the pointer stays null.
bool SettingsChangesDialog::DontAskAgain() const { return m_dontAskCheck && m_dontAskCheck->isChecked(); }

// Each line from DifferenceTexts is ended by a newline, so an empty list gives an empty string.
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
    // Printing stops quietly if the user cancels the print dialog.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument document;
    // The printout is plain text: the window title, a blank line, then the same lines that Copy
    // uses.
    document.setPlainText(windowTitle() + QStringLiteral("\n\n") + ListText());
    document.print(&printer);
}
