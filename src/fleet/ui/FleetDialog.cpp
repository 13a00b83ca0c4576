/*
 * Shows one fleet run in a dialog. The constructor builds a FleetJob and a FleetPool from the
 * request, fills a "waiting" row per target and connects the pool's signals. Start hands the link
 * count to the pool. linkStarted and linkActivity rewrite a row's last column through ShowState,
 * and linkFinished stores the row and advances the progress bar. finished, handled by RunFinished,
 * reloads every row from the pool, renames the last column to "Result", writes the summary and
 * swaps Cancel for Close. Cancel and reject stop the pool, and Copy and SaveCsv work on m_rows
 * only once the pool has stopped running.
 */
#include "fleet/ui/FleetDialog.h"

#include "config/UserInteraction.h"
#include "fleet/FleetPool.h"
#include "fleet/FleetTable.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString CsvFileFilter = QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*");

QString Title(FleetAction Action)
{
    return Action == FleetAction::Diff ? QStringLiteral("Compare Selected with File")
                                       : QStringLiteral("Back Up Selected");
}

} // namespace

FleetDialog::FleetDialog(UserInteraction &Ui, const FleetRequest &Request, QWidget *Parent)
    : QDialog(Parent), m_ui(Ui), m_request(Request), m_job(std::make_unique<FleetJob>())
{
    setObjectName(QStringLiteral("fleetDialog"));
    setWindowTitle(Title(Request.Action));

    m_job->Action = Request.Action;
    m_job->Quiet = true;
    m_job->Dir = Request.Dir;
    // The date is fixed once, when the dialog is built, and SaveCsv uses it in its suggested file
    // name.
    m_job->Date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_job->Reference = Request.ReferenceLines;
    m_pool = std::make_unique<FleetPool>(Request.Targets, *m_job);
    // ShowState only updates a row whose Outcome here is still NotStarted, so this early copy of
    // the pool's rows decides which live states are shown.
    m_rows = m_pool->Rows();

    const qsizetype count = Request.Targets.size();
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setWordWrap(true);
    m_heading->setText(
            Request.Action == FleetAction::Diff
                    ? QStringLiteral("Comparing %1 indicator(s) with %2")
                              .arg(count)
                              .arg(QFileInfo(Request.Reference).fileName())
                    : QStringLiteral("Backing up %1 indicator(s) into %2").arg(count).arg(Request.Dir));

    QStringList header = FleetHeader(Request.Action);
    // During the run the last column shows each link's live state; RunFinished renames the column
    // back to "Result".
    header.last() = QStringLiteral("State");
    m_table = new QTableWidget(int(count), int(header.size()), this);
    m_table->setObjectName(QStringLiteral("fleetTable"));
    m_table->setHorizontalHeaderLabels(header);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(count); ++row) {
        // Every field except the host and the state starts blank. Filling all cells here creates
        // every item, so ShowState and Cancel can use item() without a null check.
        QStringList fields(header.size());
        fields.first() = m_rows[size_t(row)].Target;
        fields.last() = QStringLiteral("waiting");
        FillRow(row, fields);
    }

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("fleetProgress"));
    m_progress->setRange(0, int(count));
    m_progress->setValue(0);
    m_progress->setFormat(QStringLiteral("%v of %m"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // With autoDefault off, Enter does not press Copy or Cancel while the run goes on. Close is
    // made the default button only at the end.
    const auto button = [this](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoDefault(false);
        return b;
    };
    m_copyButton = button("copyButton", QStringLiteral("&Copy"));
    m_copyButton->setToolTip(QStringLiteral("Copy the result table as tab-separated text (Ctrl+C)"));
    m_saveButton = button("saveCsvButton", QStringLiteral("&Save CSV..."));
    m_cancelButton = button("cancelButton", QStringLiteral("Cancel"));
    m_closeButton = button("closeButton", QStringLiteral("Close"));
    m_copyButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    m_closeButton->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_saveButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    connect(m_copyButton, &QPushButton::clicked, this, &FleetDialog::Copy);
    connect(m_saveButton, &QPushButton::clicked, this, &FleetDialog::SaveCsv);
    connect(m_cancelButton, &QPushButton::clicked, this, &FleetDialog::Cancel);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // The shortcut works even while the Copy button is disabled, which is why Copy checks for
    // itself that the run has ended.
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &FleetDialog::Copy);

    // The dialog is the connection's context, so Qt runs these lambdas on the dialog's thread even
    // when the pool emits from its link threads.
    connect(m_pool.get(), &FleetPool::linkStarted, this,
            [this](int Index) { ShowState(Index, QStringLiteral("running: connecting")); });
    connect(m_pool.get(), &FleetPool::linkActivity, this, [this](int Index, const QString &Doing) {
        ShowState(Index, QStringLiteral("running: ") + Doing);
    });
    connect(m_pool.get(), &FleetPool::linkFinished, this, &FleetDialog::LinkFinished);
    connect(m_pool.get(), &FleetPool::finished, this, &FleetDialog::RunFinished);

    // Wide enough for the columns a result fills in, where the screen allows.
    int width = 760;
    if (const QScreen *s = screen())
        width = std::min(width, s->availableGeometry().width());
    // The height allows for at most 12 rows and scrolls the rest: with 30 targets and a 30-pixel
    // row, it is 200 + 12 × 30 = 560.
    resize(width, 200 + std::min<int>(int(count), 12) * m_table->verticalHeader()->defaultSectionSize());
}

