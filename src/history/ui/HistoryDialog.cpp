/*
 * Lists the change history in a dialog: the serial, operation and date controls build a
 * HistoryFilter, Reload asks the store for the matching events and keeps them in m_events, and a
 * table model reads that list by pointer. Selecting a row fills a Setting/Before/After table and a
 * text summary of the event. Unless Show All was pressed, one event more than DefaultLimit is
 * requested so the dialog can tell that more exist, and only DefaultLimit are kept. Every filter
 * change calls Reload; the m_filling flag keeps the serial box's own insertions from doing so. The
 * listed events can be exported as CSV, or as PDF pages built from EventLines.
 */
#include "history/ui/HistoryDialog.h"

#include "config/FileIo.h"
#include "config/UserInteraction.h"
#include "history/HistoryCsv.h"
#include "printing/ReportPages.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const QString CsvFileFilter = QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*");
const QString PdfFileFilter = QStringLiteral("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*");

// The order here is the order of the table's columns and of the titles in headerData; ColumnCount
// stays last so it gives the number of columns.
enum Column {
    TimeColumn,
    SerialColumn,
    VersionColumn,
    IdColumn,
    LinkColumn,
    OperationColumn,
    OutcomeColumn,
    UserColumn,
    DetailColumn,
    ColumnCount
};


// A text on one line: line ends and tabs become blanks.
QString OneLine(QString Text)
{
    // The Other_Control category covers tab, carriage return, line feed and the other control
    // characters; each becomes one blank, so "a\r\nb" turns into "a  b" and the length is kept.
    for (QChar &c : Text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return Text;
}

// An empty field is shown as "-" so the line keeps its shape.
QString Shown(const QString &Text) { return Text.isEmpty() ? QStringLiteral("-") : Text; }

QString ChecksumText(const std::optional<int> &Value)
{
    // A missing checksum shows as "-", while 0 shows as "0".
    return Value ? QString::number(*Value) : QStringLiteral("-");
}

QString DateText(const QDate &Date) { return Date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// The events listed, one row each, in the columns of z810ctl history.
class HistoryTableModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model keeps only the list's address, not a copy: the list must outlive the model, and
    // after the list changes SetEvents must be called again so the views are reset.
    void SetEvents(const QList<HistoryEvent> *Events)
    {
        beginResetModel();
        m_events = Events;
        endResetModel();
    }

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        // A flat table: any valid parent has no child rows, and no list means no rows.
        return Parent.isValid() || !m_events ? 0 : int(m_events->size());
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid() || !m_events || Index.row() >= m_events->size())
            return {};
        const HistoryEvent &e = m_events->at(Index.row());
        // Every outcome other than Completed is drawn in red in the Outcome column.
        if (Role == Qt::ForegroundRole && Index.column() == OutcomeColumn &&
            e.Outcome != HistoryOutcome::Completed)
            return QColor(Qt::red);
        // The cell shows the detail on one line, so the tooltip gives it in full with its line
        // breaks.
        if (Role == Qt::ToolTipRole && Index.column() == DetailColumn && !e.Detail.isEmpty())
            return e.Detail;
        if (Role != Qt::DisplayRole)
            return {};
        switch (Index.column()) {
        case TimeColumn: return HistoryDialog::TimeText(e);
        case SerialColumn: return e.Serial;
        case VersionColumn: return e.Version;
        case IdColumn: return e.IndicatorId;
        case LinkColumn: return e.Link;
        case OperationColumn: return HistoryOperationCaption(e.Operation);
        case OutcomeColumn: return HistoryDialog::OutcomeCaption(e.Outcome);
        case UserColumn: return e.UserName;
        case DetailColumn: return OneLine(e.Detail);
        }
        return {};
    }

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(Section, Orientation, Role);
        // The titles follow the Column order.
        static const char *const Titles[ColumnCount] = {
                "Time", "Serial Number", "Version", "ID", "Link", "Operation", "Outcome", "User", "Detail"};
        return Section >= 0 && Section < ColumnCount ? QString::fromLatin1(Titles[Section]) : QString();
    }

