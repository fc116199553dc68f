/*
 * Implements the query builder's probes against the engine. Each entry point turns off the
 * connection's statement events while it runs and compiles text straight on the engine handle. Two
 * statements are compared by their EXPLAIN programs (every column but the last) and then by their
 * result column names. Column lists come from a compiled statement that is never stepped, and rows
 * are read only after the engine's read-only test where the library has one. A compiled statement
 * is finalised when its holder leaves scope, also when a check throws.
 */
#include "querybuilder/QBGuard.h"

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "querybuilder/QBSQLReader.h"

#include <QCoreApplication>

#include <vector>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("TQueryBuilder", text);
}

// The connection's statement events are off while one lives: the SQL log hangs on them, and
// the builder's probes are no statements of the user's.
class TQuietScope {
public:
    // The five handlers are moved into the scope and the connection's fields are then cleared
    // explicitly, so the connection holds none whatever a move leaves behind.
    explicit TQuietScope(TQNSQLiteDatabase& database)
        : FDatabase(database), FBeforePrepare(std::move(database.BeforePrepare)),
          FAfterPrepare(std::move(database.AfterPrepare)),
          FBeforeExecute(std::move(database.BeforeExecute)),
          FAfterExecute(std::move(database.AfterExecute)),
          FOnProfile(std::move(database.OnProfile)) {
        FDatabase.BeforePrepare = nullptr;
        FDatabase.AfterPrepare = nullptr;
        FDatabase.BeforeExecute = nullptr;
        FDatabase.AfterExecute = nullptr;
        FDatabase.OnProfile = nullptr;
    }
    // Runs on every exit, including the EQBUnsupported throws of CheckSameStatement, so the log's
    // handlers come back. Any handler set on the connection while the scope lived is overwritten
    // here.
    ~TQuietScope() {
        FDatabase.BeforePrepare = std::move(FBeforePrepare);
        FDatabase.AfterPrepare = std::move(FAfterPrepare);
        FDatabase.BeforeExecute = std::move(FBeforeExecute);
        FDatabase.AfterExecute = std::move(FAfterExecute);
        FDatabase.OnProfile = std::move(FOnProfile);
    }
    TQuietScope(const TQuietScope&) = delete;
    TQuietScope& operator=(const TQuietScope&) = delete;

private:
    TQNSQLiteDatabase& FDatabase;
    TSQLEvent FBeforePrepare;
    TSQLAfterEvent FAfterPrepare;
    TSQLEvent FBeforeExecute;
    TSQLEvent FAfterExecute;
    TProfileEvent FOnProfile;
};

// A statement compiled on the connection's engine handle, finalised when it goes.
class TCompiled {
public:
    // A null handle gives an error without calling the engine. A length of -1 makes the engine
    // read up to the terminating zero of the UTF-16 text. Only the first statement is compiled and
    // the tail is ignored.
    TCompiled(sqlite3* handle, const QString& sql) {
        if (!handle) {
            FError = Tr("The database is not connected.");
            return;
        }
        FCode = SQLite3Driver->sqlite3_prepare16_v2(handle, sql.utf16(), -1, &FStmt, nullptr);
        if (FCode != SQLITE_OK) {
            const void* message = SQLite3Driver->sqlite3_errmsg16(handle);
            FError =
                message ? QString::fromUtf16(static_cast<const char16_t*>(message)) : QString();
        } else if (!FStmt) {
            FError = Tr("The text holds no statement.");
        }
    }
    ~TCompiled() {
        if (FStmt)
            SQLite3Driver->sqlite3_finalize(FStmt);
    }
    TCompiled(const TCompiled&) = delete;
    TCompiled& operator=(const TCompiled&) = delete;

    bool Ok() const { return FStmt != nullptr; }
    const QString& Error() const { return FError; }
    sqlite3_stmt* Stmt() const { return FStmt; }

    // The byte count is read after the text and halved to UTF-16 units. A NULL value gives a null
    // pointer and so a null QString.
    QString Text(int column) const {
        const void* text = SQLite3Driver->sqlite3_column_text16(FStmt, column);
        return text ? QString::fromUtf16(static_cast<const char16_t*>(text),
                                         SQLite3Driver->sqlite3_column_bytes16(FStmt, column) / 2)
                    : QString();
    }

    // Names come from the compiled statement without running it; a statement with no result
    // columns, such as an insert, gives an empty list.
    QStringList ColumnNames() const {
        QStringList names;
        const int count = SQLite3Driver->sqlite3_column_count(FStmt);
        for (int i = 0; i < count; ++i) {
            const void* name = SQLite3Driver->sqlite3_column_name16(FStmt, i);
            names << (name ? QString::fromUtf16(static_cast<const char16_t*>(name)) : QString());
        }
        return names;
    }

private:
    sqlite3_stmt* FStmt = nullptr;
    int FCode = SQLITE_OK;
    QString FError;
};