FleetDialog::~FleetDialog()
{
    // The pool stops and waits for its links before the job goes.
    m_pool.reset();
}

void FleetDialog::Start() { m_pool->Start(m_request.Jobs); }

bool FleetDialog::Running() const { return m_pool->Running(); }

std::vector<FleetRow> FleetDialog::Rows() const { return m_rows; }

// FillRow creates any cell that is missing and copies each text into the tooltip, so a cut-off
// reason can still be read.
void FleetDialog::FillRow(int Index, const QStringList &Fields)
{
    for (int c = 0; c < Fields.size(); ++c) {
        QTableWidgetItem *item = m_table->item(Index, c);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(Index, c, item);
        }
        item->setText(Fields[c]);
        item->setToolTip(Fields[c]);
    }
}

void FleetDialog::ShowState(int Index, const QString &State)
{
    // A late report of a link already ended changes nothing.
    if (Index < 0 || size_t(Index) >= m_rows.size() ||
        m_rows[size_t(Index)].Outcome != FleetOutcome::NotStarted)
        return;
    // The last column holds the state during the run and the result afterwards.
    const int last = m_table->columnCount() - 1;
    m_table->item(Index, last)->setText(State);
    m_table->item(Index, last)->setToolTip(State);
}

void FleetDialog::LinkFinished(int Index, const FleetRow &Row)
{
    if (Index < 0 || size_t(Index) >= m_rows.size())
        return;
    m_rows[size_t(Index)] = Row;
    QStringList fields = FleetRowFields(Row, m_request.Action);
    // Failed and NotStarted rows keep the result text from FleetRowFields, such as "failed:
    // REASON". Succeeded and Interrupted rows get a short state word until RunFinished writes the
    // final text.
    switch (Row.Outcome) {
    case FleetOutcome::Succeeded: fields.last() = QStringLiteral("done"); break;
    case FleetOutcome::Interrupted: fields.last() = QStringLiteral("cancelled"); break;
    case FleetOutcome::Failed:
    case FleetOutcome::NotStarted: break;
    }
    FillRow(Index, fields);
    // Only rows with a valid index are counted, and the progress bar's maximum is the number of
    // targets.
    m_progress->setValue(++m_done);
}

