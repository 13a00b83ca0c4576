#include "mainwindow/GuiInteraction.h"

#include "config/ConfigStore.h"
#include "widgets/AppTitle.h"
#include "session/ui/PasscodeDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace {

QString BoxTitle() { return ApplicationTitle(); }

void Box(QWidget *Parent, QMessageBox::Icon Icon, const QString &Text)
{
    QMessageBox box(Icon, BoxTitle(), Text, QMessageBox::Ok, Parent);
    GuiInteraction::KeepTitleWhole(box);
    box.exec();
}

} // namespace

int GuiInteraction::TitleWidth(const QString &Title)
{
    // Title bars use a bold face, often larger than the window's: the title's
    // width in the bold application font and a quarter more, and room for
    // the bar's icon and its three buttons.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(Title) * 5 / 4 + 4 * (metrics.height() + 8);
}

void GuiInteraction::KeepTitleWhole(QMessageBox &Box)
{
    // A box sizes itself to its text; a short text makes a box whose title
    // the window manager cuts. A spacer keeps it as wide as its title.
    auto *grid = qobject_cast<QGridLayout *>(Box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(TitleWidth(Box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QWidget *GuiInteraction::Owner() const
{
    // A box shown while a modal dialog runs (the transfer's progress, a
    // calibration's question) belongs to that dialog: a window manager keeps
    // a dialog's own boxes above it, also when the dialog stays on top.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible())
        return modal;
    return m_window;
}

void GuiInteraction::ShowMessage(const QString &Text)
{
    if (!m_quiet)
        Box(Owner(), QMessageBox::NoIcon, Text);
}

void GuiInteraction::ShowError(const QString &Text)
{
    if (!m_quiet)
        Box(Owner(), QMessageBox::Critical, Text);
}

void GuiInteraction::ShowWarning(const QString &Text)
{
    if (!m_quiet)
        Box(Owner(), QMessageBox::Warning, Text);
}

bool GuiInteraction::AskYesNo(const QString &Text)
{
    if (m_quiet)
        return false;
    QMessageBox box(QMessageBox::Question, BoxTitle(), Text, QMessageBox::Yes | QMessageBox::No,
                    Owner());
    box.setDefaultButton(QMessageBox::Yes);
    KeepTitleWhole(box);
    return box.exec() == QMessageBox::Yes;
}

bool GuiInteraction::AskOkCancel(const QString &Text)
{
    if (m_quiet)
        return false;
    QMessageBox box(QMessageBox::Information, BoxTitle(), Text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_window);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<bool> GuiInteraction::AskChoice(const QString &Text, const QString &First,
                                              const QString &Second)
{
    if (m_quiet)
        return std::nullopt;
    QMessageBox box(QMessageBox::Question, BoxTitle(), Text, QMessageBox::NoButton, Owner());
    QPushButton *first = box.addButton(First, QMessageBox::AcceptRole);
    QPushButton *second = box.addButton(Second, QMessageBox::DestructiveRole);
    first->setObjectName(QStringLiteral("firstAnswer"));
    second->setObjectName(QStringLiteral("secondAnswer"));
    box.setDefaultButton(first);
    KeepTitleWhole(box);
    box.exec();
    if (box.clickedButton() == first)
        return true;
    if (box.clickedButton() == second)
        return false;
    return std::nullopt;
}

std::optional<QByteArray> GuiInteraction::AskPasscode()
{
    if (m_quiet)
        return std::nullopt;
    if (!m_passcode)
        m_passcode = new PasscodeDialog(m_window);
    // The dialog lives for the whole run (it may have no parent); it is made
    // transient for the window on top now, so that no dialog covers it.
    QWidget *owner = Owner();
    if (owner && owner != m_passcode && owner->window() != m_passcode) {
        m_passcode->winId();
        owner->window()->winId();
        if (QWindow *handle = m_passcode->windowHandle())
            handle->setTransientParent(owner->window()->windowHandle());
    }
    return m_passcode->Ask();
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
    if (m_quiet)
        return std::nullopt;
    QFileDialog dialog(Owner(), Title);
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
    if (m_folders && !kind.isEmpty()) {
        const QString folder = m_folders->GetFileFolder(kind);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog.setDirectory(folder);
    }
    dialog.selectFile(Proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString file = dialog.selectedFiles().constFirst();
    if (m_folders && !kind.isEmpty())
        m_folders->SetFileFolder(kind, QFileInfo(file).absolutePath());
    return file;
}
