/*
 * A dialog for setting a chart's time span, weight span and comment. Numbers are shown with two
 * decimals and the configured decimal separator, and read back by turning that separator into a
 * point. An event filter on the four number fields rejects unwanted keys. It also normalises a
 * field on Enter or when focus leaves it, holding the focus on a field that is out of range. Ok
 * checks every field again and then checks that start is below end and min below max. Auto fills
 * the fields from the m_dataRange callback. SetNumberFormat must come before SetFields and before
 * reading the values, since both use the separator.
 */
#include "logging/ui/ChartSetupDialog.h"

#include "config/UserInteraction.h"
#include "settings/IndicatorSettings.h"
#include "widgets/DialogButtons.h"
#include "widgets/FocusGuard.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The time limit in seconds, checked against the whole number read from the normalised field.
constexpr int MaxTime = 1000;
// The weight limit, in counts at the current number of weight decimals.
constexpr int MaxWeightCount = 999999;
constexpr int MaxCommentLength = 60;

QString OutOfRange(const QString &Min, const QString &Max)
{
    return QStringLiteral("Out of Range: (%1 to %2)").arg(Min, Max);
}

} // namespace

ChartSetupDialog::ChartSetupDialog(UserInteraction &Ui, QWidget *Parent) : QDialog(Parent), m_ui(Ui)
{
    setObjectName(QStringLiteral("FrmChartSetup"));
    setWindowTitle(QStringLiteral("Chart Setup"));

    // Only the four number fields get the event filter; the comment field takes any key.
    const auto edit = [this](const QString &Name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(Name);
        e->setMaximumWidth(110);
        e->installEventFilter(this);
        return e;
    };
    const auto label = [this](const QString &Text, const QString &Name = QString()) {
        auto *l = new QLabel(Text, this);
        if (!Name.isEmpty())
            l->setObjectName(Name);
        return l;
    };
    m_timeStartEdit = edit(QStringLiteral("timeStartEdit"));
    m_timeEndEdit = edit(QStringLiteral("timeEndEdit"));
    m_minWeightEdit = edit(QStringLiteral("minWeightEdit"));
    m_maxWeightEdit = edit(QStringLiteral("maxWeightEdit"));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    m_commentEdit->setMaxLength(MaxCommentLength);
    m_minUnitsLabel = label(QString(), QStringLiteral("minUnitsLabel"));
    m_maxUnitsLabel = label(QString(), QStringLiteral("maxUnitsLabel"));
    m_minUnitsLabel->setMinimumWidth(30);
    m_maxUnitsLabel->setMinimumWidth(30);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(label(QStringLiteral("Start Time")), 0, 0);
    grid->addWidget(m_timeStartEdit, 0, 1);
    grid->addWidget(label(QStringLiteral("Secs")), 0, 2);
    grid->addWidget(label(QStringLiteral("Min Weight")), 0, 4);
    grid->addWidget(m_minWeightEdit, 0, 5);
    grid->addWidget(m_minUnitsLabel, 0, 6);
    grid->addWidget(label(QStringLiteral("End Time")), 1, 0);
    grid->addWidget(m_timeEndEdit, 1, 1);
    grid->addWidget(label(QStringLiteral("Secs")), 1, 2);
    grid->addWidget(label(QStringLiteral("Max Weight")), 1, 4);
    grid->addWidget(m_maxWeightEdit, 1, 5);
    grid->addWidget(m_maxUnitsLabel, 1, 6);
    grid->setColumnMinimumWidth(3, 16);
    grid->addWidget(label(QStringLiteral("Comment")), 2, 0);
    grid->addWidget(m_commentEdit, 2, 1, 1, 6);

    m_autoButton = new QPushButton(QStringLiteral("Auto"), this);
    m_autoButton->setObjectName(QStringLiteral("autoButton"));
    // Auto does not become the default button when it has focus.
    m_autoButton->setAutoDefault(false);
    const OkCancelButtons okCancel = MakeOkCancelButtons(this);
    m_okButton = okCancel.Ok;
    m_cancelButton = okCancel.Cancel;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_autoButton);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);
    // The dialog is fixed at its layout's size.
    v->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_autoButton, &QPushButton::clicked, this, &ChartSetupDialog::BtnAutoClick);
    connect(m_okButton, &QPushButton::clicked, this, &ChartSetupDialog::BtnOkClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ChartSetupDialog::SetNumberFormat(int WeightDecimals, char Separator)
{
    m_weightDecimals = WeightDecimals;
    m_separator = Separator;
}

void ChartSetupDialog::SetFields(double TimeStart, double TimeEnd, double MinWeight, double MaxWeight)
{
    // Every field is shown with two decimals here, whatever the weight decimals are.
    m_timeStartEdit->setText(FieldText(TimeStart));
    m_timeEndEdit->setText(FieldText(TimeEnd));
    m_maxWeightEdit->setText(FieldText(MaxWeight));
    m_minWeightEdit->setText(FieldText(MinWeight));
}

double ChartSetupDialog::TimeStart() const { return FieldValue(m_timeStartEdit); }
double ChartSetupDialog::TimeEnd() const { return FieldValue(m_timeEndEdit); }
double ChartSetupDialog::MinWeight() const { return FieldValue(m_minWeightEdit); }
double ChartSetupDialog::MaxWeight() const { return FieldValue(m_maxWeightEdit); }

void ChartSetupDialog::SetUnitsName(const QString &Name)
{
    m_minUnitsLabel->setText(Name);
    m_maxUnitsLabel->setText(Name);
}

void ChartSetupDialog::SetComment(const QString &Text) { m_commentEdit->setText(Text); }
QString ChartSetupDialog::Comment() const { return m_commentEdit->text(); }

bool ChartSetupDialog::AcceptsKey(QChar C)
{
    // Control characters pass so that editing keys still work. Both ',' and '.' are accepted
    // whatever the separator is.
    return C.unicode() < 32 || C == u' ' || C.isDigit() || C == u'+' || C == u',' || C == u'-' || C == u'.';
}

QString ChartSetupDialog::FieldText(double Value) const
{
    // For example, 12.5 with separator ',' becomes "12.50" and then "12,50".
    QString text = QString::number(Value, 'f', 2);
    if (m_separator != '.')
        text.replace(QLatin1Char('.'), QLatin1Char(m_separator));
    return text;
}

double ChartSetupDialog::FieldValue(const QLineEdit *Edit) const
{
    // The configured separator is the decimal point; the other one is
    // skipped as a thousands separator.
    QByteArray text = Edit->text().toLatin1();
    // For example, "1.234,5" becomes "1234,5" and then "1234.5".
    if (m_separator == ',') {
        text.replace('.', "");
        text.replace(',', '.');
    }
    return DecimalTextToFloat(text);
}

bool ChartSetupDialog::Normalise(QLineEdit *Edit)
{
    // Time fields are normalised to no decimals and weight fields to m_weightDecimals. The range
    // check uses the whole number taken from the normalised text.
    const bool time = IsTimeField(Edit);
    const QByteArray text =
            NormaliseDecimal(Edit->text().toLatin1(), time ? 0 : m_weightDecimals, m_separator);
    Edit->setText(QString::fromLatin1(text));
    const int count = DigitsToInt(text);
    return time ? count >= 0 && count <= MaxTime : count >= -MaxWeightCount && count <= MaxWeightCount;
}

bool ChartSetupDialog::EdtExit(QLineEdit *Edit)
{
    if (Normalise(Edit))
        return true;
    // The error shows the same limits that Normalise checks.
    if (IsTimeField(Edit))
        m_ui.ShowError(OutOfRange(QStringLiteral("0"), QString::number(MaxTime)));
    else
        m_ui.ShowError(
                OutOfRange(QString::fromLatin1(FormatScaled(-MaxWeightCount, m_weightDecimals, m_separator)),
                           QString::fromLatin1(FormatScaled(MaxWeightCount, m_weightDecimals, m_separator))));
    return false;
}

void ChartSetupDialog::BtnAutoClick()
{
    // With no callback, an empty DataExtent is used.
    const DataExtent r = m_dataRange ? m_dataRange() : DataExtent {};
    // The weight span is widened by a tenth on each side: lowest 10 and highest 110 give 0 to 120.
    // The start time is always 0.
    const double d = (r.Highest - r.Lowest) / 10;
    m_timeStartEdit->setText(QStringLiteral("0"));
    m_timeEndEdit->setText(FieldText(r.LastTime));
    m_maxWeightEdit->setText(FieldText(r.Highest + d));
    m_minWeightEdit->setText(FieldText(r.Lowest - d));
}

void ChartSetupDialog::BtnOkClick()
{
    // A field still out of range keeps the dialog (and the focus there).
    for (QLineEdit *e : {m_timeStartEdit, m_timeEndEdit, m_minWeightEdit, m_maxWeightEdit}) {
        // EdtExit normalises the field and reports an error; the first field that fails stops the
        // check.
        if (!EdtExit(e)) {
            e->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The comparisons use the normalised text of each field.
    if (FieldValue(m_timeEndEdit) <= FieldValue(m_timeStartEdit)) {
        m_ui.ShowWarning(QStringLiteral("Start time MUST be less than End time!"));
        return;
    }
    if (FieldValue(m_maxWeightEdit) <= FieldValue(m_minWeightEdit)) {
        m_ui.ShowWarning(QStringLiteral("Min weight MUST be less than Max weight!"));
        return;
    }
    accept();
}

bool ChartSetupDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *edit = qobject_cast<QLineEdit *>(Watched);
    if (!edit)
        return QDialog::eventFilter(Watched, Event);
    if (Event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter normalises the field and goes no further (not to Ok).
            EdtExit(edit);
            // The key is consumed, so the dialog never sees Enter.
            return true;
        }
        const QString t = k->text();
        // Keys with Ctrl or Meta pass so that shortcuts keep working. So does any key whose text
        // is not exactly one character.
        if (t.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && !AcceptsKey(t.at(0)))
            return true;
    } else if (Event->type() == QEvent::FocusOut) {
        const auto *f = static_cast<QFocusEvent *>(Event);
        QWidget *next = QApplication::focusWidget();
        // Towards Cancel the field may be left as it is.
        if (IsFocusMoveWithinWindow(f->reason()) && next != m_cancelButton && isVisible() &&
            !Normalise(edit)) {
            // HoldFocus is given the field and the widget the focus was going to.
            HoldFocus(edit, next);
            // The error once the focus change is over, so that the box does
            // not open inside it.
            QPointer<QLineEdit> self(edit);
            QTimer::singleShot(0, this, [this, self] {
                if (self)
                    EdtExit(self);
            });
        }
    }
    // Events not consumed above, including every focus-out, still reach the base filter.
    return QDialog::eventFilter(Watched, Event);
}
