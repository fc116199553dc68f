#pragma once

// TSQLiteStatement: one statement compiled once and run many times with new values, for bulk
// work such as importing rows. Values are bound straight from the caller's data (text as
// UTF-16 views, converted into a buffer each parameter keeps), with no statement text,
// parameter objects or variants per run. The connection finalises the statement when it
// disconnects; running it after that raises.

#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

#include <vector>

struct sqlite3_stmt;
class TQNSQLiteDatabase;

class TSQLiteStatement {
public:
    // Compiles one statement (the connection's prepare events fire once); raises the engine's
    // error for a statement that does not compile.
    TSQLiteStatement(TQNSQLiteDatabase* Database, const QString& SQL);
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

    const QString& SQL() const { return FSQL; }
    int ParamCount() const { return int(FBuffers.size()); }

    // Parameters count from 1. A value stays bound until it is bound again or Clear runs.
    void BindNull(int Index);
    void BindText(int Index, QStringView Text);
    void BindBlob(int Index, QByteArrayView Bytes);
    void BindInt64(int Index, qint64 Value);
    void BindDouble(int Index, double Value);
    // Every parameter back to Null.
    void ClearBindings();

    // Runs the statement to its end (result rows are skipped) and rewinds it; the rows it
    // changed. Raises the engine's error (ESQLiteException) and stays usable. The error
    // carries the statement as its "SQL" parameter but not in its message: a caller that runs
    // one statement for many rows reports the failures row by row.
    int Execute();

private:
    friend class TQNSQLiteDatabase;
    void Finalize();
    char* Buffer(int Index, qsizetype Size);
    void Check(int ErrorCode);

    TQNSQLiteDatabase* FDatabase;
    QString FSQL;
    sqlite3_stmt* FStmt = nullptr;
    // Text goes in as UTF-16 when the database stores UTF-16, else as UTF-8.
    bool FUtf16 = false;
    bool FUnicode = true;
    QStringEncoder FEncoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    // Each parameter's bytes, bound without a copy by the engine.
    std::vector<std::vector<char>> FBuffers;
};
