#pragma once

// TTextImporter: delimited text into rows. It guesses a column list with field types from
// the text, creates matching fields on a dataset, and inserts every record into a dataset,
// into a table through a callback that runs one parameterised INSERT per record, or into an
// SQLite table through one compiled INSERT bound straight from the record buffer.

#include "exchange/UTextParser.h"
#include "platform/db/FieldType.h"
#include "platform/text/TextEncoding.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QIODevice;
class TDataSet;
class TParams;
class TQNMemDataSet;
class TQNSQLiteDatabase;
class TSQLiteStatement;
class TTextImporter;

// A set of field types.
class TFieldTypes {
public:
    TFieldTypes() = default;
    TFieldTypes(std::initializer_list<TFieldType> types) {
        for (TFieldType type : types)
            Include(type);
    }
    bool Contains(TFieldType type) const { return (FBits >> int(type)) & 1; }
    void Include(TFieldType type) { FBits |= quint64(1) << int(type); }
    void Exclude(TFieldType type) { FBits &= ~(quint64(1) << int(type)); }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TFieldTypes&) const = default;

private:
    quint64 FBits = 0;
};

// What the values of one column seen so far still fit.
struct TFieldInfo {
    QString FieldName;
    TFieldTypes FieldTypes;
    qsizetype MaxLength = 0; // the longest value seen, in characters
};
using TFieldInfoArray = std::vector<TFieldInfo>;

// The handler may set Canceled to stop the work.
using TImportProgressEvent =
    std::function<void(TTextImporter* Sender, const QString& Msg, bool& Canceled)>;
// Runs one statement with its parameters.
using TSQLCallbackEvent = std::function<void(const QString& SQL, TParams* Params)>;

// Where the records go.
class TTextImportDest {
public:
    virtual ~TTextImportDest() = default;
    // Checks the column names before any record is written; raises for names that cannot
    // be imported into.
    virtual void CheckFields(const QStringList& Fields) = 0;
    // Inserts one record; value i goes to the column named Fields[i], a missing value is
    // Null. Raises when the record cannot be inserted.
    virtual void InsertRecord(const QStringList& Fields, const TTextRecord& Values) = 0;
    // After a failed InsertRecord: whether the work can go on with the next record.
    virtual bool CanSkipFailedRecord() { return true; }
    // Writes the records a destination may still hold back; runs after the last record.
    virtual void Flush() {}
};

// Records into the fields of a dataset of the same names.
class TTextImportDestDataSet : public TTextImportDest {
public:
    explicit TTextImportDestDataSet(TDataSet* DataSet) : FDataSet(DataSet) {}
    void CheckFields(const QStringList& Fields) override;
    void InsertRecord(const QStringList& Fields, const TTextRecord& Values) override;

private:
    TDataSet* FDataSet;
};

// Records into a table through a callback, one INSERT with parameters per record; the
// dataset (open on the table) supplies the columns.
class TTextImportDestSQL : public TTextImportDest {
public:
    TTextImportDestSQL(TDataSet* DataSet, const TObjectName& TableName,
                       TSQLCallbackEvent OnCallback);
    ~TTextImportDestSQL() override;
    void CheckFields(const QStringList& Fields) override;
    void InsertRecord(const QStringList& Fields, const TTextRecord& Values) override;

private:
    TDataSet* FDataSet;
    TObjectName FTableName;
    TSQLCallbackEvent FOnCallback;
    QString FSQL;
    std::unique_ptr<TParams> FParams;
    std::vector<bool> FBlobColumns;
};

// Records into an SQLite table through one compiled INSERT. OwnTable: the table is an ordinary
// table the import has just created, so that whole numbers for its numeric columns can be
// bound as numbers (the values stored are the same; a virtual table would be handed them as
// they are bound), and records can go in groups through an INSERT of many rows: such a table
// has no constraint or trigger a row could fail, so a group fails only as the database fails,
// which ends the whole import.
class TTextImportDestSQLite : public TTextImportDest {
public:
    TTextImportDestSQLite(TQNSQLiteDatabase* Database, const TObjectName& TableName,
                          bool OwnTable = false);
    ~TTextImportDestSQLite() override;
    void CheckFields(const QStringList& Fields) override;
    void InsertRecord(const QStringList& Fields, const TTextRecord& Values) override;
    // Not when the failure ended the transaction the records were going into.
    bool CanSkipFailedRecord() override;
    void Flush() override;
    // The table's columns in order (empty when it does not exist).
    QStringList TableColumns();

private:
    TQNSQLiteDatabase* FDatabase;
    TObjectName FTableName;
    std::unique_ptr<TSQLiteStatement> FStatement;
    bool FOwnTable;
    std::vector<bool> FBlobColumns;
    std::vector<bool> FNumberColumns;
    QByteArray FBlob;
    bool FInTransaction = false;
    // In the import's own table, records go in groups through one statement of many rows;
    // the records of a group not yet complete are held here.
    std::unique_ptr<TSQLiteStatement> FGroupStatement;
    std::vector<TTextRecord> FGroup;
    size_t FGrouped = 0;