void FleetDialog::RunFinished()
{
    // Every row ends as the pool has it, whether or not a linkFinished signal reached the dialog
    // for it.
    m_rows = m_pool->Rows();
    m_table->horizontalHeaderItem(m_table->columnCount() - 1)->setText(QStringLiteral("Result"));
    for (int row = 0; row < int(m_rows.size()); ++row)
        FillRow(row, FleetRowFields(m_rows[size_t(row)], m_request.Action));
    m_progress->setValue(m_progress->maximum());
    m_summary->setText(FleetSummary(m_rows, m_request.Action, m_request.Reference));
    FitToTable();
    m_copyButton->setEnabled(true);
    m_saveButton->setEnabled(true);
    m_cancelButton->hide();
    m_closeButton->show();
    m_closeButton->setDefault(true);
    m_closeButton->setFocus();
    emit runFinished();
    // reject set this flag while the links were running. The base-class reject is called so that
    // the override's running check is bypassed.
    if (m_closeWhenDone)
        QDialog::reject();
}

void FleetDialog::FitToTable()
{
    // Wider, where the screen allows, until every cell is shown whole (a
    // failure's reason can be long).
    const QAbstractItemView *view = m_table;
    int columns = 0;
    // The size hint is taken through the QAbstractItemView pointer, where sizeHintForColumn is
    // public. Each column uses the wider of its widest cell and its header.
    for (int c = 0; c < m_table->columnCount(); ++c)
        columns += std::max(view->sizeHintForColumn(c), m_table->horizontalHeader()->sectionSizeHint(c));
    // frame is everything the dialog adds around the table's viewport. For example, columns of
    // 900, a frame of 40 and a scroll bar of 16 ask for 956, capped at the screen's width.
    const int frame = width() - m_table->viewport()->width();
    int wanted = columns + frame + m_table->verticalScrollBar()->sizeHint().width();
    if (const QScreen *s = screen())
        wanted = std::min(wanted, s->availableGeometry().width());
    // The dialog only grows here; it never shrinks below the size it already has.
    if (wanted > width())
        resize(wanted, height());
}

void FleetDialog::Cancel()
{
    // Once the pool has stopped, Cancel does nothing, and disabling the button keeps it from being
    // pressed twice.
    if (!m_pool->Running())
        return;
    m_pool->Stop();
    m_cancelButton->setEnabled(false);
    m_summary->setText(QStringLiteral("Cancelling: each running indicator finishes the command in flight."));
    // Only rows still "waiting" are marked cancelled here. Running rows keep their live state
    // until their linkFinished arrives.
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (m_table->item(row, m_table->columnCount() - 1)->text() == QLatin1String("waiting"))
            ShowState(row, QStringLiteral("cancelled"));
}

void FleetDialog::reject()
{
    // Escape or closing the window during the run turns into Cancel, and RunFinished closes the
    // dialog once every link has ended.
    if (m_pool->Running()) {
        m_closeWhenDone = true;
        Cancel();
        return;
    }
    QDialog::reject();
}

void FleetDialog::Copy()
{
    // This check is needed because Ctrl+C reaches Copy while the run is still going.
    if (m_pool->Running())
        return;
    QApplication::clipboard()->setText(FleetTableText(m_rows, m_request.Action));
}

void FleetDialog::SaveCsv()
{
    if (m_pool->Running())
        return;
    // The suggested name is "fleet-backup_" or "fleet-diff_" followed by the run's yyyy-MM-dd
    // date. When no file is chosen, nothing is written.
    const std::optional<QString> file = m_ui.ChooseSaveFile(
            QStringLiteral("Save Results as CSV"), CsvFileFilter, QStringLiteral("csv"),
            QStringLiteral("fleet-%1_%2.csv").arg(FleetActionWord(m_request.Action), m_job->Date));
    if (!file)
        return;
    if (const std::optional<QString> error = ExportFleetCsv(*file, m_rows, m_request.Action))
        m_ui.ShowError(*error);
}
