#include "config/ui/AboutDialog.h"

#include "config/VersionInfo.h"

#include "FaceArt.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>


QIcon ViewerIcon()
{
    QIcon icon;
    // One pixmap per size in facegen::AppIconSizes, so each place that shows the icon can take a
    // fitting size.
    for (int size : facegen::AppIconSizes)
        icon.addPixmap(QPixmap::fromImage(facegen::drawAppIcon(size)));
    return icon;
}

// Delegates with a VersionInfo of the running program, read anew for each dialog.
AboutDialog::AboutDialog(QWidget *Parent) : AboutDialog(VersionInfo(), Parent) {}

// CustomizeWindowHint drops the default title-bar buttons; only the title, system menu and close
// button listed here remain.
AboutDialog::AboutDialog(const VersionInfo &Info, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setFixedSize(64, 64);
    m_descriptionLabel = new QLabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    big.setBold(true);
    m_descriptionLabel->setFont(big);
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_copyrightLabel = new QLabel(this);
    m_copyrightLabel->setObjectName(QStringLiteral("copyrightLabel"));
    m_configurationLabel = new QLabel(this);
    m_configurationLabel->setObjectName(QStringLiteral("configurationLabel"));
    // Selectable so the path can be copied; hidden until SetConfigurationFile gives a non-empty
    // path.
    m_configurationLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_configurationLabel->setWordWrap(true);
    m_configurationLabel->hide();
    m_okButton = new QPushButton(QStringLiteral("Ok"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(m_descriptionLabel);
    texts->addWidget(m_versionLabel);
    texts->addWidget(m_configurationLabel);
    texts->addWidget(m_copyrightLabel);
    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(m_iconLabel, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(20, 20, 20, 14);
    main->setSpacing(16);
    main->addLayout(top);
    main->addLayout(buttons);
    // The dialog takes its layout's size hint and follows it when the configuration line appears,
    // disappears or changes its text.
    main->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate(Info);
}

void AboutDialog::FormCreate(const VersionInfo &Info)
{
    setWindowTitle(QStringLiteral("About ") + Info.FileDescription());
    m_descriptionLabel->setText(Info.FileDescription());
    m_versionLabel->setText(QStringLiteral("Version: ") + Info.MajorVersion() + QLatin1Char('.') +
                            Info.MinorVersion() + QLatin1Char('.') + Info.Release());
    m_copyrightLabel->setText(Info.LegalCopyright());
    // Falls back to drawing the icon when the application has none or its icon has no sizes.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = ViewerIcon();
    setWindowIcon(icon);
    m_iconLabel->setPixmap(icon.pixmap(64, 64));
}

void AboutDialog::SetConfigurationFile(const QString &Path)
{
    m_configurationLabel->setText(QStringLiteral("Configuration: ") + QDir::toNativeSeparators(Path));
    // The text is set even for an empty path, but the line is then hidden.
    m_configurationLabel->setVisible(!Path.isEmpty());
}
