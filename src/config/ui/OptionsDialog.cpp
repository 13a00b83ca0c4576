/*
 * Builds the options dialog's widgets and layout once, loads them from the ConfigStore each time
 * the program shows the dialog, and writes them back when Ok is pressed. The time-outs pass
 * through two conversions: FormShow turns the stored tick counts into locale text for the
 * NumberEdits, and btnOKClick turns their floats back into ticks with SecondsToTicks. The two
 * time-out edits share a cancel tag with the Cancel button, so an out-of-range value holds the
 * focus everywhere except on Cancel. The log file path is only shown, and Ok does not write it.
 */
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

// Both time-out edits are made alike: floats from 0.5 to 20 seconds, with both ends allowed. The
// text "0" is the load text, so it is not checked, and the first checked value is the one FormShow
// sets.
NumberEdit *MakeTimeoutEdit(const QString &Name, QWidget *Parent)
{
    auto *e = new NumberEdit(QStringLiteral("0"), Parent);
    e->setObjectName(Name);
    e->SetEditType(dtFloat);
    e->SetRealRange(0.5, 20, true, true);
    e->SetCancelTag(NumberEdit::DefaultCancelTag);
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

    m_connectionGroup = new QGroupBox(QStringLiteral("Connection Options"), this);
    m_connectionGroup->setObjectName(QStringLiteral("connectionGroup"));
    m_serialTimeoutLabel = new QLabel(QStringLiteral("Serial connection timeout"), m_connectionGroup);
    m_serialTimeoutLabel->setObjectName(QStringLiteral("serialTimeoutLabel"));
    m_tcpTimeoutLabel = new QLabel(QStringLiteral("TCP (ethernet) connection timeout"), m_connectionGroup);
    m_tcpTimeoutLabel->setObjectName(QStringLiteral("tcpTimeoutLabel"));
    m_serialSecondsLabel = new QLabel(QStringLiteral("seconds"), m_connectionGroup);
    m_serialSecondsLabel->setObjectName(QStringLiteral("serialSecondsLabel"));
    m_tcpSecondsLabel = new QLabel(QStringLiteral("seconds"), m_connectionGroup);
    m_tcpSecondsLabel->setObjectName(QStringLiteral("tcpSecondsLabel"));
    m_serialTimeoutEdit = MakeTimeoutEdit(QStringLiteral("serialTimeoutEdit"), m_connectionGroup);
    // When the serial edit holds back the focus for a value out of range, the range warning of
    // edtSerialTimeoutExitError is shown.
    connect(m_serialTimeoutEdit, &NumberEdit::leftInvalid, this, &OptionsDialog::edtSerialTimeoutExitError);
    m_tcpTimeoutEdit = MakeTimeoutEdit(QStringLiteral("tcpTimeoutEdit"), m_connectionGroup);

    auto *grid = new QGridLayout(m_connectionGroup);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->addWidget(m_serialTimeoutLabel, 0, 0);
    grid->addWidget(m_serialTimeoutEdit, 0, 1);
    grid->addWidget(m_serialSecondsLabel, 0, 2);
    grid->addWidget(m_tcpTimeoutLabel, 1, 0);
    grid->addWidget(m_tcpTimeoutEdit, 1, 1);
    grid->addWidget(m_tcpSecondsLabel, 1, 2);
    m_reconnectCheck = new QCheckBox(QStringLiteral("Reconnect automatically"), m_connectionGroup);
    m_reconnectCheck->setObjectName(QStringLiteral("reconnectCheck"));
    m_reconnectCheck->setToolTip(
            QStringLiteral("Open a lost connection again every 2 seconds until it opens"));
    // The check box spans all three columns of the third row, under the two time-out rows.
    grid->addWidget(m_reconnectCheck, 2, 0, 1, 3);

    m_reviewChangesCheck = new QCheckBox(QStringLiteral("Review changes before writing"), this);
    m_reviewChangesCheck->setObjectName(QStringLiteral("reviewChangesCheck"));

    m_trafficLogCheck = new QCheckBox(QStringLiteral("Record traffic log"), this);
    m_trafficLogCheck->setObjectName(QStringLiteral("trafficLogCheck"));
    m_trafficLogCheck->setToolTip(QStringLiteral("Append every command sent and every reply received, "
                                                 "time-stamped, to the file below (for diagnosis)"));
    m_trafficLogFileEdit = new QLineEdit(this);
    m_trafficLogFileEdit->setObjectName(QStringLiteral("trafficLogFileEdit"));
    m_trafficLogFileEdit->setReadOnly(true);
    m_trafficLogFileEdit->setMinimumWidth(320);
    m_trafficLogFileEdit->setToolTip(QStringLiteral("Where the traffic log is written"));
    auto *trafficFile = new QHBoxLayout;
    trafficFile->setContentsMargins(22, 0, 0, 0);
    auto *trafficFileLabel = new QLabel(QStringLiteral("File:"), this);
    trafficFileLabel->setBuddy(m_trafficLogFileEdit);
    trafficFile->addWidget(trafficFileLabel);
    trafficFile->addWidget(m_trafficLogFileEdit, 1);

    m_okButton = new QPushButton(QStringLiteral("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // This tag matches the cancel tag of both time-out edits, so Cancel can still be clicked while
    // a time-out is invalid.
    SetControlTag(m_cancelButton, NumberEdit::DefaultCancelTag);
    // Enter must not press Ok past a field that holds the focus.
    m_okButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, &OptionsDialog::btnOKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &OptionsDialog::btnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_connectionGroup);
    main->addWidget(m_reviewChangesCheck);
    main->addWidget(m_trafficLogCheck);
    main->addLayout(trafficFile);
    main->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

QString OptionsDialog::TicksToSecondsText(int Ticks)
{
    // Dividing by 100.0 gives the seconds as a double, and the result is the shortest text that
    // reads back as the same double in the default locale. For example, 5 gives "0.05" and 2000
    // gives "20", and a locale with a decimal comma writes 250 as "2,5".
    return QLocale().toString(Ticks / 100.0, 'g', QLocale::FloatingPointShortest);
}

int OptionsDialog::SecondsToTicks(double Seconds)
{
    const double v = std::nearbyint(Seconds * 100.0); // the default rounding: half to even
    // A product that is non-finite or outside the int range saturates. Anything above the range
    // gives 2147483647. Anything below it, or NaN (which fails v > 0), gives the int minimum.
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0)
        return v > 0 ? 2147483647 : -2147483647 - 1;
    return int(v);
}

void OptionsDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Only a show asked for by the program reloads the fields. A spontaneous show from the window
    // system, such as restoring a minimised window, keeps what was typed.
    if (!Event->spontaneous())
        FormShow();
}

