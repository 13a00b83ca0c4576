/*
 * Shows one calibration certificate as fixed-width text, with a field for the technician's name
 * and buttons to copy the text or save it as a PDF. The dialog works on its own copy of the
 * certificate: editing the name changes that copy, rebuilds the shown text and emits
 * technicianChanged, so the shown, copied and saved forms all come from the same edited copy.
 * Saving asks Ui for a file, writes it with WriteCertificatePdf, and reports the error or the
 * written path back through Ui.
 */
#include "history/ui/CertificateDialog.h"

#include "config/UserInteraction.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CertificateDialog::CertificateDialog(const CalibrationCertificate &Certificate, UserInteraction &Ui,
                                     QWidget *Parent)
    : QDialog(Parent), m_certificate(Certificate), m_ui(Ui)
{
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(QStringLiteral("Calibration Certificate"));

    m_technicianEdit = new QLineEdit(m_certificate.Technician, this);
    m_technicianEdit->setObjectName(QStringLiteral("technicianEdit"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Technician:"), m_technicianEdit);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("certificateText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_copyButton = new QPushButton(QStringLiteral("Copy Text"), this);
    m_copyButton->setObjectName(QStringLiteral("copyTextButton"));
    m_saveButton = new QPushButton(QStringLiteral("Save PDF..."), this);
    m_saveButton->setObjectName(QStringLiteral("savePdfButton"));
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_saveButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);

    // textEdited fires only for the person's own typing, not for text set by code, so filling the
    // field above emits no technicianChanged.
    connect(m_technicianEdit, &QLineEdit::textEdited, this, &CertificateDialog::TechnicianEdited);
    connect(m_copyButton, &QPushButton::clicked, this, &CertificateDialog::CopyText);
    connect(m_saveButton, &QPushButton::clicked, this, &CertificateDialog::SavePdf);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // The text is built once here; later it is rebuilt only by TechnicianEdited.
    m_text->setPlainText(Text());
    // Wide enough for the certificate's longest lines without scrolling.
    const QFontMetrics metrics(m_text->font());
    // For example, with an 8 px wide 'M' and 16 px line spacing, the size is max(640, 720 + 60) =
    // 780 by max(480, 576) = 576.
    resize(std::max(640, metrics.horizontalAdvance(QString(90, QLatin1Char('M'))) + 60),
           std::max(480, metrics.lineSpacing() * 36));
}

QString CertificateDialog::Text() const { return CertificateText(m_certificate); }

void CertificateDialog::TechnicianEdited(const QString &Name)
{
    // The field keeps what was typed, but the certificate stores the name without leading or
    // trailing blanks.
    m_certificate.Technician = Name.trimmed();
    m_text->setPlainText(Text());
    emit technicianChanged(m_certificate.Technician);
}

void CertificateDialog::CopyText()
{
    // Nothing is copied when no clipboard is returned.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text());
}

void CertificateDialog::SavePdf()
{
    // The suggested name uses "indicator" in place of an empty serial number, and the issue date
    // as year-month-day.
    const QString proposed =
            QStringLiteral("certificate_%1_%2.pdf")
                    .arg(m_certificate.Serial.isEmpty() ? QStringLiteral("indicator") : m_certificate.Serial,
                         m_certificate.Issued.toString(QStringLiteral("yyyy-MM-dd")));
    const std::optional<QString> file = m_ui.ChooseSaveFile(
            QStringLiteral("Save Calibration Certificate"),
            QStringLiteral("PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*"), QStringLiteral("pdf"), proposed);
    // A cancelled file choice writes nothing and shows nothing.
    if (!file)
        return;
    // The busy cursor covers only the blocking write; it is restored before any message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<QString> error = WriteCertificatePdf(*file, m_certificate);
    QApplication::restoreOverrideCursor();
    if (error)
        m_ui.ShowError(*error);
    else
        m_ui.ShowMessage(QStringLiteral("Calibration certificate written to %1").arg(*file));
}