private:
    const QList<HistoryEvent> *m_events = nullptr;
};

HistoryDialog::HistoryDialog(HistoryStore &Store, UserInteraction &Ui, QWidget *Parent)
    : QDialog(Parent), m_store(Store), m_ui(Ui)
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Change History"));
    setSizeGripEnabled(true);

    // --- the filters
    m_serialFilter = new QComboBox(this);
    m_serialFilter->setObjectName(QStringLiteral("serialFilter"));
    // The box is editable so any serial number can be typed; NoInsert keeps typed text out of the
    // list, which only NoteSerials fills.
    m_serialFilter->setEditable(true);
    m_serialFilter->setInsertPolicy(QComboBox::NoInsert);
    m_serialFilter->setMinimumContentsLength(12);
    // The first item, empty, lists every indicator; the others are the serial
    // numbers listed so far.
    m_serialFilter->addItem(QString());
    m_serialFilter->lineEdit()->setPlaceholderText(QStringLiteral("All"));
    m_serialFilter->lineEdit()->setClearButtonEnabled(true);

    m_operationFilter = new QComboBox(this);
    m_operationFilter->setObjectName(QStringLiteral("operationFilter"));
    m_operationFilter->addItem(QStringLiteral("All operations"));
    // Each operation item carries its name as data; the first item carries none, which Filter
    // reads as all operations.
    for (HistoryOperation o : AllHistoryOperations())
        m_operationFilter->addItem(HistoryOperationCaption(o), HistoryOperationName(o));

    // Each date stays disabled until its box is ticked. Ticking or unticking reloads, and a date
    // change reloads only while its box is ticked, so moving an unused date does not query the
    // store.
    const auto dateFilter = [this](const char *CheckName, const QString &Caption, const char *DateName,
                                   QCheckBox *&Check, QDateEdit *&Date) {
        Check = new QCheckBox(Caption, this);
        Check->setObjectName(QLatin1String(CheckName));
        Date = new QDateEdit(QDate::currentDate(), this);
        Date->setObjectName(QLatin1String(DateName));
        Date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        Date->setCalendarPopup(true);
        // Room for the whole date beside the popup's button, whatever the font.
        Date->setMinimumWidth(Date->fontMetrics().horizontalAdvance(QStringLiteral("8888-88-88")) +
                              Date->fontMetrics().height() * 3);
        Date->setEnabled(false);
        connect(Check, &QCheckBox::toggled, Date, &QWidget::setEnabled);
        connect(Check, &QCheckBox::toggled, this, &HistoryDialog::Reload);
        connect(Date, &QDateEdit::dateChanged, this, [this, Check] {
            if (Check->isChecked())
                Reload();
        });
    };
    dateFilter("fromCheck", QStringLiteral("From"), "fromDate", m_fromCheck, m_fromDate);
    dateFilter("toCheck", QStringLiteral("To"), "toDate", m_toCheck, m_toDate);

    auto *filters = new QHBoxLayout;
    const auto label = [this](const QString &Text, QWidget *Buddy) {
        auto *l = new QLabel(Text, this);
        l->setBuddy(Buddy);
        return l;
    };
    filters->addWidget(label(QStringLiteral("&Serial number:"), m_serialFilter));
    filters->addWidget(m_serialFilter);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("&Operation:"), m_operationFilter));
    filters->addWidget(m_operationFilter);
    filters->addSpacing(12);
    filters->addWidget(m_fromCheck);
    filters->addWidget(m_fromDate);
    filters->addWidget(m_toCheck);
    filters->addWidget(m_toDate);
    filters->addStretch(1);

    // currentTextChanged fires on every keystroke, so each typed letter reloads; the items and
    // text that NoteSerials sets are skipped.
    connect(m_serialFilter, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling)
            Reload();
    });
    connect(m_operationFilter, &QComboBox::currentIndexChanged, this, &HistoryDialog::Reload);

    // --- the events
    m_model = new HistoryTableModel(this);
    // The model points at m_events for the dialog's whole life; Reload replaces the list's
    // contents and resets the model.
    m_model->SetEvents(&m_events);
    m_eventsTable = new QTableView(this);
    m_eventsTable->setObjectName(QStringLiteral("eventsTable"));
    m_eventsTable->setModel(m_model);
    m_eventsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_eventsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_eventsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_eventsTable->setAlternatingRowColors(true);
    m_eventsTable->setWordWrap(false);
    m_eventsTable->verticalHeader()->hide();
    m_eventsTable->horizontalHeader()->setStretchLastSection(true);
    // Column widths measure the first rows only: all of a long list take long.
    m_eventsTable->horizontalHeader()->setResizeContentsPrecision(200);
    // This must come after setModel, which gives the view a new selection model; connecting to the
    // earlier one would never fire.
    connect(m_eventsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryDialog::ShowSelected);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_showAllButton = new QPushButton(QStringLiteral("Show &All"), this);
    m_showAllButton->setObjectName(QStringLiteral("showAllButton"));
    // Not auto-default, so Enter in a filter field does not press this button.
    m_showAllButton->setAutoDefault(false);
    m_showAllButton->setVisible(false);
    connect(m_showAllButton, &QPushButton::clicked, this, &HistoryDialog::ShowAll);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    m_messageLabel->setVisible(false);

    // --- the selected event
    m_changesTable = new QTableWidget(0, 3, this);
    m_changesTable->setObjectName(QStringLiteral("changesTable"));
    m_changesTable->setHorizontalHeaderLabels(
            {QStringLiteral("Setting"), QStringLiteral("Before"), QStringLiteral("After")});
    m_changesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changesTable->setAlternatingRowColors(true);
    m_changesTable->setWordWrap(false);
    m_changesTable->verticalHeader()->hide();
    // The setting's label as wide as it needs, the values share the rest.
    m_changesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_changesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_changesTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_eventText = new QPlainTextEdit(this);
    m_eventText->setObjectName(QStringLiteral("eventText"));
    m_eventText->setReadOnly(true);
    m_eventText->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto *details = new QSplitter(Qt::Horizontal, this);
    details->setObjectName(QStringLiteral("detailsSplitter"));
    details->addWidget(m_changesTable);
    details->addWidget(m_eventText);
    details->setStretchFactor(0, 3);
    details->setStretchFactor(1, 2);
    details->setChildrenCollapsible(false);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("eventsSplitter"));
    split->addWidget(m_eventsTable);
    split->addWidget(details);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    // --- the buttons
    const auto button = [this](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, this);
        b->setObjectName(QLatin1String(Name));
        // Not auto-default, so Enter in the serial field does not start an export or close the
        // dialog.
        b->setAutoDefault(false);
        return b;
    };
    m_exportCsvButton = button("exportCsvButton", QStringLiteral("Export &CSV..."));
    m_exportPdfButton = button("exportPdfButton", QStringLiteral("Export &PDF..."));
    m_closeButton = button("closeButton", QStringLiteral("Close"));
    connect(m_exportCsvButton, &QPushButton::clicked, this, &HistoryDialog::ExportCsv);
    connect(m_exportPdfButton, &QPushButton::clicked, this, &HistoryDialog::ExportPdf);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto *count = new QHBoxLayout;
    count->addWidget(m_countLabel);
    count->addWidget(m_showAllButton);
    count->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_exportCsvButton);
    buttons->addWidget(m_exportPdfButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_closeButton);

    auto *main = new QVBoxLayout(this);
    main->addLayout(filters);
    main->addWidget(m_messageLabel);
    main->addWidget(split, 1);
    main->addLayout(count);
    main->addLayout(buttons);
    resize(1000, 620);
}

