#pragma once

// The main window's transactions and maintenance area: begin, commit and roll back, savepoints,
// the question asked before a database with an open transaction goes away, vacuum, integrity
// check, reindex, backup, repair, the database keys, loading and unloading extensions, and the
// creation and registration dialogs of the open-databases area.

#include "app/AreaInterfaces.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QWidget;
class IMainShell;
class TQNSQLiteDatabase;
struct TCreateDatabaseChoice;

class TTransactionsArea : public QObject, public ITransactionGuard, public IDatabaseDialogs {
public:
    // The default key is the open-databases area's, tried when a database does not open.
    TTransactionsArea(IMainShell& shell, QString& defaultEncryptionKey);
    ~TTransactionsArea() override;

    void Bind();
    void Unbind();

    // Whether the caller may go on: no database or no open transaction, Commit or Rollback
    // chosen; false for Cancel (closing the prompt cancels too).
    bool CheckActiveTransaction(TQNSQLiteDatabase* database) override;

    // --- the creation and registration dialogs of the open-databases area ---
    bool CreateDatabaseDialog(TCreateDatabaseChoice& choice) override;
    bool RegistrationDialog(QString& fileName, QString& alias) override;

    // --- commands ---
    void acBeginTransactionExecute();
    void acCommitExecute();
    void acRollbackExecute();
    void acSavepointExecute();
    void RollbackToSavepoint(const QString& name);
    void ReleaseSavepoint(const QString& name);
    void acVacuumExecute();
    void acIntegrityCheckExecute();
    void acReindexTableExecute();
    void acReindexAllTablesExecute();
    void acBackupDatabaseExecute();
    void acRepairDatabaseExecute();
    void acSetEncryptionKeyExecute();
    void acSetDefaultEncryptionKeyExecute();
    void acLoadExtensionExecute();
    void UnloadExtension(int index);

    // Fill the lists as they open.
    void FillSavepoints(QMenu* menu, bool release);
    void FillLoadedExtensions(QMenu* menu);

    QMenu* miSavepoints;
    QMenu* miSavepoints2;
    QMenu* miLoadedExtensions;
    QMenu* pmiLoadedExtensions;

private:
    TQNSQLiteDatabase* Current() const;
    // Runs engine work on the connection as a batch: hourglass, the guarded pump from the
    // progress handler, a Stop button that interrupts, closing refused.
    template <class Work>
    void RunLong(TQNSQLiteDatabase& database, const QString& caption, const Work& work);
    void Refresh();
    // The action runs the handler; its errors reach the application's handler.
    template <class Handler>
    void Connect(QAction* action, Handler handler);

    IMainShell& FShell;
    QString& FDefaultEncryptionKey;
    QList<QMetaObject::Connection> FConnections;
    bool FBound = false;
    bool FLongWork = false;
};
