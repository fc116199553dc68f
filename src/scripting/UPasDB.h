#pragma once

// The Pascal Script host with the database vocabulary: GetCurrentDatabase, GetDatabase,
// DisplayData and the classes TSQLiteDatabase and TSQLiteQuery.
//
// GetCurrentDatabase and GetDatabase hand out the main window's own connection, borrowed:
// the script sees its temporary tables, attached databases and uncommitted rows, and works
// inside the user's transaction. Free and "Connected := False" release the script's handle
// only; renaming or recreating the borrowed database is refused.

#include "scripting/UPasScript.h"

class TPasDBScript : public TPasScript {
public:
    TPasDBScript();

    static inline const QString BorrowedDatabaseMessage =
        QStringLiteral("The database belongs to the main window");

protected:
    void InternalDoOnCompile(PsCompiler& Sender) override;
    void InternalDoOnCompImport(PsCompiler& Sender) override;
    void InternalDoOnExecImport(PsExecutor& Sender) override;

private:
    void DefineDatabaseClasses(TPasBinder& binder);
};
