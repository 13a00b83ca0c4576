#include "mainwindow/GuiInteraction.h"

#include "config/dmViewer.h"
#include "widgets/AppTitle.h"
#include "session/ui/passcode.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString BoxTitle() { return ApplicationTitle(); }

void Box(QWidget *Parent, QMessageBox::Icon Icon, const QString &Text)
{
    QMessageBox box(Icon, BoxTitle(), Text, QMessageBox::Ok, Parent);
    box.exec();
}

} // namespace

void GuiInteraction::ShowMessage(const QString &Text)
{
    if (!FQuiet)
        Box(FWindow, QMessageBox::NoIcon, Text);
}

void GuiInteraction::ShowError(const QString &Text)
{
    if (!FQuiet)
        Box(FWindow, QMessageBox::Critical, Text);
}

void GuiInteraction::ShowWarning(const QString &Text)
{
    if (!FQuiet)
        Box(FWindow, QMessageBox::Warning, Text);
}

bool GuiInteraction::AskYesNo(const QString &Text)
{
    if (FQuiet)
        return false;
    QMessageBox box(QMessageBox::Question, BoxTitle(), Text, QMessageBox::Yes | QMessageBox::No,
                    FWindow);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool GuiInteraction::AskOkCancel(const QString &Text)
{
    if (FQuiet)
        return false;
    QMessageBox box(QMessageBox::Information, BoxTitle(), Text,
                    QMessageBox::Ok | QMessageBox::Cancel, FWindow);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QByteArray> GuiInteraction::AskPasscode()
{
    if (FQuiet)
        return std::nullopt;
    if (!FPasscode)
        FPasscode = new TFrmPasscode(FWindow);
    return FPasscode->Ask();
}

QString GuiInteraction::QtFilter(const QString &Filter)
{
    if (!Filter.contains(QLatin1Char('|')))
        return Filter;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> GuiInteraction::ChooseFile(bool Save, const QString &Title,
                                                  const QString &Filter,
                                                  const QString &DefaultExt)
{
    return Choose(Save, Title, Filter, DefaultExt, QString());
}

std::optional<QString> GuiInteraction::ChooseSaveFile(const QString &Title, const QString &Filter,
                                                      const QString &DefaultExt, const QString &Proposed)
{
    return Choose(true, Title, Filter, DefaultExt, Proposed);
}

std::optional<QString> GuiInteraction::Choose(bool Save, const QString &Title, const QString &Filter,
                                              const QString &DefaultExt, const QString &Proposed)
{
    if (FQuiet)
        return std::nullopt;
    QFileDialog dialog(FWindow, Title);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString filter = QtFilter(Filter);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    if (!dialog.nameFilters().isEmpty())
        dialog.selectNameFilter(dialog.nameFilters().constFirst());
    dialog.setDefaultSuffix(DefaultExt);
    if (Save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QString kind = DefaultExt.toLower();
    if (FFolders && !kind.isEmpty()) {
        const QString folder = FFolders->GetFileFolder(kind);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog.setDirectory(folder);
    }
    dialog.selectFile(Proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString file = dialog.selectedFiles().constFirst();
    if (FFolders && !kind.isEmpty())
        FFolders->SetFileFolder(kind, QFileInfo(file).absolutePath());
    return file;
}
