#pragma once

// The main window's open-databases area: opening, creating, registering, renaming, closing,
// attaching and detaching databases, the recent-database list, files dropped on the tree,
// and the answers to the current-selection callbacks of GlobalData.

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>

class QAction;
class QFontMetrics;
class QMenu;
class QMimeData;
class QModelIndex;
class IMainShell;
class TQNDBTree;
class TQNSQLiteDatabase;
class QAbstractItemView;

class TDatabasesArea : public QObject, public IDatabases {
public:
    explicit TDatabasesArea(IMainShell& shell);
    ~TDatabasesArea() override;

    // Binds the meta list to the tree and installs the current-selection callbacks; Unbind
    // takes both away again (before the window goes).
    void Bind();
    void Unbind();

    // --- IDatabases ---
    TQNSQLiteDatabase* OpenDatabase(const QString& fileName, const QString& alias = QString(),
                                    const QString& encoding = QString(),
                                    const QString& key = QString()) override;
    TQNSQLiteDatabase* FindDatabaseByFileName(const QString& fileName) const override;
    QList<TQNSQLiteDatabase*> OpenDatabases() const override;
    TQNSQLiteDatabase* CurrentDatabase() const override;
    void RefreshMetadata(const QString& alias) override;
    bool ReadSchemasAfterFirstPaint() override;

    QString PickAlias(const QString& fileName) const override;
    // After the engine found no database in the newly registered file: asks for its key where
    // keys are supported and opens it with that; otherwise (or when that fails too) the file
    // is taken out of the tree again. The failure to show, or null (opened, or the user
    // cancelled the key prompt).
    std::exception_ptr OpenWithKeyOrForget(TQNSQLiteDatabase& database);
    QString PickInternalAlias(const QString& fileName) const;
    void RenameAlias(const QString& oldAlias, const QString& newAlias);
    // Whether the database was closed (false: the transaction prompt was cancelled).
    bool CloseDatabase(TQNSQLiteDatabase* database);
    void CloseAllDatabases();
    bool IsValidDatabase(const QString& fileName) const;
    // The file of the current connection, or empty.
    QString GetCurrentFileName() const;
    // The grid shown for the current page (none until the pages are built) and the grid
    // holding the focus.
    QAbstractItemView* GetCurrentGrid() const;
    QAbstractItemView* GetSelectedGrid() const;
    // Registration after the dialog's OK: another file reopens, the same file renames.
    void EditRegistration(const QString& fileName, const QString& alias);
    void CreateDatabase(const TCreateDatabaseChoice& choice);
    void AttachDatabase(const QString& fileName);
    void DetachDatabase(const QString& name);
    void ddDatabasesDrop(const QStringList& fileNames);

    // --- commands ---
    void acOpenDatabaseExecute();
    void acOpenDemoDatabaseExecute();
    void acOpenRecentDBExecute(int index);
    void acCreateDatabaseExecute();
    void acCloseDatabaseExecute();
    void acCloseAllDatabasesExecute();
    void acRefreshDatabaseExecute();
    void acEditDatabaseRegistrationExecute();
    void acAttachDatabaseExecute();
    // Rebuilds a menu of the current connection's attached databases.
    void miAttachedDatabasesGetData(QMenu* menu);
    // Rebuilds the recent-database menu from the list.
    void UpdateRecentMenu();

    // The demo database the user works on: a copy of the shipped one in the user's data
    // folder, made on first use.
    QString DemoDatabaseFileName() const;

    // The key new and registered databases are offered (shared with the transactions area,
    // which changes it); the common data folder, where the demo database is copied.
    QString& DefaultEncryptionKey() { return FDefaultEncryptionKey; }
    bool DefaultKeySet() const { return !FDefaultEncryptionKey.isEmpty(); }
    const QString& CommonDataPath() const { return FCurrentPath; }
    void SetCommonDataPath(const QString& path) { FCurrentPath = path; }

    QString FDefaultEncryptionKey;
    QString FCurrentPath;
    QAction* acOpenDatabase;
    QAction* acOpenDemoDatabase;
    std::array<QAction*, 10> acOpenRecentDB{};
    QAction* acCreateDatabase;
    QAction* acCloseDatabase;
    QAction* acCloseAllDatabases;
    QAction* acRefreshDatabase;
    QAction* acEditDatabaseRegistration;
    QAction* acAttachDatabase;
    // Its menu lists the attached databases; an entry detaches the one it names.
    QAction* acDetachDatabase;
    QMenu* miRecentDatabases;
    QMenu* miAttachedDatabases;
    QMenu* pmiAttachedDatabases;

private:
    void SetUpConnection(TQNSQLiteDatabase& database);
    void AddConnection(std::unique_ptr<TQNSQLiteDatabase> database);
    void RemoveRecent(const QString& fileName);
    void AfterClose();
    QString AskDatabaseFile(const QString& caption);
    TQNSQLiteDatabase* FindByAlias(const QString& alias) const;

    IMainShell& FShell;
    bool FBound = false;
};
