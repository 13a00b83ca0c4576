// The table of setting fields: finding a field by mnemonic and field, and by
// the editor's control name, and reaching the model value through it.
#include "settings/SettingsFields.h"
#include "SettingsSamples.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace {

TEST(SettingsFields, FoundByMnemonicAndField)
{
    const IndicatorSettings m = DistinctModel();
    const struct {
        const char *mnemonic;
        int field, line;
        const char *control;
        int value;        // the model value (for numbers)
        const char *wire; // the field as the set line writes it
        const char *item; // the choice text, "" where none
    } cases[] = {
        {"IAD", 3, -1, "CBxDP", 2, "2", "1234 %1 56"},
        {"IAD", 2, 2, "EdtFs2", 23456, "23456", ""},
        {"IAD", 4, 1, "CBxRes1", 3, "4", "10"},
        {"IAD", 5, -1, "CkBHiRes", 1, "1", ""},
        {"WMD", 1, -1, "CBxWeighMode", 1, "2", "Dual Range"},
        {"BDX", 3, 0, "cbBaud", 9, "10", "115200 baud"},
        {"BDX", 5, 17, "cbDatabits", 1, "8", "8 data bits"},
        {"BDX", 10, 13, "edtUdpListen1", 5013, "5013", ""},
        {"BDX", 2, 5, "CBSerialAutoType", 5, "5", "Net"},
        {"LBT", 2, 1, "CBxTbut", 2, "2", "Immediate"},
        {"LIV", 5, 2, "EdtTarget", -1000, "-1000", ""},
        {"LIV", 8, 3, "CBxSetpLogic", 0, "1", "High"},
        {"ETH", 1, -1, "cbEthDHCP", 0, "0", "OFF"},
        {"CLK", 5, -1, "cbClkMonth", 12, "12", "12"},
        {"ICR", 1, -1, "cbxFilter", 60, "60", "60"},
        {"UNT", 3, -1, "EdtConversionFactor", 2205, "2205", ""},
    };
    for (const auto &c : cases) {
        const SettingField *f = FindSettingField(c.mnemonic, c.field, c.line);
        ASSERT_NE(f, nullptr) << c.mnemonic << c.line << " field " << c.field;
        EXPECT_STREQ(f->Control, c.control) << c.mnemonic << " field " << c.field;
        EXPECT_EQ(f->Value(m, c.line), c.value) << c.control;
        EXPECT_EQ(f->WireText(m, c.line), c.wire) << c.control;
        EXPECT_EQ(f->ItemText(m, c.line), QString::fromLatin1(c.item)) << c.control;
        EXPECT_EQ(FindSettingFieldByControl(QString::fromLatin1(c.control)), f) << c.control;
    }
}

TEST(SettingsFields, TextsAndMissingFields)
{
    IndicatorSettings m = DistinctModel();
    const SettingField *header = FindSettingField("PST", 2, 3);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->TextValue(m, 3), "Header 3");
    header->SetTextValue(m, 3, "New");
    EXPECT_EQ(m.HeaderLines[3], "New");
    EXPECT_EQ(header->WireText(m, 3), "\"New\"");

    // Every part of a dotted address finds the address.
    for (const char *part : {"edtEthAddr1", "edtEthAddr4", "edtDest2IP3"})
        EXPECT_NE(FindSettingFieldByControl(QString::fromLatin1(part)), nullptr) << part;
    EXPECT_EQ(FindSettingFieldByControl("edtDest2IP3"), FindSettingField("BDX", 12, 12));

    EXPECT_EQ(FindSettingField("XYZ", 1), nullptr);
    EXPECT_EQ(FindSettingField("IAD", 8), nullptr);
    EXPECT_EQ(FindSettingField("LBT", 2, 6), nullptr);
    EXPECT_EQ(FindSettingField("BDX", 3, 4), nullptr); // a TCP input has no baud rate
    EXPECT_EQ(FindSettingFieldByControl("edtEthAddr5"), nullptr);
    EXPECT_EQ(FindSettingFieldByControl("NoSuchControl"), nullptr);
}

} // namespace
