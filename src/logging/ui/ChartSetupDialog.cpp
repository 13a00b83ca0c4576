#include "logging/ui/ChartSetupDialog.h"

#include "config/UserInteraction.h"
#include "settings/IndicatorSettings.h"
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

constexpr int MaxTime = 1000;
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
    EdtTstart = edit(QStringLiteral("EdtTstart"));
    EdtTend = edit(QStringLiteral("EdtTend"));
    Edtminwgt = edit(QStringLiteral("Edtminwgt"));
    EdtMaxWgt = edit(QStringLiteral("EdtMaxWgt"));
    EdtComment = new QLineEdit(this);
    EdtComment->setObjectName(QStringLiteral("EdtComment"));
    EdtComment->setMaxLength(MaxCommentLength);
    LblMinUnits = label(QString(), QStringLiteral("LblMinUnits"));
    LblMaxUnits = label(QString(), QStringLiteral("LblMaxUnits"));
    LblMinUnits->setMinimumWidth(30);
    LblMaxUnits->setMinimumWidth(30);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(label(QStringLiteral("Start Time")), 0, 0);
    grid->addWidget(EdtTstart, 0, 1);
    grid->addWidget(label(QStringLiteral("Secs")), 0, 2);
    grid->addWidget(label(QStringLiteral("Min Weight")), 0, 4);
    grid->addWidget(Edtminwgt, 0, 5);
    grid->addWidget(LblMinUnits, 0, 6);
    grid->addWidget(label(QStringLiteral("End Time")), 1, 0);
    grid->addWidget(EdtTend, 1, 1);
    grid->addWidget(label(QStringLiteral("Secs")), 1, 2);
    grid->addWidget(label(QStringLiteral("Max Weight")), 1, 4);
    grid->addWidget(EdtMaxWgt, 1, 5);
    grid->addWidget(LblMaxUnits, 1, 6);
    grid->setColumnMinimumWidth(3, 16);
    grid->addWidget(label(QStringLiteral("Comment")), 2, 0);
    grid->addWidget(EdtComment, 2, 1, 1, 6);

    BtnAuto = new QPushButton(QStringLiteral("Auto"), this);
    BtnAuto->setObjectName(QStringLiteral("BtnAuto"));
    BtnAuto->setAutoDefault(false);
    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnAuto);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addSpacing(8);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnAuto, &QPushButton::clicked, this, &ChartSetupDialog::BtnAutoClick);
    connect(BtnOk, &QPushButton::clicked, this, &ChartSetupDialog::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ChartSetupDialog::AcceptsKey(QChar C)
{
    return C.unicode() < 32 || C == u' ' || C.isDigit() || C == u'+' || C == u',' || C == u'-' || C == u'.';
}

QString ChartSetupDialog::FieldText(double Value) const
{
    QString text = QString::number(Value, 'f', 2);
    if (DecimalSeparator != '.')
        text.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator));
    return text;
}

double ChartSetupDialog::FieldValue(const QLineEdit *Edit) const
{
    // The configured separator is the decimal point; the other one is
    // skipped as a thousands separator.
    QByteArray text = Edit->text().toLatin1();
    if (DecimalSeparator == ',') {
        text.replace('.', "");
        text.replace(',', '.');
    }
    return DecimalTextToFloat(text);
}

bool ChartSetupDialog::Normalise(QLineEdit *Edit)
{
    const bool time = IsTimeField(Edit);
    const QByteArray text = NormaliseDecimal(Edit->text().toLatin1(), time ? 0 : WeightDecimals, DecimalSeparator);
    Edit->setText(QString::fromLatin1(text));
    const int count = DigitsToInt(text);
    return time ? count >= 0 && count <= MaxTime : count >= -MaxWeightCount && count <= MaxWeightCount;
}

bool ChartSetupDialog::EdtExit(QLineEdit *Edit)
{
    if (Normalise(Edit))
        return true;
    if (IsTimeField(Edit))
        m_ui.ShowError(OutOfRange(QStringLiteral("0"), QString::number(MaxTime)));
    else
        m_ui.ShowError(OutOfRange(QString::fromLatin1(FormatScaled(-MaxWeightCount, WeightDecimals, DecimalSeparator)),
                                 QString::fromLatin1(FormatScaled(MaxWeightCount, WeightDecimals, DecimalSeparator))));
    return false;
}

void ChartSetupDialog::BtnAutoClick()
{
    const DataExtent r = DataRange ? DataRange() : DataExtent{};
    const double d = (r.Highest - r.Lowest) / 10;
    EdtTstart->setText(QStringLiteral("0"));
    EdtTend->setText(FieldText(r.LastTime));
    EdtMaxWgt->setText(FieldText(r.Highest + d));
    Edtminwgt->setText(FieldText(r.Lowest - d));
}

void ChartSetupDialog::BtnOkClick()
{
    // A field still out of range keeps the dialog (and the focus there).
    for (QLineEdit *e : {EdtTstart, EdtTend, Edtminwgt, EdtMaxWgt}) {
        if (!EdtExit(e)) {
            e->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (FieldValue(EdtTend) <= FieldValue(EdtTstart)) {
        m_ui.ShowWarning(QStringLiteral("Start time MUST be less than End time!"));
        return;
    }
    if (FieldValue(EdtMaxWgt) <= FieldValue(Edtminwgt)) {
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
            return true;
        }
        const QString t = k->text();
        if (t.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            && !AcceptsKey(t.at(0)))
            return true;
    } else if (Event->type() == QEvent::FocusOut) {
        const auto *f = static_cast<QFocusEvent *>(Event);
        QWidget *next = QApplication::focusWidget();
        // Towards Cancel the field may be left as it is.
        if (IsFocusMoveWithinWindow(f->reason()) && next != BtnCancel && isVisible() && !Normalise(edit)) {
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
    return QDialog::eventFilter(Watched, Event);
}
