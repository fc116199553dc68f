#pragma once

// The update check: the automatic one the version timer starts (silent unless a newer
// version is offered) and the "Check for Update" command (always answers). Both ask the
// update server of the settings for its version file without blocking the window; the answer
// is shown once a running batch has ended. No server configured: no automatic check, and the
// command says so.

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPointer>
#include <QString>

class IMainShell;
class QNetworkAccessManager;
#include <QProgressDialog>
class TDownload;
class TfrmWebUpdate;

// What the update check asks outside itself: the date-time of now (days since 1899-12-30),
// whether a debugger is attached, the download folder and the update dialog's run (modal).
// The defaults are the real ones; tests derive to answer.
class IUpdateCheckHost {
public:
    virtual double Now();
    virtual bool UnderDebugger();
    virtual QString DownloadFolder();
    virtual void ExecWebUpdate(TfrmWebUpdate& dialog);

protected:
    ~IUpdateCheckHost() = default;
};

class TUpdateCheckArea : public QObject, public IVersionCheck {
public:
    explicit TUpdateCheckArea(IMainShell& shell);
    ~TUpdateCheckArea() override;

    // Connects the command and the version timer's seam.
    void Bind();
    void Unbind();

    // Starts the automatic (threaded true) or the manual check.
    void CheckForNewVersion(bool threaded);
    // The version timer's check (threaded).
    void StartVersionCheck() override { CheckForNewVersion(true); }
    void ThreadedCheckForNewVersion();
    void acCheckForUpdateExecute();
    void ShowNewVersionResults(const QString& installed, const QString& offered, bool silent);

    // The running program's version.
    QString InstalledVersion() const;
    // Whether an automatic check is running.
    bool AutomaticCheckRunning() const { return FAutomaticRunning; }
    // Whether an answer has come and waits for the running batch to end.
    bool AnswerWaiting() const { return FAnswerWaiting; }

    // Made at the first check: start-up does not pay for the network stack.
    QNetworkAccessManager& Network();

    // The clock, the debugger test, the download folder and the dialog (tests connect their
    // own).
    TLink<IUpdateCheckHost>& Host() { return FHost; }

    // The manual check's wait window while it runs (null otherwise).
    QProgressDialog* WaitDialog() const { return FWaitDialog; }

private:
    void ManualCheckFinished(const QString& offered, bool canceled);
    QString ServerHost() const;

    IMainShell& FShell;
    TLink<IUpdateCheckHost> FHost;
    QNetworkAccessManager* FNetwork = nullptr;
    bool FAutomaticRunning = false;
    bool FAnswerWaiting = false;
    QPointer<TDownload> FManualDownload;
    QPointer<QProgressDialog> FWaitDialog;
    QMetaObject::Connection FCommand;
    bool FBound = false;
};
