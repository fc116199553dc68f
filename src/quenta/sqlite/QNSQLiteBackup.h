#pragma once

// The online backup: copies the main database of an open engine handle into a file while the
// handle stays usable, a few pages at a time.

#include "quenta/sqlite/QNSQLite3BaseAPI.h"

#include <QString>

#include <functional>

// Called after every step of an online backup; the handler sets Abort to stop it.
using TBackupProgressEvent = std::function<void(int Remaining, int PageCount, bool& Abort)>;

class TQNSQLiteOnlineBackup {
public:
    // Completes an error of the backup with the context of the connection it copies.
    using TErrorContext = std::function<void(ESQLiteException& E)>;

    // Source: the handle whose main database is copied; SourceFile: its file (empty for an
    // in-memory database); Key: its encryption key (empty: plain), which the copy takes too.
    TQNSQLiteOnlineBackup(sqlite3* Source, const QString& SourceFile, const QString& Key,
                          TErrorContext Context = {});

    // Copies into FileName. Answers the engine's result code: 0 when the copy completed,
    // SQLITE_ABORT when Progress aborted it, else the code that stopped it. Raises when the
    // engine has no backup calls, when FileName is the source file itself, and when the copy
    // cannot take the key.
    int Run(const QString& FileName, const TBackupProgressEvent& Progress);

private:
    [[noreturn]] void Raise(const QString& Message) const;

    sqlite3* FSource;
    QString FSourceFile;
    QString FKey;
    TErrorContext FContext;
};
