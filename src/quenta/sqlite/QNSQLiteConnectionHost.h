#pragma once

// What the classes behind an SQLite connection (the row loader, the schema reader and the
// table editor) ask of the connection they work for: its engine handle and settings, compiling
// and error reporting with its events and context, and the bookkeeping around the statements
// it runs. The connection implements it; each of those classes can also work on any other
// implementation, such as a plain handle of a test.

#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/sqlite/QNSQLite3API.h"

#include <QString>

#include <memory>

class TParams;
class TQNTypeMappings;

// The text encoding of a database's values.
enum TSQLiteTextEncoding { teNone, teAnsi, teUTF8, teUTF16LE, teUTF16BE };

class TSQLiteConnectionHost {
public:
    virtual ~TSQLiteConnectionHost() = default;

    // --- the connection and its settings ---
    // The engine's handle; null while not connected.
    virtual sqlite3* Handle() const = 0;
    virtual bool Connected() = 0;
    // Raises unless connected.
    virtual void CheckConnected() = 0;
    // Raises when called from inside the connection's own progress or busy event.
    virtual void CheckNotInCallback() const = 0;
    // Text goes to and from the engine as UTF-16 (else in the local code page).
    virtual bool Unicode() const = 0;
    virtual TSQLiteTextEncoding GetEncoding() = 0;
    // Declared SQL types and field types.
    virtual TQNTypeMappings& TypeMappings() const = 0;
    // Whether long work shows the hourglass.
    virtual bool ShowWaitCursor() const = 0;

    // --- compiling and errors ---
    // Compiles one statement with the prepare events; the engine's result code.
    virtual int InternalPrepareNoCheck(const QString& SQL, sqlite3_stmt*& Stmt) = 0;
    // The same, raising the engine's error.
    virtual void InternalPrepare(const QString& SQL, sqlite3_stmt*& Stmt) = 0;
    // Raises the engine's error for a result code, completed with the connection's context.
    virtual int SQLiteCheck(int ErrorCode, const QString& SQL = QString(),
                            TParams* Params = nullptr) = 0;
    // Raises an error of the connection with its context.
    [[noreturn]] virtual void RaiseException(const QString& Message) = 0;
    // Binds the parameters to a compiled statement.
    virtual void BindStatement(sqlite3_stmt* Stmt, const QString& SQL, TParams* Params) = 0;
    // A column of a stepped statement as text.
    virtual QString ColumnText(sqlite3_stmt* Stmt, int Column) const = 0;

    // --- running statements ---
    // The bookkeeping before and after a statement of the connection runs, events included.
    virtual void InternalBeforeExecute(const QString& SQL) = 0;
    virtual void InternalAfterExecute(const QString& SQL) = 0;
    // Only the events.
    virtual void DoBeforeExecute(const QString& SQL) = 0;
    virtual void DoAfterExecute(const QString& SQL) = 0;
    // The progress event; the handler clears Continue to stop the running work.
    virtual void DoOnProgress(bool& Continue) = 0;
    // A statement compiled once per connection and rewound after every use; Drop finalises
    // one that failed.
    virtual sqlite3_stmt* ReusedStatement(const QString& SQL) = 0;
    virtual void DropReusedStatement(const QString& SQL, sqlite3_stmt* Stmt) = 0;
    // Runs one write statement with the parameters; the number of rows it changed.
    virtual int ExecuteChanges(const QString& SQL, TParams* Params) = 0;
    // Every row of the first statement as text, with the result's column names.
    virtual IRecordSetPtr GetRecordSet(const QString& SQL) = 0;
    virtual qint64 GetLastInsertRowID() = 0;
};

// Shows the hourglass for a scope when the connection asks for it and a hook is installed.
class TSQLiteWaitCursor {
public:
    explicit TSQLiteWaitCursor(bool Show) {
        if (Show && ScreenCursorHook.GetCursor && ScreenCursorHook.SetCursor) {
            FSaved = ScreenCursorHook.GetCursor();
            FActive = true;
            ScreenCursorHook.SetCursor(crHourGlass);
        }
    }
    ~TSQLiteWaitCursor() {
        if (FActive)
            ScreenCursorHook.SetCursor(FSaved);
    }
    TSQLiteWaitCursor(const TSQLiteWaitCursor&) = delete;
    TSQLiteWaitCursor& operator=(const TSQLiteWaitCursor&) = delete;

private:
    bool FActive = false;
    TCursor FSaved = crDefault;
};

// Finalises a compiled statement when it goes out of scope.
struct TSQLiteStatementFinalizer {
    void operator()(sqlite3_stmt* Stmt) const { SQLite3Driver->sqlite3_finalize(Stmt); }
};
using TSQLiteStatementPtr = std::unique_ptr<sqlite3_stmt, TSQLiteStatementFinalizer>;
