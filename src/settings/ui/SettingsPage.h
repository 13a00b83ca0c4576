// The Settings page: the settings editor, the eleven sub-pages
// of PgCSettings (BUILD ... CLOCK). Every control is named by its control
// name and made from the settings field table (label, items, conversion), so
// the page shows a settings model in its controls and writes each control's
// field into the model as the person changes it, by the same table: the model
// is always what the editor shows. The handlers keep the controls consistent
// while they are edited (decimal places, units, weighing mode, DHCP, the port
// tabs, the setpoint tabs, the clock).
#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTime;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class SettingsEntryRules;
class IndicatorSettings;
struct SettingField;

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *Parent = nullptr);
    ~SettingsPage() override;

    // The model the controls edit (the window's working settings); the
    // controls show it at once, without the window's side effects.
    void Attach(IndicatorSettings &Settings);
    // The model goes (the window closes): the editor no longer reads or
    // writes it, also when it is hidden as the window's widgets go.
    void Detach() { m_settings = nullptr; }

    // --- what the page asks of the window
    // The decimal separator chosen in the Edit menu ('.' when unset).
    std::function<char()> DecimalSeparator;
    std::function<void()> UpdateStatusPanel;
    // The values the Calibration page shows from the model (the scaled ones
    // only when ScaledOnly).
    std::function<void(bool ScaledOnly)> ShowCalibrationValues;
    // The units chosen in CBxUnits (an item index), for the Calibration page.
    std::function<void(int UnitsIndex)> UnitsChanged;
    // The leave-check of an edit (range and format), run for the focused
    // setpoint edit before the setpoint tab changes.
    std::function<void(QLineEdit *Edit)> RunFieldExitCheck;
    // Told (once per pass of the event loop) after the person changed a value
    // in any control; not when the editor shows values.
    std::function<void()> ValueEdited;
    // Told when "Use System" sets the clock (true) and when a clock control
    // is changed by hand afterwards (false).
    std::function<void(bool FromSystem)> ClockFromSystemChanged;
    // The entry rules of the page's fields (context set by the window).
    SettingsEntryRules *EntryRules = nullptr;

    // --- showing the model
    // Shows the model in the controls: only the scaled group when ScaledOnly.
    // A call made while one runs does nothing. The controls' change signals
    // write nothing back meanwhile. (The other direction needs no call: a
    // control changed by the person writes its field into the model at once;
    // the clock only once it was edited, a setpoint control into the setpoint
    // shown.)
    void SettingsToControls(bool ScaledOnly);
    // Setpoint N + 1 (N 0 to 7) into the setpoint controls, which from then
    // on edit that setpoint.
    void SetpointToControls(int N);
    // The scaled values again (after a change of decimal places or
    // separator), and the setpoint shown. Values of that group typed since
    // the editor last showed the model, or since the sub-page or setpoint
    // was entered, are dropped: they were typed for the other decimals.
    void DecimalPointRefresh();
    // Fills CBxDP with the six decimal-point formats written with Separator,
    // keeping its selection (the index is the number of decimal places).
    void FillDecimalPointItems(char Separator);
    // Selects the first sub-page ("BUILD") without the sub-page change.
    void SelectFirstSubPage();
    // The setpoint tab shown (0 to 7), and the port tab shown.
    int SetpointTab() const;
    int SerialTab() const;
    // The port record that a port tab edits.
    static int PortOfSerialTab(int Tab);

    // --- handlers (named after their controls)
    void CBxDPChange();
    void CBxUnitsChange();
    void CBxWeighModeChange();
    void cbEthDHCPChange();
    void tcSerialChange();
    void cbSerialChange();
    void PgCSettingsChange();
    void CtrlSetpointChanging();
    void CtrlSetpointChange();
    void CBxSetpTypeChange();
    void CkBQafEnableClick();
    void btnSysClockClick();
    // Any of the six clock combos (cbClkHourChange ... cbClkYearChange).
    void ClockChange();

    // Fills the clock combos from a date and time (as "Use System" does with
    // the computer's clock).
    void ShowClock(const QDateTime &When);

    // A value was changed: ValueEdited runs once the event loop is idle.
    void NoteEdit();

    // The control of that name on the page; nullptr when none.
    QWidget *Control(const QString &Name) const { return m_controls.value(Name); }

    // --- state
    // The controls were filled from the model (by a read, a file, a change of
    // decimal places): from then on an edit counts as a change of the
    // settings.
    bool EditorLoaded() const { return m_editorLoaded; }
    void SetEditorLoaded(bool Loaded) { m_editorLoaded = Loaded; }
    // The setpoint controls hold a setpoint of the model: only then do they
    // write into it.
    bool SetpointLoaded() const { return m_setpointLoaded; }
    void SetSetpointLoaded(bool Loaded) { m_setpointLoaded = Loaded; }
    // A clock control was changed since the last Write Settings: only then
    // does the clock go into the model (all six values at once).
    bool ClockEdited() const { return m_clockEdited; }
    void SetClockEdited(bool Edited) { m_clockEdited = Edited; }

    // --- controls
    QTabWidget *PgCSettings;
    QWidget *TSBuild;
    QWidget *TSOption;
    QWidget *TSSerialPorts;
    QWidget *TSSerialSettings;
    QWidget *TSSerialNet;
    QWidget *tsEthernet;
    QWidget *TSSpecial;
    QWidget *TSSetpoint;
    QWidget *TSSetpOpt;
    QWidget *TSAnalog;
    QWidget *TSClock;
    QComboBox *CBxDP = nullptr;
    QComboBox *CBxUnits = nullptr;
    QComboBox *CBxWeighMode = nullptr;
    QLineEdit *EdtFs2 = nullptr;
    QComboBox *CBxRes2 = nullptr;
    QLabel *lblFS1Units = nullptr;
    QLabel *lblFS2Units = nullptr;
    QLabel *lblZbandUnits = nullptr;
    QLabel *lblAddTareUnits = nullptr;
    QComboBox *cbEthDHCP = nullptr;
    QTabBar *tcSerial = nullptr;
    QTabBar *CtrlSetpoint = nullptr;
    QWidget *pnlSetpoint = nullptr; // the controls under CtrlSetpoint
    QLabel *lblTargetUnits = nullptr;
    QLabel *lblInflightUnits = nullptr;
    QLabel *lblHysteresisUnits = nullptr;
    QPlainTextEdit *MemoHeader = nullptr;
    QCheckBox *CkBQafEnable = nullptr;
    QPushButton *btnSysClock = nullptr;

