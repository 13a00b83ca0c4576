// Comparison of two settings models: the settings that differ, named and
// shown as the settings editor shows them, with the set lines that carry them.
#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class IndicatorSettings;
struct SettingField;

struct SettingDifference
{
    const SettingField *Field = nullptr;
    int Line = -1;          // line number of the field (port, setpoint ...); -1 when none
    QString Page;           // the editor's sub-page, e.g. "BUILD"
    QString Label;          // the editor's label, with the port, setpoint or line it belongs to
    QString First, Second;  // the two values as the editor shows them
    QByteArrayList SetLines; // the second model's set lines that carry the setting
    // Why the indicator would refuse the second value (outside the range or
    // length the decoder takes); empty when it is within them.
    QString Problem;

    // "PAGE / Label: first -> second   [LINE]" (several lines joined by " ").
    QString Text() const;
};

// The settings that a write can send and that differ between First and
// Second, in the editor's page order. Scaled values are shown with each
// model's own decimal places and Separator as the decimal separator. The
// extra serial ports are compared when either model's indicator has them.
std::vector<SettingDifference> CompareSettings(const IndicatorSettings &First, const IndicatorSettings &Second,
                                               char Separator = '.');

// Only the differences carried by one of Lines (set lines, e.g. the lines a
// write sends).
std::vector<SettingDifference> DifferencesInLines(const std::vector<SettingDifference> &All,
                                                  const QByteArrayList &Lines);

// Opens the lines of a settings file over Model for a comparison, as
// ApplyLines does; a file that holds the extra serial ports' lines counts as
// one from an indicator that has them (a file carries no identification).
// Returns the indexes of the lines not taken.
QList<int> ApplyComparedFile(IndicatorSettings &Model, const QByteArrayList &Lines);

// One Text() per difference.
QStringList DifferenceTexts(const std::vector<SettingDifference> &Differences);

// Empty when the value of Field (line Line) in Model is one the indicator
// takes: a number within the decoder's range, a text within its length, an
// address of four numbers 0 to 255. Otherwise the reason, as the editor says
// it: "Out of Range: (0 to 65535)" or "Invalid length ...".
QString BoundsProblem(const SettingField &Field, const IndicatorSettings &Model, int Line, char Separator = '.');

// The name of a setting in messages: its label, a port's name first
// ("UDP.O.1 DST.PRT").
QString SettingName(const SettingDifference &Difference);
// "UDP.O.1 DST.PRT = 70000", the value as the editor shows it.
QString SettingAndValue(const SettingDifference &Difference);

// True for the clock's settings (CLK): they differ whenever two readings are
// taken at different times, so comparisons keep them apart.
bool IsClockSetting(const SettingDifference &Difference);

// The value of one field as the editor shows it.
QString ShownValue(const SettingField &Field, const IndicatorSettings &Model, int Line, char Separator);

// The set lines to send when only the Ticked ones of Changes (differences
// from First to Second, one flag each) are to change: every line of Changed
// (set lines of Second) encoded again from First with the ticked values of
// Second; a line left without a ticked change is dropped.
QByteArrayList ChosenSetLines(const IndicatorSettings &First, const IndicatorSettings &Second,
                              const std::vector<SettingDifference> &Changes,
                              const std::vector<bool> &Ticked, const QByteArrayList &Changed);