HistoryDialog::~HistoryDialog() = default;

QString HistoryDialog::TimeText(const HistoryEvent &Event)
{
    return HistoryTimeText(Event);
}

QString HistoryDialog::OutcomeCaption(HistoryOutcome Outcome)
{
    switch (Outcome) {
    case HistoryOutcome::Completed: return QStringLiteral("Completed");
    case HistoryOutcome::Refused: return QStringLiteral("Refused");
    case HistoryOutcome::Stopped: return QStringLiteral("Stopped part way");
    case HistoryOutcome::LinkLost: return QStringLiteral("Link lost");
    }
    // A value outside the known outcomes gets an empty caption.
    return QString();
}

HistoryFilter HistoryDialog::Filter() const
{
    HistoryFilter filter;
    // Blanks around the typed serial number are dropped; an empty text matches every serial
    // number.
    filter.Serial = m_serialFilter->currentText().trimmed();
    const QString operation = m_operationFilter->currentData().toString();
    if (!operation.isEmpty())
        filter.Operation = HistoryOperationFromName(operation);
    // The dates are the computer's; the To date is taken in whole.
    if (m_fromCheck->isChecked())
        filter.From = m_fromDate->date().startOfDay();
    if (m_toCheck->isChecked())
        filter.To = m_toDate->date().addDays(1).startOfDay();
    // One more than DefaultLimit is asked for: receiving that many tells Reload that more events
    // exist.
    filter.Limit = m_showAll ? 0 : DefaultLimit + 1;
    return filter;
}