protected:
    // Leaving the page keeps what was typed (see DecimalPointRefresh).
    void hideEvent(QHideEvent *Event) override;

private:
    bool m_editorLoaded = false;
    bool m_setpointLoaded = false;
    bool m_clockEdited = false;

    // A ValueEdited call is queued.
    bool m_editNoted = false;
    // Building (SettingsPageBuild.cpp).
    void BuildPages();
    void BuildBuild();
    void BuildOption();
    void BuildSerialPorts();
    void BuildSerialSettings();
    void BuildSerialNet();
    void BuildEthernet();
    void BuildSpecial();
    void BuildSetpoints();
    void BuildSetpointOptions();
    void BuildAnalog();
    void BuildClock();
    // The control a field of the table is edited by, made on Parent and
    // registered by name (the octet edits are made by their row).
    QWidget *MakeControl(const QString &Name, QWidget *Parent);
    // The edits of an address, one per part, named Base1 ... BaseCount.
    QList<QWidget *> MakeParts(const char *Base, int Count, QWidget *Parent);
    void Register(QWidget *W);

    // Binding (SettingsPage.cpp).
    void ShowField(const SettingField &F, int Line);
    void ReadField(const SettingField &F, int Line);
    void ShowPage(const char *Page, bool ScaledGroup);
    void ShowHeader();
    void ReadHeader();
    // Writes the fields that the control Name edits into the model, as the
    // person changed it (an address part's edit changes its address, named
    // without the part's number); nothing while the controls are filled.
    void CommitControl(const QString &Name);
    // The six clock values, once the clock was edited.
    void CommitClock();
    // Connects every bound control's change signal to CommitControl.
    void ConnectCommits();
    // What the controls showed: the model as the editor last showed it, or
    // as it was when the sub-page or setpoint was entered. A change of
    // decimal places shows these values again (DecimalPointRefresh).
    void NoteShown();
    void RestoreShownScaledValues();
    // The port tabs for the model's hardware; then tcSerialChange.
    void RebuildSerialTabs();
    void SetEnabledQa();
    char Separator() const;
    // The sub-page change made by code does not run PgCSettingsChange.
    void SelectSubPage(QWidget *Page);

    // Handlers (SettingsPageHandlers.cpp).
    void ConnectHandlers();

    IndicatorSettings *m_settings = nullptr;
    std::unique_ptr<IndicatorSettings> m_shown;
    QHash<QString, QWidget *> m_controls;
    bool m_inSettingsToControls = false;
    int m_subPageFromCode = 0;
    QWidget *m_subPageShown = nullptr;
    // The setpoint the setpoint controls show and edit (0 to 7).
    int m_setpointTabShown = 0;
};
