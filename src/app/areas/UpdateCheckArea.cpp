/*
 * Runs the update check in two modes that share one network manager and one host seam for the
 * clock, the debugger test, the download folder and the dialog. Both ask DownloadAsString for the
 * version file and, when the answer arrives, defer ShowNewVersionResults through RunWhenNotBusy so
 * that no prompt appears during a running batch. The automatic mode guards itself with
 * FAutomaticRunning and clears it only inside that deferred step. The manual mode holds
 * FManualDownload, a wait cursor and a cancellable wait dialog, and releases all three in
 * ManualCheckFinished.
 */
#include "app/areas/UpdateCheckArea.h"

#include "app/AreaInterfaces.h"
#include "app/FWebUpdate.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainShell.h"
#include "app/UWebUpdate.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DateTime.h"
#include "workbench/DebuggerCheck.h"
#include "workbench/Prompter.h"
#include "workbench/UFileVer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProgressDialog>
#include <QStandardPaths>

double IUpdateCheckHost::Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

bool IUpdateCheckHost::UnderDebugger() {
    return ::UnderDebugger();
}

QString IUpdateCheckHost::DownloadFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void IUpdateCheckHost::ExecWebUpdate(TfrmWebUpdate& dialog) {
    dialog.exec();
}

// Parented to the main window, so the area is deleted along with it.
TUpdateCheckArea::TUpdateCheckArea(IMainShell& shell) : QObject(&shell.Window()), FShell(shell) {}

QNetworkAccessManager& TUpdateCheckArea::Network() {
    // Made at the first use and parented to this area.
    if (!FNetwork)
        FNetwork = CreateUpdateNetworkManager(this);
    return *FNetwork;
}

TUpdateCheckArea::~TUpdateCheckArea() {
    // The cursor is still overridden only while a manual download is pending, because
    // ManualCheckFinished restores it and clears FManualDownload; testing both keeps the restore
    // matched to its set.
    delete FWaitDialog.data();
    if (QApplication::overrideCursor() && FManualDownload)
        QApplication::restoreOverrideCursor();
}

void TUpdateCheckArea::Bind() {
    FCommand = ConnectCommand(FShell.Actions()[acCheckForUpdate], this,
                              [this] { acCheckForUpdateExecute(); });
    FBound = true;
}

void TUpdateCheckArea::Unbind() {
    // Calling Unbind before Bind, or calling it twice, does nothing.
    if (!FBound)
        return;
    FBound = false;
    disconnect(FCommand);
}

QString TUpdateCheckArea::InstalledVersion() const {
    return GetFileItem(QCoreApplication::applicationFilePath()).FileVersion();
}

QString TUpdateCheckArea::ServerHost() const {
    QString host, path;
    ParseURL(FShell.Settings().UpdateServer, host, path);
    // If the setting yields no host, the error message shows the setting as typed.
    return host.isEmpty() ? FShell.Settings().UpdateServer : host;
}

void TUpdateCheckArea::CheckForNewVersion(bool threaded) {
    if (threaded)
        ThreadedCheckForNewVersion();
    else
        acCheckForUpdateExecute();
}

void TUpdateCheckArea::ThreadedCheckForNewVersion() {
    // No automatic check runs under a debugger, and a timer tick that comes while a check is still
    // outstanding is dropped.
    if (FHost->UnderDebugger())
        return;
    if (FAutomaticRunning)
        return;
    // Without an https server there is nothing to ask.
    const QUrl url = UpdateFileURL(FShell.Settings().UpdateServer, QLatin1String(VersionFileName));
    // Returning here leaves FAutomaticRunning false, so the next tick tries again.
    if (!url.isValid())
        return;
    FAutomaticRunning = true;
    const QString installed = InstalledVersion();
    DownloadAsString(
        Network(), url,
        [this, installed](const QString& offered) {
            // The answer waits for a running batch; a failure ends the check as well, so the
            // next one may run.
            FAnswerWaiting = true;
            FShell.RunWhenNotBusy(this, [this, installed, offered] {
                FAnswerWaiting = false;
                try {
                    ShowNewVersionResults(installed, offered, true);
                } catch (...) {
                    // an automatic check stays silent
                }
                // These run after the try block, so even if the results step throws, the time is
                // still stamped and the next automatic check is freed.
                FShell.Settings().LastUpdateCheck = FHost->Now();
                FAutomaticRunning = false;
            });
        },
        this);
}

