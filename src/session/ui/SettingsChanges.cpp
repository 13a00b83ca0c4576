/*
 * Builds a modal list of setting differences in one of two modes and answers questions about it
 * after it closes. The constructor fills a four-column tree from the given changes. In review mode
 * it adds a tick per row, a "Don't ask again" box, and Write and Cancel buttons; in comparison
 * mode it adds Copy, Print... and Close instead. After exec() returns, the caller reads Ticked()
 * and DontAskAgain(). Copy and Print both render the stored changes through ListText(), so they
 * use the list as it was passed in, not the widget rows.
 */
#include "session/ui/SettingsChanges.h"

#include <QApplication>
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

TFrmSettingsChanges::TFrmSettingsChanges(Kind K, const std::vector<SettingDifference> &Changes,
                                         const QString &FirstTitle, const QString &SecondTitle,
                                         QWidget *Parent)
    : QDialog(Parent), FChanges(Changes)
{
    // The object name and the title depend only on the mode, so a lookup by object name can tell
    // the two dialogs apart.
    setObjectName(K == Review ? QStringLiteral("FrmReviewChanges") : QStringLiteral("FrmCompareSettings"));
    setWindowTitle(K == Review ? QStringLiteral("Review Changes") : QStringLiteral("Compare Settings"));

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setWordWrap(true);
    // A review has one fixed caption. A comparison either says that nothing differs or gives a
    // count; three changes, for example, give "3 settings differ.".
    if (K == Review)
        lblCaption->setText(QStringLiteral("These settings will change. Untick a change to leave "
                                           "it as the indicator has it."));
    else if (Changes.empty())
        lblCaption->setText(QStringLiteral("The settings are the same."));
    else
        lblCaption->setText(QStringLiteral("%1 settings differ.").arg(Changes.size()));

    lvChanges = new QTreeWidget(this);
    lvChanges->setObjectName(QStringLiteral("lvChanges"));
    lvChanges->setRootIsDecorated(false);
    lvChanges->setAlternatingRowColors(true);
    lvChanges->setHeaderLabels({QStringLiteral("Setting"), FirstTitle, SecondTitle, QStringLiteral("Line")});
    // Rows are added in the order of Changes, so row i of the tree and flag i of Ticked() both
    // stand for Changes[i].
    for (const SettingDifference &d : Changes) {
        auto *item = new QTreeWidgetItem(lvChanges);
        item->setText(0, d.Page + QStringLiteral(" / ") + d.Label);
        item->setText(1, d.First);
        item->setText(2, d.Second);
        item->setText(3, QString::fromLatin1(d.SetLines.join(' ')));
        // Only a review starts every row ticked. Comparison rows have the user-checkable flag
        // cleared, so no tick can be toggled there.
        if (K == Review)
            item->setCheckState(0, Qt::Checked);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // Columns 0 to 2 are fitted to their text; the Line column is left to the header's default
    // sizing.
    for (int c = 0; c < 3; ++c)
        lvChanges->resizeColumnToContents(c);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        // A button does not become the default just by taking focus, so Enter only reaches a
        // button that is explicitly made default with setDefault.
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
        connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        buttons->addStretch(1);
        btnCopy = button("btnCopy", QStringLiteral("Copy"));
        btnPrint = button("btnPrint", QStringLiteral("Print..."));
        btnClose = button("btnClose", QStringLiteral("Close"));
        // With no differences there is nothing to copy or print, so both buttons start disabled.
        btnCopy->setEnabled(!Changes.empty());
        btnPrint->setEnabled(!Changes.empty());
        connect(btnCopy, &QPushButton::clicked, this, &TFrmSettingsChanges::btnCopyClick);
        connect(btnPrint, &QPushButton::clicked, this, &TFrmSettingsChanges::btnPrintClick);
        connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    }

    auto *main = new QVBoxLayout(this);
    main->addWidget(lblCaption);
    main->addWidget(lvChanges, 1);
    main->addLayout(buttons);
    resize(760, 420);
}

// Reads the tick state of each top-level row in order. Comparison rows never get a check state, so
// in that mode every flag is false.
std::vector<bool> TFrmSettingsChanges::Ticked() const
{
    std::vector<bool> ticked;
    for (int i = 0; i < lvChanges->topLevelItemCount(); ++i)
        ticked.push_back(lvChanges->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticked;
}

bool TFrmSettingsChanges::DontAskAgain() const
{
    // True only when the box exists and is ticked.
    return cbDontAsk && cbDontAsk->isChecked();
}

QString TFrmSettingsChanges::ListText() const
{
    QString text;
    // Produces one line per stored change, each ended by a newline, so an empty list gives an
    // empty string.
    for (const QString &line : DifferenceTexts(FChanges))
        text += line + QLatin1Char('\n');
    return text;
}

void TFrmSettingsChanges::btnCopyClick()
{
    QApplication::clipboard()->setText(ListText());
}

void TFrmSettingsChanges::btnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Printing stops quietly if the user cancels the print dialog.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTextDocument document;
    // The printout is plain text: the window title, a blank line, then the same lines that Copy
    // puts on the clipboard.
    document.setPlainText(windowTitle() + QStringLiteral("\n\n") + ListText());
    document.print(&printer);
}
