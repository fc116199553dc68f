#include "quenta/sqlite/QNSQLiteStatement.h"

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <algorithm>
#include <cstring>

TSQLiteStatement::TSQLiteStatement(TQNSQLiteDatabase* Database, const QString& SQL)
    : FDatabase(Database), FSQL(SQL) {
    FDatabase->InternalPrepare(FSQL, FStmt);
    if (FStmt == nullptr)
        FDatabase->RaiseException(QStringLiteral("The statement is empty."));
    FDatabase->FStatements.push_back(this);
    FUnicode = FDatabase->Unicode();
    const TSQLiteTextEncoding encoding = FDatabase->GetEncoding();
    FUtf16 = FUnicode && (encoding == teUTF16LE || encoding == teUTF16BE);
    FBuffers.resize(size_t(SQLite3Driver->sqlite3_bind_parameter_count(FStmt)));
}

TSQLiteStatement::~TSQLiteStatement() {
    Finalize();
    if (FDatabase)
        std::erase(FDatabase->FStatements, this);
}

void TSQLiteStatement::Finalize() {
    if (FStmt) {
        SQLite3Driver->sqlite3_finalize(FStmt);
        FStmt = nullptr;
    }
}

char* TSQLiteStatement::Buffer(int Index, qsizetype Size) {
    std::vector<char>& buffer = FBuffers.at(size_t(Index - 1));
    if (buffer.size() < size_t(Size))
        buffer.resize(std::max<size_t>(size_t(Size), buffer.size() * 2));
    return buffer.data();
}

void TSQLiteStatement::Check(int ErrorCode) {
    if (ErrorCode == SQLITE_OK)
        return;
    try {
        FDatabase->SQLiteCheck(ErrorCode);
    } catch (ESQLiteException& e) {
        e.setParam(QStringLiteral("SQL"), FSQL);
        throw;
    }
}

void TSQLiteStatement::BindNull(int Index) {
    if (!FStmt)
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    Check(SQLite3Driver->sqlite3_bind_null(FStmt, Index));
}

void TSQLiteStatement::BindText(int Index, QStringView Text) {
    if (!FStmt)
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    TSQLite3Driver& drv = *SQLite3Driver;
    if (FUtf16) {
        const qsizetype bytes = Text.size() * qsizetype(sizeof(char16_t));
        char* buffer = Buffer(Index, bytes + 1);
        std::memcpy(buffer, Text.utf16(), size_t(bytes));
        Check(drv.sqlite3_bind_text16(FStmt, Index, buffer, int(bytes), SQLITE_STATIC));
        return;
    }
    if (!FUnicode) {
        const QByteArray local = Text.toLocal8Bit();
        Check(drv.sqlite3_bind_text(FStmt, Index, local.constData(), int(local.size()),
                                    SQLITE_TRANSIENT));
        return;
    }
    char* buffer = Buffer(Index, FEncoder.requiredSpace(Text.size()) + 1);
    // Short values of plain ASCII, the bulk of an import, are narrowed here: a call into the
    // encoder costs more than they do.
    const char16_t* const chars = Text.utf16();
    qsizetype ascii = 0;
    while (ascii < Text.size() && chars[ascii] < 0x80) {
        buffer[ascii] = char(chars[ascii]);
        ++ascii;
    }
    const char* end = ascii == Text.size()
                          ? buffer + ascii
                          : FEncoder.appendToBuffer(buffer + ascii, Text.sliced(ascii));
    Check(drv.sqlite3_bind_text(FStmt, Index, buffer, int(end - buffer), SQLITE_STATIC));
}

void TSQLiteStatement::BindBlob(int Index, QByteArrayView Bytes) {
    if (!FStmt)
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    // A zero-length blob is still a blob, not Null: the pointer must not be null.
    char* buffer = Buffer(Index, Bytes.size() + 1);
    if (!Bytes.isEmpty())
        std::memcpy(buffer, Bytes.data(), size_t(Bytes.size()));
    Check(SQLite3Driver->sqlite3_bind_blob(FStmt, Index, buffer, int(Bytes.size()), SQLITE_STATIC));
}

void TSQLiteStatement::BindInt64(int Index, qint64 Value) {
    if (!FStmt)
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    Check(SQLite3Driver->sqlite3_bind_int64(FStmt, Index, Value));
}

void TSQLiteStatement::BindDouble(int Index, double Value) {
    if (!FStmt)
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    Check(SQLite3Driver->sqlite3_bind_double(FStmt, Index, Value));
}

void TSQLiteStatement::ClearBindings() {
    for (int i = 1; i <= ParamCount(); ++i)
        BindNull(i);
}

int TSQLiteStatement::Execute() {
    if (!FStmt) {
        FDatabase->CheckConnected();
        FDatabase->RaiseException(QStringLiteral("The statement was released."));
    }
    TSQLite3Driver& drv = *SQLite3Driver;
    // Outside a transaction the reading statements let go of their locks first, as for any
    // other change.
    if (!FDatabase->GetInTransaction())
        FDatabase->ResetHandles();
    int rc;
    while ((rc = drv.sqlite3_step(FStmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        drv.sqlite3_reset(FStmt);
        return drv.sqlite3_changes(FDatabase->Handle());
    }
    try {
        Check(rc);
    } catch (...) {
        drv.sqlite3_reset(FStmt);
        // An error may have ended the transaction, and every savepoint with it.
        if (!FDatabase->GetInTransaction())
            FDatabase->ClearSavepoints();
        throw;
    }
    drv.sqlite3_reset(FStmt);
    return 0;
}
