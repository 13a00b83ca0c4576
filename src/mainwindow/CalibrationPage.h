// The Calibration page (TSCal): the calibration groups on the left and, at
// the top of the column beside them, the framed panel pnlDispCal holding the
// display-only CalibrationMimic at the face's proportion.
#pragma once

#include <QWidget>

class QFrame;
class QGroupBox;
class TMoxMimicDisp;
class UserInteraction;

class TCalibrationPage : public QWidget
{
    Q_OBJECT
public:
    explicit TCalibrationPage(QWidget *Parent = nullptr);

    // Makes CalibrationMimic with its files (no key map: it takes no clicks);
    // its file errors go to Errors.
    void CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                     const QString &DisplayMap);

    QGroupBox *gbxCal;
    QGroupBox *gbxMVCal;
    QGroupBox *GBxLin;
    QGroupBox *gbxBackupCal;
    QFrame *pnlDispCal;
    TMoxMimicDisp *CalibrationMimic = nullptr;
};
