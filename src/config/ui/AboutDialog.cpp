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
    for (int size : facegen::AppIconSizes)
        icon.addPixmap(QPixmap::fromImage(facegen::drawAppIcon(size)));
    return icon;
}

AboutDialog::AboutDialog(QWidget *Parent) : AboutDialog(VersionInfo(), Parent) {}

AboutDialog::AboutDialog(const VersionInfo &Info, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);

    ImageAbout = new QLabel(this);
    ImageAbout->setObjectName(QStringLiteral("ImageAbout"));
    ImageAbout->setFixedSize(64, 64);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(20);
    big.setBold(true);
    lblDescription->setFont(big);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblCopyright = new QLabel(this);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblConfiguration = new QLabel(this);
    lblConfiguration->setObjectName(QStringLiteral("lblConfiguration"));
    lblConfiguration->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblConfiguration->setWordWrap(true);
    lblConfiguration->hide();
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(lblDescription);
    texts->addWidget(lblVersion);
    texts->addWidget(lblConfiguration);
    texts->addWidget(lblCopyright);
    auto *top = new QHBoxLayout;
    top->setSpacing(18);
    top->addWidget(ImageAbout, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(20, 20, 20, 14);
    main->setSpacing(16);
    main->addLayout(top);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate(Info);
}

void AboutDialog::FormCreate(const VersionInfo &Info)
{
    setWindowTitle(QStringLiteral("About ") + Info.FileDescription());
    lblDescription->setText(Info.FileDescription());
    lblVersion->setText(QStringLiteral("Version: ") + Info.MajorVersion() + QLatin1Char('.')
                        + Info.MinorVersion() + QLatin1Char('.') + Info.Release());
    lblCopyright->setText(Info.LegalCopyright());
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = ViewerIcon();
    setWindowIcon(icon);
    ImageAbout->setPixmap(icon.pixmap(64, 64));
}

void AboutDialog::SetConfigurationFile(const QString &Path)
{
    lblConfiguration->setText(QStringLiteral("Configuration: ") + QDir::toNativeSeparators(Path));
    lblConfiguration->setVisible(!Path.isEmpty());
}
