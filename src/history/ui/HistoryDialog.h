// The History window (Instrument > "History..."): the change history's events,
// newest first, filtered by the indicator's serial number, the operation and a
// date range; the selected event's changes, calibration values and checksums
// below; and the events shown exported to a CSV or a PDF file.
//
// It lists the newest DefaultLimit events that match unless the person asks
// for all of them: listing a large history with its changes takes seconds.
// A history that cannot be read says so in the window; a file that cannot be
// written says so in an error box, and the file is left as it was.
#pragma once

#include "history/HistoryStore.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class HistoryTableModel;
class UserInteraction;

class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DefaultLimit = 1000;

    // Store is the history to list (it outlives the window); Ui asks for the
    // export files and shows their errors.
    HistoryDialog(HistoryStore &Store, UserInteraction &Ui, QWidget *Parent = nullptr);
    ~HistoryDialog() override;

    // Lists the events again as the filters say, keeping the selected event
    // selected where it is still listed.
    void Reload();
    // The filter the controls give, with the limit (one more than
    // DefaultLimit, to learn whether there are more, unless all are asked for).
    HistoryFilter Filter() const;
    // The events listed, newest first.
    const QList<HistoryEvent> &Events() const { return m_events; }
    // "All events", or what the filters select: 'Serial number 810123,
    // Write Settings, from 2026-03-01 to 2026-03-31'.
    QString FilterText() const;

    // Asks for a file and writes the events listed to it.
    void ExportCsv();
    void ExportPdf();
    // Writes the PDF of Events to Path, headed by FilterText; pages
    // numbered. Nothing, or the error to show.
    std::optional<QString> WritePdf(const QString &Path) const;

    // What the window shows of an event and prints for it.
    static QString TimeText(const HistoryEvent &Event);
    static QString OutcomeCaption(HistoryOutcome Outcome);
    // An event as printed: a line with its time, operation and outcome, then
    // indented lines for the indicator, the detail, the changes, the
    // calibration values and the checksums.
    static QStringList EventLines(const HistoryEvent &Event);

private:
    void ShowSelected();
    void ShowAll();
    void NoteSerials();

    HistoryStore &m_store;
    UserInteraction &m_ui;
    QList<HistoryEvent> m_events;
    bool m_showAll = false;
    // The serial numbers' list is being filled: its text changes reload nothing.
    bool m_filling = false;

    QComboBox *m_serialFilter;
    QComboBox *m_operationFilter;
    QCheckBox *m_fromCheck;
    QDateEdit *m_fromDate;
    QCheckBox *m_toCheck;
    QDateEdit *m_toDate;
    QLabel *m_countLabel;
    QPushButton *m_showAllButton;
    QLabel *m_messageLabel;
    QTableView *m_eventsTable;
    HistoryTableModel *m_model;
    QTableWidget *m_changesTable;
    QPlainTextEdit *m_eventText;
    QPushButton *m_exportCsvButton;
    QPushButton *m_exportPdfButton;
    QPushButton *m_closeButton;
};
