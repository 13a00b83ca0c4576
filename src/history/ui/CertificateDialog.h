// The calibration certificate's window (Calibration > "Certificate..."): the
// certificate as the plain text that goes on a job sheet, the technician's
// name (changing it rewrites the text), "Copy Text" to the clipboard and
// "Save PDF..." to a file. The window only shows a certificate gathered
// before it opens; it talks to no indicator.
#pragma once

#include "history/CalibrationCertificate.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class UserInteraction;

class CertificateDialog : public QDialog
{
    Q_OBJECT
public:
    // Ui asks for the PDF's file and shows its errors.
    CertificateDialog(const CalibrationCertificate &Certificate, UserInteraction &Ui,
                      QWidget *Parent = nullptr);

    const CalibrationCertificate &Certificate() const { return m_certificate; }
    // The text shown (and copied).
    QString Text() const;

    // Puts the text on the clipboard.
    void CopyText();
    // Asks for a file and writes the PDF to it.
    void SavePdf();

signals:
    // The person changed the technician's name.
    void technicianChanged(const QString &Name);

private:
    void TechnicianEdited(const QString &Name);

    CalibrationCertificate m_certificate;
    UserInteraction &m_ui;
    QLineEdit *m_technicianEdit;
    QPlainTextEdit *m_text;
    QPushButton *m_copyButton;
    QPushButton *m_saveButton;
    QPushButton *m_closeButton;
};
