// The desktop program's way of talking to the person: message boxes, the
// passcode dialog and the standard file dialogs.
#pragma once

#include "config/UserInteraction.h"

#include <QPointer>
#include <QWidget>

class ConfigStore;
class PasscodeDialog;
class QMessageBox;

class GuiInteraction : public UserInteraction
{
public:
    explicit GuiInteraction(QWidget *Window = nullptr) : m_window(Window) {}

    // The window the boxes belong to, and the passcode dialog to use (made on
    // first use when none is given).
    void SetWindow(QWidget *Window) { m_window = Window; }
    void SetPasscodeDialog(PasscodeDialog *Dialog) { m_passcode = Dialog; }
    // Once the window is closing, waits still running end without boxes:
    // messages are dropped, questions answered "no", prompts cancelled.
    void SetQuiet(bool Quiet) { m_quiet = Quiet; }
    // Where file dialogs remember the folder last used for each kind of file
    // (by its default extension); none keeps no folders.
    void SetFolderStore(ConfigStore *Store) { m_folders = Store; }

    void ShowMessage(const QString &Text) override;
    void ShowError(const QString &Text) override;
    void ShowWarning(const QString &Text) override;
    bool AskYesNo(const QString &Text) override;
    bool AskOkCancel(const QString &Text) override;
    // The first answer is the default; the box has no Escape answer, so only
    // a press of a button answers.
    std::optional<bool> AskChoice(const QString &Text, const QString &First, const QString &Second) override;
    std::optional<QByteArray> AskPasscode() override;
    // Filter in either form: "Name (*.a);;All Files (*.*)" or
    // "Name (*.a)|*.a|All Files (*.*)|*.*". The first filter is selected, the
    // file name starts empty, and a save does not ask before replacing a file.
    // The dialog opens in the folder last used for files of DefaultExt.
    std::optional<QString> ChooseFile(bool Save, const QString &Title, const QString &Filter,
                                      const QString &DefaultExt) override;
    // As a save of ChooseFile, with the file name starting as Proposed.
    std::optional<QString> ChooseSaveFile(const QString &Title, const QString &Filter,
                                          const QString &DefaultExt, const QString &Proposed) override;

    // Makes a message box at least as wide as its title needs in a title bar
    // (TitleWidth), so that no window manager cuts the title.
    static void KeepTitleWhole(QMessageBox &Box);
    static int TitleWidth(const QString &Title);

    // "Name (*.a)|*.a|B|*.b" -> "Name (*.a);;B (*.b)"; a Qt filter stays as it is.
    static QString QtFilter(const QString &Filter);

private:
    // The parent of a box or dialog shown now: the modal dialog on top, else
    // the window.
    QWidget *Owner() const;
    std::optional<QString> Choose(bool Save, const QString &Title, const QString &Filter,
                                  const QString &DefaultExt, const QString &Proposed);

    QPointer<QWidget> m_window;
    QPointer<PasscodeDialog> m_passcode;
    bool m_quiet = false;
    ConfigStore *m_folders = nullptr;
};