// Describes the filter in words for the PDF's title note, with the dates as picked (the To date
// itself, not the next day's start that Filter uses).
QString HistoryDialog::FilterText() const
{
    QStringList parts;
    const HistoryFilter filter = Filter();
    if (!filter.Serial.isEmpty())
        parts << QStringLiteral("Serial number %1").arg(filter.Serial);
    if (filter.Operation)
        parts << HistoryOperationCaption(*filter.Operation);
    if (m_fromCheck->isChecked())
        parts << QStringLiteral("from %1").arg(DateText(m_fromDate->date()));
    if (m_toCheck->isChecked())
        parts << QStringLiteral("to %1").arg(DateText(m_toDate->date()));
    // For example, serial "A1" and a From date give "Serial number A1, from <date>"; with no
    // filter set it gives "All events".
    return parts.isEmpty() ? QStringLiteral("All events") : parts.join(QStringLiteral(", "));
}

void HistoryDialog::Reload()
{
    // The selected event's Id is remembered so the same event can be selected again after the list
    // is replaced; 0 stands for no selection.
    const QModelIndexList selected = m_eventsTable->selectionModel()->selectedRows();
    const qint64 selectedId = selected.isEmpty() ? 0 : m_events.value(selected.first().row()).Id;

    QList<HistoryEvent> events;
    QString error;
    const HistoryFilter filter = Filter();
    // Looking never makes a database: none yet is an empty history.
    if (m_store.IsOpen() || QFileInfo::exists(m_store.Path())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        events = m_store.Events(filter, &error);
        QApplication::restoreOverrideCursor();
    }
    // A damaged database was set aside on opening: its events are in the
    // file the notice names.
    const QString message = !error.isEmpty() ? error : m_store.Notice();
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());

    // More exist only when the list was limited and the extra event came back; since the list is
    // newest first, dropping the last entry keeps the newest DefaultLimit events.
    const bool more = filter.Limit > 0 && events.size() > DefaultLimit;
    if (more)
        events.resize(DefaultLimit);
    m_events = events;
    // Resetting the model also clears the table's selection, which is why a row is selected again
    // below.
    m_model->SetEvents(&m_events);
    m_eventsTable->resizeColumnsToContents();
    // The detail takes the room that is left, however long it is.
    m_eventsTable->horizontalHeader()->resizeSection(DetailColumn, 200);

    if (more)
        m_countLabel->setText(QStringLiteral("The newest %1 events are listed.").arg(DefaultLimit));
    else
        m_countLabel->setText(m_events.size() == 1 ? QStringLiteral("1 event.")
                                                   : QStringLiteral("%1 events.").arg(m_events.size()));
    m_showAllButton->setVisible(more);
    // Both exports are disabled when nothing is listed.
    m_exportCsvButton->setEnabled(!m_events.isEmpty());
    m_exportPdfButton->setEnabled(!m_events.isEmpty());
    NoteSerials();

    // The event with the remembered Id is selected again; when it is no longer listed, or none was
    // selected, the first row is selected.
    int row = 0;
    for (qsizetype i = 0; i < m_events.size(); ++i)
        if (selectedId != 0 && m_events[i].Id == selectedId)
            row = int(i);
    if (!m_events.isEmpty())
        m_eventsTable->selectRow(row);
    // Called here as well, so the details are cleared when the list is empty and no selection
    // change signal fires.
    ShowSelected();
}

