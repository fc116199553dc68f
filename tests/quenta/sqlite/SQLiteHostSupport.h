#pragma once

// A connection host over a plain engine handle, for the tests of the classes behind the
// connection (row loader, schema reader, table editor) without the connection itself. It
// compiles, binds and runs statements on a real file and records what those classes tell it.

#include "platform/db/Params.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteConnectionHost.h"
#include "quenta/sqlite/QNSQLiteData.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

// Binds the linked engine: a fixture's first member, so that the members after it can open
// handles.
struct LinkedEngine {
    LinkedEngine() { EXPECT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)); }
};

class TestConnectionHost : public TSQLiteConnectionHost {
public:
    explicit TestConnectionHost(const QString& FileName) : FMappings(DefaultTypeMappings()) {
        const int rc =
            SQLite3Driver->sqlite3_open_v2(FileName.toUtf8().constData(), FDB,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << "cannot open " << FileName.toStdString();
    }
    ~TestConnectionHost() override { Close(); }
    TestConnectionHost(const TestConnectionHost&) = delete;
    TestConnectionHost& operator=(const TestConnectionHost&) = delete;

    // Closes the handle; the engine's answer (SQLITE_BUSY while statements are left).
    int Close() {
        for (sqlite3_stmt* stmt : std::as_const(FReused))
            SQLite3Driver->sqlite3_finalize(stmt);
        FReused.clear();
        int rc = SQLITE_OK;
        if (FDB) {
            rc = SQLite3Driver->sqlite3_close(FDB);
            if (rc == SQLITE_OK)
                FDB = nullptr;
        }
        return rc;
    }
    void Exec(const QString& SQL) {
        char* error = nullptr;
        const int rc =
            SQLite3Driver->sqlite3_exec(FDB, SQL.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\nin: " << SQL.toStdString();
        if (error)
            SQLite3Driver->sqlite3_free(error);
    }

    // --- TSQLiteConnectionHost ---
    sqlite3* Handle() const override { return FDB; }
    bool Connected() override { return FDB != nullptr; }
    void CheckConnected() override {
        if (!FDB)
            throw Exception(QStringLiteral("Database not connected."));
    }
    void CheckNotInCallback() const override {
        if (FInProgress)
            throw Exception(QStringLiteral("The database is busy running a statement."));
    }
    bool Unicode() const override { return true; }
    TSQLiteTextEncoding GetEncoding() override {
        const QString encoding = Scalar(QStringLiteral("pragma encoding"));
        return encoding == QLatin1String("UTF-8")      ? teUTF8
               : encoding == QLatin1String("UTF-16le") ? teUTF16LE
                                                       : teUTF16BE;
    }
    TQNTypeMappings& TypeMappings() const override { return FMappings; }
    bool ShowWaitCursor() const override { return false; }

    int InternalPrepareNoCheck(const QString& SQL, sqlite3_stmt*& Stmt) override {
        CheckConnected();
        Prepared << SQL;
        Stmt = nullptr;
        return SQLite3Driver->sqlite3_prepare16_v2(FDB, SQL.utf16(), -1, &Stmt, nullptr);
    }
    void InternalPrepare(const QString& SQL, sqlite3_stmt*& Stmt) override {
        SQLiteCheck(InternalPrepareNoCheck(SQL, Stmt), SQL, nullptr);
    }
    int SQLiteCheck(int ErrorCode, const QString& SQL, TParams*) override {
        try {
            SQLite3Driver->sqlite3drv_check_error_msg(FDB, ErrorCode);
        } catch (ESQLiteException& e) {
            e.setParam(QStringLiteral("SQL"), SQL);
            throw;
        }
        return ErrorCode;
    }
    [[noreturn]] void RaiseException(const QString& Message) override {
        throw ESQLiteException(Message);
    }
    // Positional binding by the parameter's type.
    void BindStatement(sqlite3_stmt* Stmt, const QString& SQL, TParams* Params) override {
        TSQLite3Driver& drv = *SQLite3Driver;
        for (int i = 0; i < Params->Count(); ++i) {
            const TParam* param = Params->Items(i);
            int rc;
            if (param->IsNull()) {
                rc = drv.sqlite3_bind_null(Stmt, i + 1);
            } else if (param->DataType() == ftLargeint || param->DataType() == ftInteger) {
                rc = drv.sqlite3_bind_int64(Stmt, i + 1, param->AsLargeInt());
            } else if (param->DataType() == ftFloat) {
                rc = drv.sqlite3_bind_double(Stmt, i + 1, param->AsFloat());
            } else if (param->DataType() == ftBlob) {
                const QByteArray bytes = param->AsBytes();
                rc = drv.sqlite3_bind_blob(Stmt, i + 1, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
            } else {
                const QString text = param->AsString();
                rc = drv.sqlite3_bind_text16(Stmt, i + 1, text.utf16(), int(text.size() * 2),
                                             SQLITE_TRANSIENT);
            }
            SQLiteCheck(rc, SQL, Params);
        }
    }
    QString ColumnText(sqlite3_stmt* Stmt, int Column) const override {
        const void* text = SQLite3Driver->sqlite3_column_text16(Stmt, Column);
        return text ? QString::fromUtf16(static_cast<const char16_t*>(text),
                                         SQLite3Driver->sqlite3_column_bytes16(Stmt, Column) / 2)
                    : QString();
    }

    void InternalBeforeExecute(const QString& SQL) override { Events << "start: " + SQL; }
    void InternalAfterExecute(const QString& SQL) override { Events << "end: " + SQL; }
    void DoBeforeExecute(const QString& SQL) override { Events << "before: " + SQL; }
    void DoAfterExecute(const QString& SQL) override { Events << "after: " + SQL; }
    void DoOnProgress(bool& Continue) override {
        FInProgress = true;
        ++ProgressCalls;
        if (StopAfterProgressCalls >= 0 && ProgressCalls > StopAfterProgressCalls)
            Continue = false;
        FInProgress = false;
    }
    sqlite3_stmt* ReusedStatement(const QString& SQL) override {
        sqlite3_stmt* stmt = FReused.value(SQL, nullptr);
        if (stmt == nullptr) {
            InternalPrepare(SQL, stmt);
            FReused.insert(SQL, stmt);
        }
        return stmt;
    }
    void DropReusedStatement(const QString& SQL, sqlite3_stmt* Stmt) override {
        FReused.remove(SQL);
        SQLite3Driver->sqlite3_finalize(Stmt);
        Dropped << SQL;
    }
    int ExecuteChanges(const QString& SQL, TParams* Params) override {
        sqlite3_stmt* stmt = ReusedStatement(SQL);
        if (Params != nullptr && Params->Count() > 0)
            BindStatement(stmt, SQL, Params);
        InternalBeforeExecute(SQL);
        const int rc = SQLite3Driver->sqlite3_step(stmt);
        SQLite3Driver->sqlite3_reset(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            SQLiteCheck(rc, SQL, Params);
        InternalAfterExecute(SQL);
        return SQLite3Driver->sqlite3_changes(FDB);
    }
    IRecordSetPtr GetRecordSet(const QString& SQL) override {
        IRecordSetPtr result = CreateRecordSet();
        sqlite3_stmt* stmt = nullptr;
        InternalPrepare(SQL, stmt);
        TSQLite3Driver& drv = *SQLite3Driver;
        const int count = drv.sqlite3_column_count(stmt);
        for (int i = 0; i < count; ++i)
            result->AddField(QString::fromUtf8(drv.sqlite3_column_name(stmt, i)));
        int rc;
        while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
            result->Append();
            for (int i = 0; i < count; ++i)
                result->SetValue(result->GetRecordCount() - 1, i, ColumnText(stmt, i));
        }
        drv.sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            SQLiteCheck(rc, SQL, nullptr);
        return result;
    }
    qint64 GetLastInsertRowID() override { return SQLite3Driver->sqlite3_last_insert_rowid(FDB); }

    // --- what the host was told ---
    QStringList Prepared;
    QStringList Events;
    QStringList Dropped;
    int ProgressCalls = 0;
    // The progress event asks to stop after this many calls (-1: never).
    int StopAfterProgressCalls = -1;

private:
    // Not recorded among the statements the classes under test compile.
    QString Scalar(const QString& SQL) {
        TSQLite3Driver& drv = *SQLite3Driver;
        sqlite3_stmt* stmt = nullptr;
        QString value;
        if (drv.sqlite3_prepare16_v2(FDB, SQL.utf16(), -1, &stmt, nullptr) == SQLITE_OK &&
            drv.sqlite3_step(stmt) == SQLITE_ROW)
            value = ColumnText(stmt, 0);
        drv.sqlite3_finalize(stmt);
        return value;
    }

    sqlite3* FDB = nullptr;
    mutable TQNTypeMappings FMappings;
    bool FInProgress = false;
    QHash<QString, sqlite3_stmt*> FReused;
};
