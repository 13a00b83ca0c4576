// File > "Recent Files": settings files opened or saved go to the top of the
// list (eight at most, kept in the store), an entry opens its file as Open
// does, a file that has gone is dropped with a message, "Clear List" empties it.
#include "Screenshot.h"
#include "MainWindowRig.h"

#include "mainwindow/RecentFiles.h"
#include "settings/SettingsFile.h"
#include "WindowPart.h"

#include <QMenu>

namespace {

// The menu as it shows.
QStringList MenuTexts(QMenu *Menu)
{
    emit Menu->aboutToShow();
    QStringList out;
    for (QAction *a : Menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST(RecentFiles, NewestFirstOnceEachAtMostEight)
{
    QStringList files;
    for (const char *f : {"a", "b", "c", "b"})
        files = RecentFilesMenu::WithFile(files, QLatin1String(f), 8);
    EXPECT_EQ(files, (QStringList{"b", "c", "a"}));
    for (int i = 0; i < 10; ++i)
        files = RecentFilesMenu::WithFile(files, QString::number(i), 8);
    EXPECT_EQ(files, (QStringList{"9", "8", "7", "6", "5", "4", "3", "2"}));
}

TEST(RecentFiles, OpenSaveReopenDropAndClearInTheWindow)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    QStringList names;
    for (int i = 0; i < 9; ++i) {
        const QString f = h.Dir.filePath(QStringLiteral("s%1.ris").arg(i));
        ASSERT_TRUE(WriteSettingsFile(f, {"ADR" + QByteArray::number(i + 1)}));
        names << f;
    }
    EXPECT_EQ(MenuTexts(WindowPart<QMenu>(w, "recentFilesMenu")), QStringList{"Clear List"});
    EXPECT_FALSE(WindowPart<QMenu>(w, "recentFilesMenu")->actions().last()->isEnabled());

    for (const QString &f : names) {
        h.Ui.Files.enqueue(f);
        WindowPart<QAction>(w, "openAction")->trigger();
    }
    const QString saved = h.Dir.filePath(QStringLiteral("saved.ris"));
    h.Ui.Files.enqueue(saved);
    WindowPart<QAction>(w, "saveAction")->trigger();

    QStringList expected{saved};
    for (int i = 8; i >= 2; --i)
        expected << names[i];
    EXPECT_EQ(h.Store->GetRecentFiles(), expected) << "newest first, eight at most";
    const QStringList texts = MenuTexts(WindowPart<QMenu>(w, "recentFilesMenu"));
    ASSERT_EQ(texts.size(), 8 + 2);
    EXPECT_EQ(texts[0], QStringLiteral("&1 ") + QDir::toNativeSeparators(saved));
    EXPECT_EQ(texts.mid(8), (QStringList{"-", "Clear List"}));
    WindowPart<QMenu>(w, "recentFilesMenu")->popup(w.mapToGlobal(QPoint(40, 40)));
    QApplication::processEvents();
    SaveScreenshot(WindowPart<QMenu>(w, "recentFilesMenu"), QStringLiteral("menu_recent_files"));
    WindowPart<QMenu>(w, "recentFilesMenu")->hide();

    // An entry opens its file as Open does and goes to the top.
    WindowPart<QMenu>(w, "recentFilesMenu")->actions()[3]->trigger();
    EXPECT_EQ(w.Session().Settings().Address, 7);
    EXPECT_EQ(h.Store->GetRecentFiles().first(), names[6]);

    // A file that has gone is dropped with a message.
    ASSERT_TRUE(QFile::remove(names[8]));
    h.Ui.Clear();
    const int at = int(h.Store->GetRecentFiles().indexOf(names[8]));
    ASSERT_GE(at, 0);
    emit WindowPart<QMenu>(w, "recentFilesMenu")->aboutToShow();
    WindowPart<QMenu>(w, "recentFilesMenu")->actions()[at]->trigger();
    EXPECT_EQ(h.Ui.Texts(), QStringList{RecentFilesMenu::GoneText(names[8])});
    EXPECT_FALSE(h.Store->GetRecentFiles().contains(names[8]));
    EXPECT_EQ(h.Store->GetRecentFiles().size(), 7);

    // Kept across runs.
    ASSERT_TRUE(h.Store->Save());
    EXPECT_EQ(ConfigStore(h.IniPath).GetRecentFiles(), h.Store->GetRecentFiles());

    emit WindowPart<QMenu>(w, "recentFilesMenu")->aboutToShow();
    QAction *clear = WindowPart<QMenu>(w, "recentFilesMenu")->actions().last();
    ASSERT_EQ(clear->text(), QStringLiteral("Clear List"));
    clear->trigger();
    EXPECT_TRUE(h.Store->GetRecentFiles().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(MenuTexts(WindowPart<QMenu>(w, "recentFilesMenu")), QStringList{"Clear List"});
}

// Weight logs opened or saved on the Log page join the same list; choosing
// one from another page opens it on the Log page.
TEST(RecentFiles, LogFilesOpenOnTheLogPage)
{
    ViewerHarness h;
    MainWindow &w = h.W();
    const QString log = h.Dir.filePath(QStringLiteral("day.log"));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Line 2\r\n1,0,0,0,0,0,0,0,\r\n0.00,1.50,1,,,,,,,\r\n0.10,2.50,0,,,,,,,\r\n");
    }
    const QString settings = h.Dir.filePath(QStringLiteral("site.ris"));
    ASSERT_TRUE(WriteSettingsFile(settings, {"ADR3"}));

    w.ClickPage(WindowPart<LogPage>(w, "logPage"));
    h.Ui.Files.enqueue(log);
    WindowPart<QAction>(w, "openAction")->trigger();
    const QString saved = h.Dir.filePath(QStringLiteral("copy.log"));
    h.Ui.Files.enqueue(saved);
    WindowPart<QAction>(w, "saveAction")->trigger();
    ASSERT_TRUE(QFileInfo::exists(saved));
    w.ClickPage(WindowPart<DisplayPage>(w, "displayPage"));
    h.Ui.Files.enqueue(settings);
    WindowPart<QAction>(w, "openAction")->trigger();
    EXPECT_EQ(h.Store->GetRecentFiles(), (QStringList{settings, saved, log}));

    w.Session().Log().Clear();
    ASSERT_EQ(w.Session().Log().Store().RowCount(), 0);
    emit WindowPart<QMenu>(w, "recentFilesMenu")->aboutToShow();
    WindowPart<QMenu>(w, "recentFilesMenu")->actions()[2]->trigger();
    EXPECT_EQ(w.PageShown(), WindowPart<LogPage>(w, "logPage"));
    EXPECT_EQ(w.Session().Log().Store().RowCount(), 2);
    EXPECT_EQ(h.Store->GetRecentFiles().first(), log);
    EXPECT_TRUE(h.Ui.Texts().isEmpty()) << h.Ui.Texts().join('|').toStdString();
}
