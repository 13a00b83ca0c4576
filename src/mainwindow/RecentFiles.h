// File > "Recent Files": the settings and log files last opened or saved,
// most recent first, kept in the configuration store. Choosing an entry opens
// it through Open; an entry whose file has gone is dropped with a message.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class ConfigStore;
class UserInteraction;

class RecentFilesMenu : public QObject
{
    Q_OBJECT
public:
    RecentFilesMenu(QMenu *Menu, ConfigStore &Store, UserInteraction &Ui, QObject *Parent = nullptr);

    // Opener opens a file chosen from the menu; true when it was opened.
    void SetOpener(std::function<bool(const QString &File)> Opener) { m_open = std::move(Opener); }
    // Opens File through the opener, as choosing it from the menu does.
    bool OpenFile(const QString &File) { return m_open && m_open(File); }

    // File goes to the top of the list (once; the oldest beyond the limit go).
    void Add(const QString &File);
    QStringList Files() const;
    // Chooses entry Index as the menu does.
    void OpenEntry(int Index);
    void ClearList();
    // Fills the menu from the store (done each time it is about to show).
    void Rebuild();

    static QStringList WithFile(QStringList Files, const QString &File, int Max);
    // "The file %1 no longer exists. It was removed from the recent files."
    static QString GoneText(const QString &File);

private:
    void RebuildLater();
    std::function<bool(const QString &File)> m_open;
    QMenu *m_menu;
    ConfigStore &m_store;
    UserInteraction &m_ui;
};
