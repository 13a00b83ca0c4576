// The settings report: a plain-text listing of a settings model in a fixed
// order with fixed labels, as printed from the window and by z810ctl.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLocale>

class IndicatorSettings;

// The few report lines that print what an editing control shows rather than
// a model value: the direct-calibration edits and the buzzer and DHCP
// choices.
struct ReportControlTexts
{
    QByteArray DirectZero; // edtCalDirectZero
    QByteArray DirectSpan; // edtCalDirectSpan
    QByteArray Buzzer;     // cbBuzEn
    QByteArray Dhcp;       // cbEthDHCP
};

// What those controls show once Model is in the editor: the mV/V values with
// 4 decimals and Locale's decimal mark, the buzzer "Off" / "On", DHCP "OFF" /
// "ON" (the stored number when it has no item).
ReportControlTexts ShownControlTexts(const IndicatorSettings &Model, const QLocale &Locale = QLocale());

// Clears Lines and fills them with the report of Model: scaled values with
// Model's decimal places and Separator, choices as the editor's item texts.
// A choice value that has no item prints as its stored number. Texts are
// copied as the model holds them (single bytes of the indicator's code page).
void BuildSettingsReport(const IndicatorSettings &Model, const ReportControlTexts &Controls, char Separator,
                         QByteArrayList &Lines);

// The report as a text file's bytes: one line each, ended by LF.
QByteArray SettingsReportText(const QByteArrayList &Lines);
