// The settings lines as the encoder, the decoder and the query list walk them,
// derived once from the field table.
#pragma once

#include "settings/SettingsFields.h"

#include <QByteArray>
#include <span>
#include <vector>

// One line form: a mnemonic with its line number and the fields it carries.
struct SettingLineForm
{
    QByteArray Mnemonic;
    int Code = -1;             // IndicatorSettings::MnemonicCode
    int Line = -1;             // line number written in field 1; -1 when none
    bool NumberedHead = false; // the reply head carries the number ("LBT2,")
    bool ExtraPortsOnly = false; // only for the variants with the extra serial ports
    std::vector<const SettingField *> Fields; // by field number
    int LastSetField = 0;      // highest field the set line writes
};

// The lines of one mnemonic as the decoder reads them: for a numbered
// mnemonic, Lines[n - FirstLine] is the form of line n; otherwise Lines[0].
struct MnemonicForms
{
    int FirstLine = -1, LastLine = -1;
    std::vector<SettingLineForm> Lines; // only the fields that are read
};

// The set lines in emission order (the extra ports' lines flagged).
std::span<const SettingLineForm> SetLineForms();
// The queries of the pre-read of a write, in order; a full read asks these and
// then FullReadLineForms().
std::span<const SettingLineForm> PreReadLineForms();
std::span<const SettingLineForm> FullReadLineForms();
// nullptr for a mnemonic the decoder does not know.
const MnemonicForms *DecodeFormsOf(int Code);

// The set line of one form for Model. A text that holds ";" or a control
// character is never sent: then Line ends empty, *Error (when given) names the
// setting, and the result is false.
bool EncodeSetLine(const IndicatorSettings &Model, const SettingLineForm &Form, QByteArray &Line,
                   QString *Error = nullptr);