// The program of a statement: its EXPLAIN rows without the comment column (the last one).
bool Program(sqlite3* handle, const QString& sql, std::vector<QStringList>& rows, QString& error) {
    // With EXPLAIN in front, stepping yields the statement's bytecode program as rows instead of
    // running it.
    TCompiled explain(handle, QStringLiteral("EXPLAIN ") + sql);
    if (!explain.Ok()) {
        error = explain.Error();
        return false;
    }
    // Minus one drops the final column, the comment, so rows compare by address, opcode and
    // operands only.
    const int columns = SQLite3Driver->sqlite3_column_count(explain.Stmt()) - 1;
    int rc;
    while ((rc = SQLite3Driver->sqlite3_step(explain.Stmt())) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row << explain.Text(i);
        rows.push_back(row);
    }
    // Any end other than SQLITE_DONE is reported with the connection's last message, and the rows
    // read so far stay in the list.
    if (rc != SQLITE_DONE) {
        const void* message = SQLite3Driver->sqlite3_errmsg16(handle);
        error = message ? QString::fromUtf16(static_cast<const char16_t*>(message)) : QString();
        return false;
    }
    return true;
}

} // namespace

namespace QBGuard {

// Original is compiled first, so a broken Original throws the engine's own message. Any failure of
// Regenerated, or any row that differs, gives the generic message. Column names are checked last
// because an alias changes no program: "select a as x from t" and "select a from t" compile alike
// but name their column differently.
void CheckSameStatement(TQNSQLiteDatabase& Database, const QString& Original,
                        const QString& Regenerated) {
    const TQuietScope quiet(Database);
    sqlite3* handle = Database.Handle();
    std::vector<QStringList> original, regenerated;
    QString error;
    if (!Program(handle, Original, original, error))
        throw EQBUnsupported(error);
    // The lambda always throws, so each call to it ends the check.
    const auto differs = [] {
        throw EQBUnsupported(
            Tr("The query builder cannot hold this statement without changing what it does."));
    };
    if (!Program(handle, Regenerated, regenerated, error) || original != regenerated)
        differs();
    // Compiled again without EXPLAIN because an EXPLAIN statement's columns are those of the
    // program, not of the statement.
    const TCompiled a(handle, Original), b(handle, Regenerated);
    if (!a.Ok() || !b.Ok() || a.ColumnNames() != b.ColumnNames())
        differs();
}

QStringList ResultColumns(TQNSQLiteDatabase& Database, const QString& SQL) {
    const TQuietScope quiet(Database);
    const TCompiled compiled(Database.Handle(), SQL);
    // A statement that does not compile and one with no result columns both give an empty list.
    return compiled.Ok() ? compiled.ColumnNames() : QStringList();
}

bool IsOneReadOnlyStatement(TQNSQLiteDatabase& Database, const QString& SQL) {
    const TQuietScope quiet(Database);
    sqlite3* handle = Database.Handle();
    if (!handle)
        return false;
    TSQLite3Driver& drv = *SQLite3Driver;
    // When the loaded library lacks the read-only test this is null, and the first statement
    // counts as read-only.
    const auto readOnly = drv.__sqlite3_stmt_readonly;
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    int rc = drv.sqlite3_prepare16_v2(handle, SQL.utf16(), -1, &stmt, &tail);
    if (rc != SQLITE_OK || !stmt) {
        if (stmt)
            drv.sqlite3_finalize(stmt);
        return false;
    }
    // Without the engine's test only a text without a second statement is left to decide by.
    const bool reads = readOnly ? readOnly(stmt) != 0 : true;
    // The tail points into the text, which lives until the rest is compiled.
    sqlite3_stmt* rest = nullptr;
    // The text is one statement only when its remainder compiles to no statement. For "select 1;
    // select 2" the rest is a statement, so the result is false. A compile error in the rest also
    // gives false.
    rc = drv.sqlite3_prepare16_v2(handle, tail, -1, &rest, nullptr);
    const bool alone = rc == SQLITE_OK && !rest;
    if (rest)
        drv.sqlite3_finalize(rest);
    drv.sqlite3_finalize(stmt);
    return reads && alone;
}

bool ReadRows(TQNSQLiteDatabase& Database, const QString& SQL, std::vector<QStringList>& Rows,
              QString& Error) {
    const TQuietScope quiet(Database);
    sqlite3* handle = Database.Handle();
    const TCompiled compiled(handle, SQL);
    if (!compiled.Ok()) {
        Error = compiled.Error();
        return false;
    }
    // A library without the read-only test runs only the metadata's fixed queries here.
    const auto readOnly = SQLite3Driver->__sqlite3_stmt_readonly;
    // The test runs before any step, so a statement that writes is refused without having run.
    if (readOnly && !readOnly(compiled.Stmt())) {
        Error = Tr("The statement would change the database.");
        return false;
    }
    // Every value is taken as text, so NULL becomes a null string; on a step error the rows
    // already read stay in Rows.
    const int columns = SQLite3Driver->sqlite3_column_count(compiled.Stmt());
    int rc;
    while ((rc = SQLite3Driver->sqlite3_step(compiled.Stmt())) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row << compiled.Text(i);
        Rows.push_back(row);
    }
    if (rc != SQLITE_DONE) {
        const void* message = SQLite3Driver->sqlite3_errmsg16(handle);
        Error = message ? QString::fromUtf16(static_cast<const char16_t*>(message)) : QString();
        return false;
    }
    return true;
}

} // namespace QBGuard
