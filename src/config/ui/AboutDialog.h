// AboutDialog: the about box, showing the program's description, version and
// copyright line from its version information. It is made once at start-up,
// so its texts are fixed for the run.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;
class VersionInfo;

// The program's icon: a small drawing of the indicator with its display.
QIcon ViewerIcon();

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *Parent = nullptr);
    // With the version information of another file (or none).
    AboutDialog(const VersionInfo &Info, QWidget *Parent = nullptr);

    // The configuration file in use (empty: not shown).
    void SetConfigurationFile(const QString &Path);

private:
    void FormCreate(const VersionInfo &Info);

    QLabel *m_iconLabel;
    QLabel *m_descriptionLabel;
    QLabel *m_versionLabel;
    QLabel *m_copyrightLabel;
    QLabel *m_configurationLabel;
    QPushButton *m_okButton;
};
