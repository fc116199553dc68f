#pragma once

// The Database and Extensions pages and the "Auto Extensions" command: the database properties
// frame follows the current database, the extensions frame lists the automatic extensions and
// those loaded into the current connection. The area registers both pages; the shell hands it
// the selection refresh's seams for the two frames.

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QStringList>

class IMainShell;
class TQNDatabase;
class TfrmAutoExtensions;
class TfrmDBProps;
class TfrmExtensionInfo;

// The automatic extensions dialog, run modally: the real one by default; tests derive to
// answer it.
class IAutoExtensionsDialog {
public:
    virtual int ExecAutoExtensions(TfrmAutoExtensions& dialog);

protected:
    ~IAutoExtensionsDialog() = default;
};

class TDatabasePagesArea : public QObject,
                           public IDatabasePages,
                           public IAreaLook,
                           private IPageBuilder {
public:
    // The automatic extensions are the window's lists (parallel: files and entry points), kept
    // in its settings.
    TDatabasePagesArea(IMainShell& shell, QStringList& autoExtensions,
                       QStringList& autoEntryPoints);
    ~TDatabasePagesArea() override;

    // Registers the pages, initialises the frames and connects the command.
    void Bind();
    void Unbind();

    // The properties frame shows the database (null: none) from scratch.
    void RefreshPropertiesFrame(TQNDatabase* database) override;
    // The extensions frame's list is filled again (automatic ones, then those loaded into the
    // database) and the frame refreshes.
    void RefreshExtensionsFrame(TQNDatabase* database) override;
    // The properties frame follows the dialog metrics.
    void ResizeArea(int textHeight) override;
    void acAutoExtensionsExecute();
    // The engine registers the automatic extensions of the lists for new connections.
    void RegisterAutoExtensions();
    // The dialog's run (tests connect their own).
    TLink<IAutoExtensionsDialog>& Dialog() { return FDialog; }

    TfrmDBProps* frmDBProps() const { return FDBProps; }
    // The extensions frame, built now if its page has not shown yet.
    TfrmExtensionInfo* frmExtensionInfo();

private:
    // Builds the extensions frame into its page and fills it.
    // IPageBuilder: the Extensions page, made when it first shows
    void BuildPageContent(TMainPage) override { BuildExtensionsPage(); }
    void BuildExtensionsPage();
    // True when the refresh waits for the window's first paint (and has been queued for it).
    bool WaitForFirstPaint(bool& pending, void (TDatabasePagesArea::*refresh)(TQNDatabase*));

    IMainShell& FShell;
    TLink<IAutoExtensionsDialog> FDialog;
    QStringList& FAutoExtensions;
    QStringList& FAutoEntryPoints;
    TfrmDBProps* FDBProps;
    // The Extensions page and its frame, built the first time the page shows.
    QWidget* FExtensionsPage;
    TfrmExtensionInfo* FExtensionInfo = nullptr;
    QMetaObject::Connection FCommand;
    bool FBound = false;
    bool FPropertiesAfterPaint = false;
    bool FExtensionsAfterPaint = false;
};
