#include "config/ui/OptionsDialog.h"

#include "config/ui/NumberEdit.h"
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {

NumberEdit *MakeTimeoutEdit(const QString &Name, QWidget *Parent)
{
    auto *e = new NumberEdit(QStringLiteral("0"), Parent);
    e->setObjectName(Name);
    e->SetEditType(dtFloat);
    e->MinReal = 0.5;
    e->MaxReal = 20;
    e->MinInclusive = true;
    e->MaxInclusive = true;
    e->CancelTag = NumberEdit::DefaultCancelTag;
    e->setFixedWidth(70);
    return e;
}

} // namespace

OptionsDialog::OptionsDialog(ConfigStore &Store, UserInteraction &Ui, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_store(Store), m_ui(Ui)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);

    GroupBox1 = new QGroupBox(QStringLiteral("Connection Options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("Serial connection timeout"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("TCP (ethernet) connection timeout"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("seconds"), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(QStringLiteral("seconds"), GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    edtSerialTimeout = MakeTimeoutEdit(QStringLiteral("edtSerialTimeout"), GroupBox1);
    edtSerialTimeout->OnExitError = [this](NumberEdit *) { edtSerialTimeoutExitError(); };
    edtTCPTimeout = MakeTimeoutEdit(QStringLiteral("edtTCPTimeout"), GroupBox1);

    auto *grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edtSerialTimeout, 0, 1);
    grid->addWidget(Label3, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edtTCPTimeout, 1, 1);
    grid->addWidget(Label4, 1, 2);
    CbReconnect = new QCheckBox(QStringLiteral("Reconnect automatically"), GroupBox1);
    CbReconnect->setObjectName(QStringLiteral("CbReconnect"));
    CbReconnect->setToolTip(
        QStringLiteral("Open a lost connection again every 2 seconds until it opens"));
    grid->addWidget(CbReconnect, 2, 0, 1, 3);

    cbReviewChanges = new QCheckBox(QStringLiteral("Review changes before writing"), this);
    cbReviewChanges->setObjectName(QStringLiteral("cbReviewChanges"));

    CbTrafficLog = new QCheckBox(QStringLiteral("Record traffic log"), this);
    CbTrafficLog->setObjectName(QStringLiteral("CbTrafficLog"));
    CbTrafficLog->setToolTip(QStringLiteral("Append every command sent and every reply received, "
                                            "time-stamped, to the file below (for diagnosis)"));
    EdtTrafficLogFile = new QLineEdit(this);
    EdtTrafficLogFile->setObjectName(QStringLiteral("EdtTrafficLogFile"));
    EdtTrafficLogFile->setReadOnly(true);
    EdtTrafficLogFile->setMinimumWidth(320);
    EdtTrafficLogFile->setToolTip(QStringLiteral("Where the traffic log is written"));
    auto *trafficFile = new QHBoxLayout;
    trafficFile->setContentsMargins(22, 0, 0, 0);
    auto *trafficFileLabel = new QLabel(QStringLiteral("File:"), this);
    trafficFileLabel->setBuddy(EdtTrafficLogFile);
    trafficFile->addWidget(trafficFileLabel);
    trafficFile->addWidget(EdtTrafficLogFile, 1);

    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    SetControlTag(btnCancel, NumberEdit::DefaultCancelTag);
    // Enter must not press Ok past a field that holds the focus.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &OptionsDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &OptionsDialog::btnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addWidget(cbReviewChanges);
    main->addWidget(CbTrafficLog);
    main->addLayout(trafficFile);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);
}

QString OptionsDialog::TicksToSecondsText(int Ticks)
{
    return QLocale().toString(Ticks / 100.0, 'g', QLocale::FloatingPointShortest);
}

int OptionsDialog::SecondsToTicks(double Seconds)
{
    const double v = std::nearbyint(Seconds * 100.0); // the default rounding: half to even
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0)
        return v > 0 ? 2147483647 : -2147483647 - 1;
    return int(v);
}

void OptionsDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void OptionsDialog::FormShow()
{
    edtSerialTimeout->setText(TicksToSecondsText(m_store.GetSerTimeout()));
    edtTCPTimeout->setText(TicksToSecondsText(m_store.GetTcpTimeout()));
    cbReviewChanges->setChecked(m_store.GetReviewBeforeWriting());
    CbReconnect->setChecked(m_store.GetReconnectAutomatically());
    CbTrafficLog->setChecked(m_store.GetCommsLoggingEnabled());
    EdtTrafficLogFile->setText(QDir::toNativeSeparators(m_store.GetCommsLoggingFile()));
    EdtTrafficLogFile->setCursorPosition(0);
}

void OptionsDialog::btnOKClick()
{
    m_store.SetSerTimeout(SecondsToTicks(edtSerialTimeout->GetFloat()));
    m_store.SetTcpTimeout(SecondsToTicks(edtTCPTimeout->GetFloat()));
    m_store.SetReviewBeforeWriting(cbReviewChanges->isChecked());
    m_store.SetReconnectAutomatically(CbReconnect->isChecked());
    m_store.SetCommsLoggingEnabled(CbTrafficLog->isChecked());
    accept();
}

void OptionsDialog::btnCancelClick() { reject(); }

void OptionsDialog::edtSerialTimeoutExitError()
{
    m_ui.ShowWarning(QStringLiteral("The number must be within the range 0.5s to 20s"));
}

void OptionsDialog::done(int Result)
{
    m_store.SetFirstRun(false);
    QDialog::done(Result);
}
