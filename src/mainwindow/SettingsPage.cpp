/*
 * Builds the settings page: a tab widget with eleven sub-pages, created from one table in tab
 * order, and the decimal-point combo box laid out on BUILD. SettingsToControls and
 * ControlsToSettings move the decimal-point index between that box and the settings model.
 * FillDecimalPointItems rewrites the item texts for a separator while keeping the selection. The
 * entry rules are installed after all the controls are built.
 */
#include "mainwindow/SettingsPage.h"

#include "mainwindow/SettingsEntryRules.h"
#include "settings/data7300.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TSettingsPage::TSettingsPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TSSettings"));
    PgCSettings = new QTabWidget(this);
    PgCSettings->setObjectName(QStringLiteral("PgCSettings"));
    QFont tabs = font();
    tabs.setPixelSize(13);
    PgCSettings->tabBar()->setFont(tabs);
    // Narrow padding, so that the eleven tabs fit in one row at the default
    // width where the fonts allow; where they do not, the bar scrolls.
    PgCSettings->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 4px 5px; margin-right: 1px; border: 1px solid palette(mid);"
        " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " background: palette(button); }"
        "QTabBar::tab:selected { background: palette(base); }"
        "QTabBar::tab:!selected { margin-top: 2px; }"));
    PgCSettings->setUsesScrollButtons(true);
    PgCSettings->setElideMode(Qt::ElideNone);
    // Each entry pairs a member to fill with its object name and tab caption, so the loop creates,
    // names and adds every sub-page in one pass.
    const struct
    {
        QWidget **Page;
        const char *Name;
        const char *Caption;
    } pages[] = {
        {&TSBuild, "TSBuild", "BUILD"},
        {&TSOption, "TSOption", "OPTION"},
        {&TSSerialPorts, "TSSerialPorts", "SERIAL (Ports)"},
        {&TSSerialSettings, "TSSerialSettings", "SERIAL (Settings)"},
        {&TSSerialNet, "TSSerialNet", "SERIAL (Net)"},
        {&tsEthernet, "tsEthernet", "ETH.NET (Ethernet)"},
        {&TSSpecial, "TSSpecial", "SPEC"},
        {&TSSetpoint, "TSSetpoint", "SET.PTS (Setpoints)"},
        {&TSSetpOpt, "TSSetpOpt", "SET.PTS (Options)"},
        {&TSAnalog, "TSAnalog", "ANALOG"},
        {&TSClock, "TSClock", "CLOCK"},
    };
    for (const auto &p : pages) {
        *p.Page = new QWidget(PgCSettings);
        (*p.Page)->setObjectName(QString::fromLatin1(p.Name));
        PgCSettings->addTab(*p.Page, QString::fromLatin1(p.Caption));
    }

    // BUILD: the decimal-point list, whose items follow the separator.
    CBxDP = new QComboBox(TSBuild);
    CBxDP->setObjectName(QStringLiteral("CBxDP"));
    CBxDP->setMinimumContentsLength(12);
    auto *form = new QFormLayout(TSBuild);
    form->setContentsMargins(16, 16, 16, 16);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // On the still empty box the saved index is -1, so the list starts with no item selected until
    // settings are shown.
    FillDecimalPointItems('.');
    auto *lblDP = new QLabel(QStringLiteral("Decimal Point"), TSBuild);
    lblDP->setBuddy(CBxDP);
    form->addRow(lblDP, CBxDP);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(PgCSettings);

    EntryRules = InstallEntryRules(this);
}

void TSettingsPage::SettingsToControls(const Tdata7300 &Settings, bool ScaledOnly)
{
    if (!ScaledOnly) {
        // The blocker keeps currentIndexChanged from reaching listeners while the model is being
        // shown, so the change does not look like an edit. With ScaledOnly, the decimal point is
        // left as it is.
        const QSignalBlocker block(CBxDP);
        // DecimalPoint is used directly as the item index. For example, 0 selects "123456" and 2
        // selects "1234 . 56".
        CBxDP->setCurrentIndex(Settings.DecimalPoint);
    }
}

void TSettingsPage::ControlsToSettings(Tdata7300 &Settings) const
{
    Settings.DecimalPoint = CBxDP->currentIndex();
}

void TSettingsPage::FillDecimalPointItems(char Separator)
{
    // Clearing and refilling would otherwise emit index changes. The index is saved before clear()
    // and restored after, so index 3 stays selected and reads "123 , 456" when the separator
    // becomes ','.
    const QSignalBlocker block(CBxDP);
    const int index = CBxDP->currentIndex();
    CBxDP->clear();
    const QString sep = QString(QLatin1Char(Separator));
    CBxDP->addItem(QStringLiteral("123456"));
    for (const char *format : {"12345 %1 6", "1234 %1 56", "123 %1 456", "12 %1 3456", "1 %1 23456"})
        CBxDP->addItem(QString::fromLatin1(format).arg(sep));
    CBxDP->setCurrentIndex(index);
}

void TSettingsPage::SelectFirstSubPage() { PgCSettings->setCurrentWidget(TSBuild); }