    void BindRecord(TSQLiteStatement& Statement, int First, qsizetype Count,
                    const TTextRecord& Values);
};

class TTextImporter {
public:
    // Messages kept in Errors; later ones are only counted.
    static constexpr int MaxErrors = 1000;

    TTextImporter();
    ~TTextImporter();
    TTextImporter(const TTextImporter&) = delete;
    TTextImporter& operator=(const TTextImporter&) = delete;

    TImportProgressEvent OnProgress;
    TSQLCallbackEvent OnSQLCallback;
    // Failing records are skipped and listed in Errors instead of stopping the work.
    bool IgnoreErrors() const { return FIgnoreErrors; }
    void SetIgnoreErrors(bool Value) { FIgnoreErrors = Value; }
    // "Line %d: %s" messages: records that failed, and records short of values (imported
    // with Nulls); at most MaxErrors of them.
    const QStringList& Errors() const { return FErrors; }
    // All such messages, those beyond MaxErrors included.
    qint64 ErrorCount() const { return FErrorCount; }
    bool Canceled() const { return FCanceled; }
    qint64 RowsImported() const { return FRowsImported; }
    qint64 RowsSkipped() const { return FRowsSkipped; }
    // How far the work has read into its file: the bytes read and the file's size (0 before
    // a file is read or for a stream of unknown size).
    qint64 BytesRead() const;
    qint64 BytesTotal() const;
    // The block size of the parsers (for tests).
    void SetBlockSize(qsizetype Value) { FBlockSize = Value; }

    // Replaces the dataset's fields with one per column of the first record, typed from the
    // values when AutoDetect is set. Leaves the fields as they were when canceled.
    void DetectFields(TDataSet* DataSet, QIODevice* Stream, bool AutoDetect, QChar Delimiter,
                      const TTextEncoding& Encoding, bool HasFieldNames);
    // Opens the dataset and inserts every record into it.
    void LoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter,
                     const TTextEncoding& Encoding, bool SkipFirstRow);
    // Every record into the table through OnSQLCallback; the dataset's visible fields name the
    // columns unless SkipFirstRow takes them from the first record.
    void SQLImport(TDataSet* DataSet, QIODevice* Stream, const TObjectName& TableName,
                   QChar Delimiter, const TTextEncoding& Encoding, bool SkipFirstRow);
    // The same straight into an SQLite table through one compiled statement; the table's
    // columns in order unless SkipFirstRow names them. OwnTable: the table was just created by
    // the import (see TTextImportDestSQLite).
    void SQLImport(TQNSQLiteDatabase* Database, QIODevice* Stream, const TObjectName& TableName,
                   QChar Delimiter, const TTextEncoding& Encoding, bool SkipFirstRow,
                   bool OwnTable = false);
    void InternalImport(QStringList Fields, QIODevice* Stream, TTextImportDest* Destination,
                        bool SkipFirstRow, const TTextEncoding& Encoding, QChar Delimiter);

    // Narrows a column's types by one more value.
    static void TestDataType(QStringView Text, TFieldInfo& FieldInfo);
    // One field per column on the closed dataset; raises for a name it already holds.
    static void CreateStaticFields(TDataSet* DataSet, const TFieldInfoArray& FieldInfos);

private:
    std::unique_ptr<TTextParser> OpenParser(QIODevice* Stream, const TTextEncoding& Encoding,
                                            QChar Delimiter);
    void Progress(const QString& Msg);
    void AddError(const QString& Message);

    bool FIgnoreErrors = false;
    QStringList FErrors;
    qint64 FErrorCount = 0;
    bool FCanceled = false;
    qint64 FRowsImported = 0;
    qint64 FRowsSkipped = 0;
    qsizetype FBlockSize = TBuffer::DefaultBlockSize;
    TTextRecord FRecord;
    QIODevice* FStream = nullptr; // the file being read, borrowed for the work's length
};

// "Field_%d": the name of a column that has none (1-based).
QString DefaultFieldName(qsizetype Column);
// A well-formed SQL blob literal: x'..' (either case) with an even number of hex digits.
bool IsBlobLiteral(QStringView Text);

// Loads the whole stream into the in-memory dataset, the first record naming the fields and
// the values typing them; returns 0. A failing record fails the load.
int TextStreamToMemDataSet(TQNMemDataSet* DataSet, QIODevice* Stream, const TTextEncoding& Encoding,
                           QChar Delimiter);
