// The Calibration page: the calibration groups on the left and, at
// the top of the column beside them, the framed panel pnlDispCal holding the
// display-only CalibrationMimic at the face's proportion. The page runs the
// calibration operations of its buttons on the window's session; what it
// needs of the window (locking it, refilling the editor, the decimal
// separator) it asks through the functions below.
#pragma once

#include "calibration/Calibration.h"

#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SettingsEntryRules;
class FrontPanel;
class UserInteraction;
class ViewerSession;

class CalibrationPage : public QWidget, public CalibrationHooks
{
    Q_OBJECT
public:
    explicit CalibrationPage(QWidget *Parent = nullptr);
    ~CalibrationPage() override;

    // Makes CalibrationMimic with its files (no key map: it takes no clicks);
    // its file errors go to Errors.
    void CreateMimic(UserInteraction *Errors, const QString &FacePicture,
                     const QString &DisplayMap);

    // The session the operations run on.
    void Attach(ViewerSession &Session);
    Calibrator *Calibration() const { return m_cal.get(); }

    // The window's part.
    std::function<void(bool Locked)> OnLockWindow;
    std::function<void()> OnSettingsToControls;
    std::function<char()> DecimalSeparator;
    // The decimals selected in the settings editor (the model's without it).
    std::function<int()> EditorDecimals;

    // Fills LBxLCal from the session's settings with the units of index
    // UnitsIndex, and sets the units labels.
    void ShowLinearisationPoints(int UnitsIndex);

    // --- handlers
    void BtnZeroClick();
    void BTnSpanClick();
    void btnCalDirectClick();
    void BtnLSetClick();
    void BtnLClearClick();
    void EdtLCalWeightExit();
    void btnBackupCalClick();
    void btnRestoreCalClick();

    // --- CalibrationHooks
    void LockWindow(bool Locked) override;
    void CalibrationProgress(const QByteArray &Mnemonic, int Status, int Remaining) override;
    void SettingsToControls() override;

    QGroupBox *gbxCal;
    QPushButton *BtnZero;
    QPushButton *BTnSpan;
    QLineEdit *EdtCalWeight;
    QLabel *lblCalWeightUnits;
    QGroupBox *gbxMVCal;
    QLineEdit *edtCalDirectZero;
    QLineEdit *edtCalDirectSpan;
    QPushButton *btnCalDirect;
    QGroupBox *GBxLin;
    QListWidget *LBxLCal;
    QPushButton *BtnLSet;
    QPushButton *BtnLClear;
    QLineEdit *EdtLCalWeight;
    QLabel *lblLCalWeightUnits;
    QGroupBox *gbxBackupCal;
    QPushButton *btnBackupCal;
    QPushButton *btnRestoreCal;
    // The indicator's progress while it calibrates (empty otherwise).
    QLabel *lblCalProgress;
    QFrame *pnlDispCal;
    FrontPanel *CalibrationMimic = nullptr;
    // The entry rules of the span weight (context set by the window).
    SettingsEntryRules *EntryRules;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    char Separator() const { return DecimalSeparator ? DecimalSeparator() : '.'; }
    // The decimals a typed weight is read with.
    int Decimals() const;
    ViewerSession *m_session = nullptr;
    std::unique_ptr<Calibrator> m_cal;
};
