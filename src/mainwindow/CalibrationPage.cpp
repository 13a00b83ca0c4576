#include "mainwindow/CalibrationPage.h"

#include "mainwindow/PageMimic.h"
#include "mimic/moxMimicDisp.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QGroupBox *NamedGroup(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *g = new QGroupBox(Caption, Parent);
    g->setObjectName(Name);
    return g;
}

// The panel of the Calibration mimic: as wide as its place, as high as the
// face's proportion asks for the mimic inside its frame.
class TMimicPanel : public QFrame
{
public:
    explicit TMimicPanel(QWidget *Parent) : QFrame(Parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override
    {
        const int frame = 2 * frameWidth();
        return MimicHeightFor(std::max(Width - frame, 0)) + frame;
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    // The mimic fills the panel inside its frame. (A layout would answer for
    // the panel's height and so hide heightForWidth from the page's layout.)
    void resizeEvent(QResizeEvent *Event) override
    {
        QFrame::resizeEvent(Event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(contentsRect());
    }
};

} // namespace

TCalibrationPage::TCalibrationPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSCal"));
    gbxCal = NamedGroup(QStringLiteral("gbxCal"), QStringLiteral("Calibration"), this);
    gbxMVCal = NamedGroup(QStringLiteral("gbxMVCal"), QStringLiteral("Direct mV/V Calibration"), this);
    GBxLin = NamedGroup(QStringLiteral("GBxLin"), QStringLiteral("Linearisation"), this);
    gbxBackupCal = NamedGroup(QStringLiteral("gbxBackupCal"),
                              QStringLiteral("Backup and Restore Calibration"), this);
    pnlDispCal = new TMimicPanel(this);
    pnlDispCal->setObjectName(QStringLiteral("pnlDispCal"));
    pnlDispCal->setFrameShape(QFrame::StyledPanel);

    auto *groups = new QVBoxLayout;
    groups->addWidget(gbxCal, 2);
    groups->addWidget(gbxMVCal, 2);
    groups->addWidget(GBxLin, 3);
    groups->addWidget(gbxBackupCal, 1);
    // The Calibration mimic at the top of the column beside the groups.
    auto *display = new QVBoxLayout;
    display->addWidget(pnlDispCal);
    display->addStretch(1);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 6, 6, 6);
    h->addLayout(groups, 0);
    h->addLayout(display, 1);
    for (QGroupBox *g : {gbxCal, gbxMVCal, GBxLin, gbxBackupCal})
        g->setMinimumWidth(340);
}

void TCalibrationPage::CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                                   const QString &DisplayMap)
{
    CalibrationMimic = CreatePageMimic(pnlDispCal, QStringLiteral("CalibrationMimic"), Errors);
    CalibrationMimic->SetIgnoreClicks(true);
    CalibrationMimic->setGeometry(pnlDispCal->contentsRect());
    CalibrationMimic->SetFiles(FacePicture, DisplayMap, QString());
}