void TUpdateCheckArea::acCheckForUpdateExecute() {
    // A second command while a manual download is pending is ignored.
    if (FManualDownload)
        return;
    const QString server = FShell.Settings().UpdateServer.trimmed();
    if (server.isEmpty()) {
        FShell.Prompter().MessageDlg(QStringLiteral("No update server is configured."),
                                     mtInformation, mbOK);
        return;
    }
    const QUrl url = UpdateFileURL(server, QLatin1String(VersionFileName));
    if (!url.isValid()) {
        FShell.Prompter().MessageDlg(
            QStringLiteral("The update server \"%1\" is not an https address.").arg(server),
            mtError, mbOK);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* wait = new QProgressDialog(QStringLiteral("Checking for a new version..."),
                                     QStringLiteral("Cancel"), 0, 0, &FShell.Window());
    wait->setObjectName(QStringLiteral("dlgCheckingForUpdate"));
    wait->setWindowTitle(QStringLiteral("Check for update"));
    wait->setWindowModality(Qt::WindowModal);
    // A range of zero to zero makes the dialog a busy indicator. With no auto close, no auto reset
    // and a zero minimum duration, it shows at once and stays until ManualCheckFinished hides it.
    wait->setAutoClose(false);
    wait->setAutoReset(false);
    wait->setMinimumDuration(0);
    FWaitDialog = wait;
    // The version is read once and captured, so the answer is compared against the program that
    // started the check.
    const QString installed = InstalledVersion();
    FManualDownload = DownloadAsString(
        Network(), url,
        [this, installed](const QString& offered) {
            // This is read before ManualCheckFinished hides the dialog and schedules its deletion.
            // A canceled check shows nothing and leaves LastUpdateCheck unchanged.
            const bool canceled = FWaitDialog && FWaitDialog->wasCanceled();
            ManualCheckFinished(offered, canceled);
            if (!canceled)
                FShell.RunWhenNotBusy(this, [this, installed, offered] {
                    ShowNewVersionResults(installed, offered, false);
                });
        },
        this);
    connect(wait, &QProgressDialog::canceled, this, [this] {
        // The pointer is null once the download has finished, so a late Cancel does nothing.
        if (FManualDownload)
            FManualDownload->Abort();
    });
    wait->show();
}

void TUpdateCheckArea::ManualCheckFinished(const QString& offered, bool canceled) {
    (void)offered;
    // Clearing it lets a new manual check start, and it keeps the destructor from restoring the
    // cursor a second time.
    FManualDownload = nullptr;
    QApplication::restoreOverrideCursor();
    if (FWaitDialog) {
        FWaitDialog->hide();
        FWaitDialog->deleteLater();
    }
    if (!canceled)
        FShell.Settings().LastUpdateCheck = FHost->Now();
}

void TUpdateCheckArea::ShowNewVersionResults(const QString& installed, const QString& offered,
                                             bool silent) {
    const QString offeredText = offered.trimmed();
    // An empty or blank answer counts as a failed download, and the automatic check drops it
    // silently.
    if (offeredText.isEmpty()) {
        if (!silent)
            FShell.Prompter().MessageDlg(
                QStringLiteral("Could not connect to ") + ServerHost() +
                    QStringLiteral(". Please check your Internet connection."),
                mtError, mbOK);
        return;
    }
    // A negative comparison means the installed version is older, and the update dialog opens even
    // for a silent check; otherwise only the manual check reports that the version is current.
    if (CompareVersions(TVersion::Parse(installed), TVersion::Parse(offeredText)) < 0) {
        TfrmWebUpdate dialog(Network(), FShell.Prompter(), FShell.Settings().UpdateServer,
                             installed, offeredText, FShell.Settings().SupportEmail,
                             FHost->DownloadFolder(), &FShell.Window());
        FHost->ExecWebUpdate(dialog);
        return;
    }
    if (!silent)
        FShell.Prompter().MessageDlg(
            QStringLiteral("You are running the most recent version of Kestrane: ") + installed +
                QLatin1Char('.'),
            mtInformation, mbOK);
}
