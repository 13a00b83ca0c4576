/*
 * Draws the program's fallback icon in code and builds the About dialog from version data.
 * DrawIcon paints an indicator case with a three-digit display and four keys on a 64-unit grid,
 * scaled to any size, and ViewerIcon gathers six sizes of it into one QIcon. The dialog fills its
 * labels from a TCEVersionInfo. It uses the application's window icon when that has sizes, and the
 * drawn icon otherwise.
 */
#include "config/ui/about.h"

#include "config/CEVersionInfo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPixmap DrawIcon(int Size)
{
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is on a 64 by 64 grid, so Size 16 scales it by 0.25 and Size 128 by
    // 2.
    const qreal s = Size / 64.0;
    p.scale(s, s);
    // Case of the indicator.
    QLinearGradient body(0, 6, 0, 58);
    body.setColorAt(0, QColor(70, 78, 92));
    body.setColorAt(1, QColor(28, 32, 40));
    p.setPen(QPen(QColor(12, 14, 18), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 8, 58, 48), 7, 7);
    // Display window with three digits.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 20, 8));
    p.drawRoundedRect(QRectF(9, 15, 46, 20), 3, 3);
    p.setPen(QPen(QColor(208, 255, 0), 2.6, Qt::SolidLine, Qt::RoundCap));
    // Draws five segments in a cell 8 units wide and 12 tall starting at x: the top, middle and
    // bottom bars and both sides, so each digit reads as an 8.
    const auto digit8 = [&p](qreal x) {
        p.drawLine(QPointF(x, 19), QPointF(x + 8, 19));
        p.drawLine(QPointF(x, 25), QPointF(x + 8, 25));
        p.drawLine(QPointF(x, 31), QPointF(x + 8, 31));
        p.drawLine(QPointF(x, 19), QPointF(x, 31));
        p.drawLine(QPointF(x + 8, 19), QPointF(x + 8, 31));
    };
    digit8(14);
    p.drawLine(QPointF(32, 19), QPointF(32, 31)); // 1
    digit8(38);
    // Keys.
    p.setPen(Qt::NoPen);
    const QColor keys[] = {QColor(230, 232, 236), QColor(230, 232, 236), QColor(230, 232, 236),
                           QColor(220, 60, 50)};
    // The keys sit 12 units apart, at x 10, 22, 34 and 46, and the fourth one is red.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(keys[i]);
        p.drawRoundedRect(QRectF(10 + i * 12, 41, 9, 8), 2, 2);
    }
    return pm;
}

} // namespace

QIcon ViewerIcon()
{
    QIcon icon;
    // Each size is drawn as its own pixmap, so small sizes are painted at their own resolution
    // rather than taken from one image.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

// Takes the version data that a default-constructed TCEVersionInfo gives.
TfrmAbout::TfrmAbout(QWidget *Parent) : TfrmAbout(TCEVersionInfo(), Parent) {}

TfrmAbout::TfrmAbout(const TCEVersionInfo &Info, QWidget *Parent)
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
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, Ok lets Enter close the dialog through accept.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(lblDescription);
    texts->addWidget(lblVersion);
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

    // FormCreate runs last, after every label it fills exists.
    FormCreate(Info);
}

void TfrmAbout::FormCreate(const TCEVersionInfo &Info)
{
    setWindowTitle(QStringLiteral("About ") + Info.FileDescription());
    lblDescription->setText(Info.FileDescription());
    // Joins the three parts with dots, so 2, 1 and 7 give "Version: 2.1.7".
    lblVersion->setText(QStringLiteral("Version: ") + Info.MajorVersion() + QLatin1Char('.')
                        + Info.MinorVersion() + QLatin1Char('.') + Info.Release());
    lblCopyright->setText(Info.LegalCopyright());
    QIcon icon = QApplication::windowIcon();
    // Falls back to the drawn icon when the application's icon is null or lists no sizes.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = ViewerIcon();
    setWindowIcon(icon);
    ImageAbout->setPixmap(icon.pixmap(64, 64));
}
