// SettingsChangesDialog: a list of settings that differ, one row each (setting,
// first value, second value). As the review before a write it has a check box
// per row (all ticked), "Don't ask again", Write and Cancel; as a comparison
// it has Copy, Print... and Close.
#pragma once

#include "settings/SettingsCompare.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class SettingsChangesDialog : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Review, Comparison };

    // FirstTitle and SecondTitle head the value columns.
    SettingsChangesDialog(Kind K, const std::vector<SettingDifference> &Changes,
                        const QString &FirstTitle, const QString &SecondTitle,
                        QWidget *Parent = nullptr);

    // One flag per change: its row is ticked.
    std::vector<bool> Ticked() const;
    // Review: "Don't ask again" is ticked.
    bool DontAskAgain() const;
    // One line per change, as z810ctl diff prints it.
    QString ListText() const;

    // A row whose value the indicator would refuse is ticked (Write is
    // disabled then).
    bool RefusedValueTicked() const;

    void btnCopyClick();
    void btnPrintClick();

private:
    // Item data of a row whose value is outside the indicator's bounds.
    static constexpr int OutOfBoundsRole = Qt::UserRole + 1;
    void UpdateWriteButton();

    QLabel *m_captionLabel;
    QTreeWidget *m_changesList;
    QCheckBox *m_dontAskCheck = nullptr; // review only
    QPushButton *m_writeButton = nullptr; // review only
    QPushButton *m_cancelButton = nullptr; // review only
    QPushButton *m_copyButton = nullptr; // comparison only
    QPushButton *m_printButton = nullptr; // comparison only
    QPushButton *m_closeButton = nullptr; // comparison only

    std::vector<SettingDifference> m_changes;
};