void HistoryDialog::ShowAll()
{
    // Nothing in this file sets the flag back, so later filter changes also list every match.
    m_showAll = true;
    Reload();
}

void HistoryDialog::NoteSerials()
{
    // New serial numbers join the list in order; the text typed stays.
    m_filling = true;
    for (const HistoryEvent &e : std::as_const(m_events)) {
        // Empty serial numbers and ones already in the box are skipped.
        if (e.Serial.isEmpty() || m_serialFilter->findText(e.Serial, Qt::MatchExactly) >= 0)
            continue;
        // Index 0 is the empty "all" item, so the sorted search starts at 1. For example, with "",
        // "A1", "C3" in the box, "B2" passes "A1" and stops at "C3", so it goes in at index 2.
        int at = 1;
        while (at < m_serialFilter->count() && m_serialFilter->itemText(at) < e.Serial)
            ++at;
        const QString typed = m_serialFilter->currentText();
        m_serialFilter->insertItem(at, e.Serial);
        // Inserting an item can change the box's shown text; the typed text is put back so the
        // filter stays as the person left it.
        if (m_serialFilter->currentText() != typed)
            m_serialFilter->setEditText(typed);
    }
    m_filling = false;
}

void HistoryDialog::ShowSelected()
{
    const QModelIndexList rows = m_eventsTable->selectionModel()->selectedRows();
    // The details are cleared first, so nothing is left over when no row is selected.
    m_changesTable->setRowCount(0);
    m_eventText->clear();
    if (rows.isEmpty() || rows.first().row() >= m_events.size())
        return;
    const HistoryEvent &e = m_events[rows.first().row()];
    const auto addRow = [this](const QString &Label, const QString &Before, const QString &After) {
        const int r = m_changesTable->rowCount();
        m_changesTable->insertRow(r);
        m_changesTable->setItem(r, 0, new QTableWidgetItem(Label));
        m_changesTable->setItem(r, 1, new QTableWidgetItem(Before));
        m_changesTable->setItem(r, 2, new QTableWidgetItem(After));
    };
    for (const HistoryChange &c : e.Changes)
        addRow(c.Label, c.Before, c.After);
    // The checksum row appears when at least one side is known; a missing side shows "-".
    if (e.ChecksumBefore || e.ChecksumAfter)
        addRow(QStringLiteral("Calibration checksum"), ChecksumText(e.ChecksumBefore),
               ChecksumText(e.ChecksumAfter));

    QStringList text {
            QStringLiteral("%1: %2").arg(HistoryOperationCaption(e.Operation), OutcomeCaption(e.Outcome)),
            QStringLiteral("%1 by %2").arg(TimeText(e), Shown(e.UserName)),
            QStringLiteral("Indicator SN %1, version %2, ID %3")
                    .arg(Shown(e.Serial), Shown(e.Version), Shown(e.IndicatorId)),
            QStringLiteral("Link: %1").arg(Shown(e.Link))};
    if (!e.Detail.isEmpty())
        text << QString() << e.Detail;
    if (!e.CalibrationValues.isEmpty()) {
        text << QString();
        for (const HistoryValue &v : e.CalibrationValues)
            text << QStringLiteral("%1: %2").arg(v.Label, v.Value);
    }
    // The note appears only when the event has no change, no checksum and no calibration value.
    if (e.Changes.isEmpty() && !e.ChecksumBefore && !e.ChecksumAfter && e.CalibrationValues.isEmpty())
        text << QString() << QStringLiteral("No setting was changed.");
    m_eventText->setPlainText(text.join(QLatin1Char('\n')));
}

