// Z810Viewer: the desktop program. Makes the configuration store, the main
// window and the dialogs that live for the whole run, in that order, and runs
// the message loop; at the end they go in the reverse order, so the store
// writes the configuration file last. (The window saves it as it closes too,
// and reports a file that cannot be written while the person can read it.)
#include "widgets/AppTitle.h"
#include "config/ui/about.h"
#include "config/dmViewer.h"
#include "link/UserInteraction.h"
#include "mainwindow/main.h"
#include "session/ui/passcode.h"
#include "session/ui/trafficdlg.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Z810Viewer"));
    SetApplicationTitle(QString::fromLatin1(DefaultApplicationTitle));
    QApplication::setWindowIcon(ViewerIcon());

    int rc = 0;
    {
        TdatViewer store(TdatViewer::DefaultIniPath());
        TFrmMain frmMain(store);
        TFrmTraffic frmTraffic;
        TfrmAbout frmAbout;
        TFrmPasscode frmPasscode;
        frmMain.AttachDialogs(&frmTraffic, &frmAbout, &frmPasscode);
        if (!store.LoadError().isEmpty())
            frmMain.Ui().ShowWarning(
                QStringLiteral("%1\nThe program runs with the default settings and keeps no changes.")
                    .arg(store.LoadError()));
        frmMain.show();
        rc = app.exec();
    }
    return rc;
}
