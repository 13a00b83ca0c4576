// Comparison of two settings models: the settings that differ, named and
// shown as the settings editor shows them, with the set lines that carry them.
#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class Tdata7300;
struct SettingField;

struct SettingDifference
{
    const SettingField *Field = nullptr;
    int Line = -1;          // line number of the field (port, setpoint ...); -1 when none
    QString Page;           // the editor's sub-page, e.g. "BUILD"
    QString Label;          // the editor's label, with the port, setpoint or line it belongs to
    QString First, Second;  // the two values as the editor shows them
    QByteArrayList SetLines; // the second model's set lines that carry the setting

    // "PAGE / Label: first -> second   [LINE]" (several lines joined by " ").
    QString Text() const;
};

// The settings that a write can send and that differ between First and
// Second, in the editor's page order. Scaled values are shown with each
// model's own decimal places and Separator as the decimal separator. The
// extra serial ports are compared when either model's indicator has them.
std::vector<SettingDifference> CompareSettings(const Tdata7300 &First, const Tdata7300 &Second,
                                               char Separator = '.');

// Only the differences carried by one of Lines (set lines, e.g. the lines a
// write sends).
std::vector<SettingDifference> DifferencesInLines(const std::vector<SettingDifference> &All,
                                                  const QByteArrayList &Lines);

// Opens the lines of a settings file over Model for a comparison, as
// ApplyLines does; a file that holds the extra serial ports' lines counts as
// one from an indicator that has them (a file carries no identification).
// Returns the indexes of the lines not taken.
QList<int> ApplyComparedFile(Tdata7300 &Model, const QByteArrayList &Lines);

// One Text() per difference.
QStringList DifferenceTexts(const std::vector<SettingDifference> &Differences);

// The value of one field as the editor shows it.
QString ShownValue(const SettingField &Field, const Tdata7300 &Model, int Line, char Separator);

// The set lines to send when only the Ticked ones of Changes (differences
// from First to Second, one flag each) are to change: every line of Changed
// (set lines of Second) encoded again from First with the ticked values of
// Second; a line left without a ticked change is dropped.
QByteArrayList ChosenSetLines(const Tdata7300 &First, const Tdata7300 &Second,
                              const std::vector<SettingDifference> &Changes,
                              const std::vector<bool> &Ticked, const QByteArrayList &Changed);
