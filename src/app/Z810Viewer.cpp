// Z810Viewer: the desktop program. Makes the configuration store, the main
// window and the dialogs that live for the whole run, in that order, and runs
// the message loop; at the end they go in the reverse order, so the store
// writes the configuration file last. (The window saves it as it closes too,
// and reports a file that cannot be written while the person can read it.)
// SIGHUP, SIGINT, SIGQUIT, SIGTERM and SIGPIPE close the window the same way,
// without questions, and end the program with 128 + the signal's number.
#include "widgets/AppTitle.h"
#include "config/ui/AboutDialog.h"
#include "config/ConfigStore.h"
#include "config/UserInteraction.h"
#include "logging/LogJournal.h"
#include "logging/RowColumn.h"
#include "mainwindow/MainWindow.h"
#include "session/TerminationSignals.h"
#include "session/ui/PasscodeDialog.h"
#include "session/ui/TransferProgressDialog.h"

#include "version_info.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

namespace {

const char *const Help =
    "Usage: Z810Viewer [--version] [--help]\n"
    "\n"
    "Z810 Viewer: configure, calibrate and watch a Tarvento Z810 weighing indicator\n"
    "over a serial port or TCP. The program takes no other options; its settings\n"
    "live in Z810Viewer.ini beside the program while that folder is writable,\n"
    "otherwise in the user's configuration folder (~/.config/Z810Viewer/).\n"
    "\n"
    "  --version   print the version and exit\n"
    "  --help      print this help and exit\n";

// --version and --help are answered before any window (or display) is needed.
// Returns -1 when the program is to start.
int AnswerOptions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", Z810_PRODUCT_NAME, Z810_FILE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int rc = AnswerOptions(argc, argv); rc >= 0)
        return rc;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Z810Viewer"));
    SetApplicationTitle(QString::fromLatin1(DefaultApplicationTitle));
    QApplication::setWindowIcon(ViewerIcon());

    int rc = 0;
    {
        ConfigStore store(ConfigStore::DefaultIniPath());
        MainWindow frmMain(store);
        TransferProgressDialog frmTraffic;
        AboutDialog frmAbout;
        PasscodeDialog frmPasscode;
        frmAbout.SetConfigurationFile(store.HasFile() ? store.FilePath() : QString());
        frmMain.AttachDialogs(&frmTraffic, &frmAbout, &frmPasscode);
        // Every log keeps a journal in the user's data folder; one left by a
        // crash is offered once the window shows.
        frmMain.SetJournalFolder(LogJournal::DefaultFolder());
        // A log longer than memory holds keeps its columns in files there
        // too, on the user's disk rather than in a temporary folder that
        // may itself be memory.
        ColumnStorage::SetFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                 + QStringLiteral("/columns"));
        // A closed session or a kill ends the program as closing it does
        // (without questions), after locking an indicator a passcode
        // unlocked; also while a first dialog (a warning, the first run's
        // options) waits.
        TerminationSignals terminations;
        terminations.SetHandler([&frmMain](int Signal) {
            frmMain.Terminate(Signal);
            QCoreApplication::exit(128 + Signal);
        });
        if (!store.LoadError().isEmpty())
            frmMain.Ui().ShowWarning(
                QStringLiteral("%1\nThe program runs with the default settings and keeps no changes.")
                    .arg(store.LoadError()));
        // A signal during a first dialog has closed the window already.
        if (!frmMain.TerminatedBy())
            frmMain.show();
        if (!frmMain.TerminatedBy())
            rc = app.exec();
        if (frmMain.TerminatedBy())
            rc = 128 + frmMain.TerminatedBy();
    }
    return rc;
}
