// The Settings page (TSSettings): the settings editor, the eleven sub-pages
// of PgCSettings (BUILD ... CLOCK), each named by its control name. The page
// shows a settings model in its controls and copies the controls back.
#pragma once

#include <QWidget>

class QComboBox;
class QTabWidget;
class TEntryRules;
class Tdata7300;

class TSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TSettingsPage(QWidget *Parent = nullptr);

    // Shows Settings in the controls: only the values that depend on the
    // decimal places when ScaledOnly.
    void SettingsToControls(const Tdata7300 &Settings, bool ScaledOnly);
    // Copies the controls into Settings.
    void ControlsToSettings(Tdata7300 &Settings) const;
    // Fills CBxDP with the six decimal-point formats written with Separator,
    // keeping its selection (the index is the number of decimal places).
    void FillDecimalPointItems(char Separator);
    // Selects the first sub-page ("BUILD").
    void SelectFirstSubPage();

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
    QComboBox *CBxDP;
    // The entry rules of the page's fields (context set by the window).
    TEntryRules *EntryRules;
};