// The event as PDF lines: a heading line, then indented lines for the indicator, the detail, each
// change, each calibration value and the checksums. OneLine keeps each entry to one printed line.
QStringList HistoryDialog::EventLines(const HistoryEvent &Event)
{
    const QString indent = QStringLiteral("    ");
    QStringList lines {QStringLiteral("%1  %2  %3")
                               .arg(TimeText(Event), HistoryOperationCaption(Event.Operation),
                                    OutcomeCaption(Event.Outcome)),
                       indent +
                               QStringLiteral("SN %1   Version %2   ID %3   Link %4   User %5")
                                       .arg(Shown(Event.Serial), Shown(Event.Version),
                                            Shown(Event.IndicatorId), Shown(Event.Link),
                                            Shown(Event.UserName))};
    if (!Event.Detail.isEmpty())
        lines << indent + OneLine(Event.Detail);
    for (const HistoryChange &c : Event.Changes)
        lines << indent + OneLine(QStringLiteral("%1: %2 -> %3").arg(c.Label, c.Before, c.After));
    for (const HistoryValue &v : Event.CalibrationValues)
        lines << indent + OneLine(QStringLiteral("%1: %2").arg(v.Label, v.Value));
    if (Event.ChecksumBefore || Event.ChecksumAfter)
        lines << indent +
                        QStringLiteral("Calibration checksum: %1 -> %2")
                                .arg(ChecksumText(Event.ChecksumBefore), ChecksumText(Event.ChecksumAfter));
    return lines;
}

void HistoryDialog::ExportCsv()
{
    // With nothing listed there is nothing to export; the buttons are disabled in that case as
    // well.
    if (m_events.isEmpty())
        return;
    const auto file =
            m_ui.ChooseSaveFile(QStringLiteral("Export History as CSV"), CsvFileFilter, QStringLiteral("csv"),
                                QStringLiteral("history_%1.csv").arg(DateText(QDate::currentDate())));
    if (!file)
        return;
    // Only failures are reported; a successful export shows no message.
    if (const std::optional<QString> error = ExportHistoryCsv(*file, m_events))
        m_ui.ShowError(*error);
}

std::optional<QString> HistoryDialog::WritePdf(const QString &Path) const
{
    PageTitle title;
    title.Heading = QStringLiteral("Z810 Change History");
    // The serial number typed in the filter, empty when every indicator is listed.
    title.SerialNumber = Filter().Serial.toLatin1();
    // For example, "Serial number A1; 12 events".
    title.Note = QStringLiteral("%1; %2 events").arg(FilterText()).arg(m_events.size());
    title.Printed = QDateTime::currentDateTime();
    QStringList lines;
    // A blank line separates the events.
    for (const HistoryEvent &e : m_events)
        lines << EventLines(e) << QString();
    // Saved whole: a full disk leaves no part file.
    QString error;
    const bool written = WritePdfFile(
            Path, &error,
            [&](QPagedPaintDevice &Device, QString &Failure) {
                // The lambda reads the lines and title by reference, so it must run before
                // WritePdf returns.
                return PaintTextPages(Device, lines, ReportFont(), &Failure, nullptr, {}, &title);
            },
            title.Heading);
    if (!written)
        return error;
    return std::nullopt;
}

void HistoryDialog::ExportPdf()
{
    if (m_events.isEmpty())
        return;
    const auto file =
            m_ui.ChooseSaveFile(QStringLiteral("Export History as PDF"), PdfFileFilter, QStringLiteral("pdf"),
                                QStringLiteral("history_%1.pdf").arg(DateText(QDate::currentDate())));
    if (!file)
        return;
    // The busy cursor covers only the blocking write and is restored before any error box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QString> error = WritePdf(*file);
    QApplication::restoreOverrideCursor();
    if (error)
        m_ui.ShowError(*error);
}
