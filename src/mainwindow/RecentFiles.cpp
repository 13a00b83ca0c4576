#include "mainwindow/RecentFiles.h"

#include "config/dmViewer.h"
#include "link/UserInteraction.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

TRecentFilesMenu::TRecentFilesMenu(QMenu *Menu, TdatViewer &Store, UserInteraction &Ui,
                                   QObject *Parent)
    : QObject(Parent), FMenu(Menu), FStore(Store), FUi(Ui)
{
    connect(FMenu, &QMenu::aboutToShow, this, &TRecentFilesMenu::Rebuild);
    Rebuild();
}

QStringList TRecentFilesMenu::WithFile(QStringList Files, const QString &File, int Max)
{
    Files.removeAll(File);
    Files.prepend(File);
    return Files.mid(0, Max);
}

QString TRecentFilesMenu::GoneText(const QString &File)
{
    return QStringLiteral("The file %1 no longer exists. It was removed from the recent files.")
        .arg(QDir::toNativeSeparators(File));
}

QStringList TRecentFilesMenu::Files() const { return FStore.GetRecentFiles(); }

void TRecentFilesMenu::Add(const QString &File)
{
    FStore.SetRecentFiles(
        WithFile(Files(), QFileInfo(File).absoluteFilePath(), TdatViewer::MaxRecentFiles));
    RebuildLater();
}

void TRecentFilesMenu::OpenEntry(int Index)
{
    const QStringList files = Files();
    if (Index < 0 || Index >= files.size())
        return;
    const QString file = files[Index];
    if (!QFileInfo::exists(file)) {
        QStringList rest = files;
        rest.removeAt(Index);
        FStore.SetRecentFiles(rest);
        RebuildLater();
        FUi.ShowMessage(GoneText(file));
        return;
    }
    if (Open && Open(file))
        Add(file);
}

void TRecentFilesMenu::ClearList()
{
    FStore.SetRecentFiles({});
    RebuildLater();
}

void TRecentFilesMenu::RebuildLater()
{
    // The action being triggered belongs to the menu: it is not deleted
    // under its own signal.
    QMetaObject::invokeMethod(this, &TRecentFilesMenu::Rebuild, Qt::QueuedConnection);
}

void TRecentFilesMenu::Rebuild()
{
    FMenu->clear();
    const QStringList files = Files();
    for (int i = 0; i < files.size(); ++i) {
        QAction *a = FMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, i] { OpenEntry(i); });
    }
    if (!files.isEmpty())
        FMenu->addSeparator();
    QAction *clear = FMenu->addAction(QStringLiteral("Clear List"));
    clear->setObjectName(QStringLiteral("MnuClearRecentFiles"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, &TRecentFilesMenu::ClearList);
}
