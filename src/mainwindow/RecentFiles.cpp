/*
 * Keeps the recent-files list in the configuration store and mirrors it into a menu. The menu is
 * rebuilt from the store each time it is about to show, and after every change by way of a queued
 * call. Choosing an entry first checks that its file exists. A missing file is dropped from the
 * store with a message. Otherwise the file goes to the opener, and it moves to the top of the list
 * only when the opener succeeds.
 */
#include "mainwindow/RecentFiles.h"

#include "config/ConfigStore.h"
#include "config/UserInteraction.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

RecentFilesMenu::RecentFilesMenu(QMenu *Menu, ConfigStore &Store, UserInteraction &Ui,
                                   QObject *Parent)
    : QObject(Parent), m_menu(Menu), m_store(Store), m_ui(Ui)
{
    connect(m_menu, &QMenu::aboutToShow, this, &RecentFilesMenu::Rebuild);
    Rebuild();
}

// Removing File before prepending it keeps each path listed once. For example, ["a","b","c"] with
// "b" and Max 2 gives ["b","a"].
QStringList RecentFilesMenu::WithFile(QStringList Files, const QString &File, int Max)
{
    Files.removeAll(File);
    Files.prepend(File);
    return Files.mid(0, Max);
}

QString RecentFilesMenu::GoneText(const QString &File)
{
    return QStringLiteral("The file %1 no longer exists. It was removed from the recent files.")
        .arg(QDir::toNativeSeparators(File));
}

QStringList RecentFilesMenu::Files() const { return m_store.GetRecentFiles(); }

void RecentFilesMenu::Add(const QString &File)
{
    // Storing the absolute path means a later open does not depend on the working directory at the
    // time of the add.
    m_store.SetRecentFiles(
        WithFile(Files(), QFileInfo(File).absoluteFilePath(), ConfigStore::MaxRecentFiles));
    RebuildLater();
}

void RecentFilesMenu::OpenEntry(int Index)
{
    const QStringList files = Files();
    if (Index < 0 || Index >= files.size())
        return;
    const QString file = files[Index];
    if (!QFileInfo::exists(file)) {
        QStringList rest = files;
        rest.removeAt(Index);
        m_store.SetRecentFiles(rest);
        RebuildLater();
        m_ui.ShowMessage(GoneText(file));
        return;
    }
    // With no opener set, nothing happens. A file the opener fails to open keeps its place in the
    // list.
    if (m_open && m_open(file))
        Add(file);
}

void RecentFilesMenu::ClearList()
{
    m_store.SetRecentFiles({});
    RebuildLater();
}

void RecentFilesMenu::RebuildLater()
{
    // The action being triggered belongs to the menu: it is not deleted
    // under its own signal.
    QMetaObject::invokeMethod(this, &RecentFilesMenu::Rebuild, Qt::QueuedConnection);
}

void RecentFilesMenu::Rebuild()
{
    m_menu->clear();
    const QStringList files = Files();
    for (int i = 0; i < files.size(); ++i) {
        QAction *a = m_menu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        // Each action captures its index, not its path, so OpenEntry reads the store again when
        // the action is triggered. This is why the menu must be rebuilt after every change to the
        // list.
        connect(a, &QAction::triggered, this, [this, i] { OpenEntry(i); });
    }
    if (!files.isEmpty())
        m_menu->addSeparator();
    QAction *clear = m_menu->addAction(QStringLiteral("Clear List"));
    clear->setObjectName(QStringLiteral("MnuClearRecentFiles"));
    // The Clear List action is always present, but it is disabled while the list is empty.
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, &RecentFilesMenu::ClearList);
}
