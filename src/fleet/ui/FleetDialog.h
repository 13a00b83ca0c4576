// FleetDialog: one fleet run started from the window (the finder's "Back Up
// Selected..." and "Compare Selected with File..."). While the links run, a
// row per indicator shows its state (waiting, running and what it does,
// done, failed and why, cancelled) under an overall progress bar, and Cancel
// stops the run cleanly. Then the rows become the result table, with the
// columns z810ctl's fleet commands print, which Copy (or Ctrl+C) puts on the
// clipboard as tab-separated text and "Save CSV..." writes to a file.
//
// The links run on the pool's threads; the dialog only shows what their
// signals report, so the window stays responsive.
#pragma once

#include "fleet/FleetLink.h"

#include <QByteArrayList>
#include <QDialog>
#include <QList>
#include <memory>
#include <vector>

class FleetPool;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class UserInteraction;

// What a run from the window does, and to which indicators.
struct FleetRequest
{
    FleetAction Action = FleetAction::Backup;
    QList<FleetTarget> Targets; // distinct host:port each
    QString Dir; // Backup: the folder the backups go into
    QString Reference; // Diff: the settings file's path
    QByteArrayList ReferenceLines; // Diff: its lines
    int Jobs = 16; // links at a time
};

class FleetDialog : public QDialog
{
    Q_OBJECT
public:
    FleetDialog(UserInteraction &Ui, const FleetRequest &Request, QWidget *Parent = nullptr);
    ~FleetDialog() override;

    // Starts the links; the dialog shows them as they go.
    void Start();
    bool Running() const;
    // Every indicator's row; whole once the run has finished.
    std::vector<FleetRow> Rows() const;
    FleetAction Action() const { return m_request.Action; }

    // No indicator starts any more; each running one finishes the command in
    // flight and closes.
    void Cancel();
    // The result table, tab-separated with its header, onto the clipboard.
    void Copy();
    // Asks for a file and writes the result table there as CSV.
    void SaveCsv();

    // Closing while the links run cancels the run; the dialog closes once
    // they have ended.
    void reject() override;

signals:
    void runFinished();

private:
    void ShowState(int Index, const QString &State);
    void LinkFinished(int Index, const FleetRow &Row);
    void RunFinished();
    void FillRow(int Index, const QStringList &Fields);
    void FitToTable();

    UserInteraction &m_ui;
    FleetRequest m_request;
    // The job outlives the pool that runs it.
    std::unique_ptr<FleetJob> m_job;
    std::unique_ptr<FleetPool> m_pool;
    std::vector<FleetRow> m_rows;
    int m_done = 0;
    bool m_closeWhenDone = false;

    QLabel *m_heading;
    QTableWidget *m_table;
    QProgressBar *m_progress;
    QLabel *m_summary;
    QPushButton *m_copyButton;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QPushButton *m_closeButton;
};