void OptionsDialog::FormShow()
{
    // This setText comes after the load, so the NumberEdit checks it, and a stored value outside
    // 0.5 to 20 seconds shows in the error colour.
    m_serialTimeoutEdit->setText(TicksToSecondsText(m_store.GetSerTimeout()));
    m_tcpTimeoutEdit->setText(TicksToSecondsText(m_store.GetTcpTimeout()));
    m_reviewChangesCheck->setChecked(m_store.GetReviewBeforeWriting());
    m_reconnectCheck->setChecked(m_store.GetReconnectAutomatically());
    m_trafficLogCheck->setChecked(m_store.GetCommsLoggingEnabled());
    m_trafficLogFileEdit->setText(QDir::toNativeSeparators(m_store.GetCommsLoggingFile()));
    // Moving the cursor to the start makes a long path show its beginning rather than its end.
    m_trafficLogFileEdit->setCursorPosition(0);
}

void OptionsDialog::btnOKClick()
{
    // GetFloat gives RealMinimum, which is 0.5, when the text is not a number, so 50 ticks are
    // stored in that case. A text of 2.5 stores 250 ticks.
    m_store.SetSerTimeout(SecondsToTicks(m_serialTimeoutEdit->GetFloat()));
    m_store.SetTcpTimeout(SecondsToTicks(m_tcpTimeoutEdit->GetFloat()));
    m_store.SetReviewBeforeWriting(m_reviewChangesCheck->isChecked());
    m_store.SetReconnectAutomatically(m_reconnectCheck->isChecked());
    m_store.SetCommsLoggingEnabled(m_trafficLogCheck->isChecked());
    accept();
}

void OptionsDialog::btnCancelClick() { reject(); }

void OptionsDialog::edtSerialTimeoutExitError()
{
    m_ui.ShowWarning(QStringLiteral("The number must be within the range 0.5s to 20s"));
}

void OptionsDialog::done(int Result)
{
    // FirstRun is cleared before the base done() closes the dialog and sets its result.
    m_store.SetFirstRun(false);
    QDialog::done(Result);
}
