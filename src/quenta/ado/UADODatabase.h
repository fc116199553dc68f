#pragma once

// An external data source reached through ODBC, seen as a read-only database: the transfer
// engine reads its tables and never writes to it (the write operations do nothing and no
// table exists there as far as the engine is concerned).

#include "platform/db/DataSet.h"
#include "quenta/ado/ODBCHandles.h"
#include "quenta/core/QNBaseDatabase.h"

#include <memory>

// A forward-only, read-only dataset over one ODBC statement: text columns become wide memo
// fields, binary columns blob fields, integers 64-bit integer fields and approximate numbers
// float fields.
class TADODataSet : public TDataSet {
public:
    explicit TADODataSet(TODBCConnection& connection, QObject* owner = nullptr);
    ~TADODataSet() override;

    // The statement text; a table command reads every row of the table.
    const QString& CommandText() const { return FCommandText; }
    void SetCommandText(const QString& value);
    // Reads the table whose native name the command text holds.
    bool TableDirect() const { return FTableDirect; }
    void SetTableDirect(bool value) { FTableDirect = value; }

    bool IsCursorOpen() const override { return FStatement != nullptr; }
    bool GetFieldData(TField* field, QByteArray* buffer) override;
    void SetFieldData(TField* field, const QByteArray* buffer) override;
    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

protected:
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInitRecord(TRecordBuffer* buffer) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer* buffer) override;
    void SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) override;
    TBookmark GetBookmarkData(TRecordBuffer* buffer) override;
    void SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer* buffer) override;
    void InternalDelete() override;
    bool GetCanModify() override { return false; }

private:
    struct TRow;
    const TRow* CurrentRow() const;
    void Execute();

    TODBCConnection& FConnection;
    QString FCommandText;
    bool FTableDirect = false;
    std::unique_ptr<TODBCStatement> FStatement;
    qint64 FFetched = 0;
    bool FEnd = false;
};

class TADODatabase : public TBaseDatabase {
public:
    explicit TADODatabase(QObject* owner = nullptr);
    ~TADODatabase() override;

    TODBCConnection& Connection() { return *FConnection; }

    bool GetInTransaction() override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    // Always false: the engine never drops or creates anything in the source.
    bool TableExists(const QString& tableName) override;
    void DropTable(const QString&) override {}
    void DropView(const QString&) override {}
    // A source cannot take rows.
    void InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
                             bool insertNulls) override;
    void InsertDataSet(TQNDataSet*, const QString&, bool) override {}
    // A new, unowned, forward-only dataset reading the table (its native name).
    std::unique_ptr<TDataSet> OpenTable(const QString& tableName) override;
    std::unique_ptr<TDataSet> CreateQuery() override;
    void SetSQL(TDataSet* query, const QString& sql) override;
    void CreateTable(const TQNTableDef&, bool, bool, bool) override {}

protected:
    bool GetConnected() override;
    void DoConnect() override;
    void DoDisconnect() override;

private:
    std::unique_ptr<TODBCConnection> FConnection;
};
