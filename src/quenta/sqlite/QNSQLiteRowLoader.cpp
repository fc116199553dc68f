// The row loader of the SQLite connection: windows of result rows into a dataset's store,
// single rows and left-out values read again.

#include "quenta/sqlite/QNSQLiteRowLoader.h"

#include "platform/db/Params.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNQueryQueue.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabaseParams.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <QDateTime>

namespace {

// Rows stepped between two calls of the progress event while loading.
constexpr int PROGRESS_STEPS = 1;

QStringConverter::Encoding RecordEncoding(TSQLiteTextEncoding encoding) {
    switch (encoding) {
    case teAnsi:
        return QStringConverter::System;
    case teUTF8:
        return QStringConverter::Utf8;
    case teUTF16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf16LE;
    }
}

} // namespace

// --- the cursor ---

void TSQLiteRowCursor::Reset() {
    LastSteppedRecNo = 0;
    if (Stmt)
        SQLite3Driver->sqlite3_reset(Stmt);
}

void TSQLiteRowCursor::Finalize() {
    if (Stmt) {
        SQLite3Driver->sqlite3_finalize(Stmt);
        Stmt = nullptr;
    }
}

TQNSQLiteRowLoader::TQNSQLiteRowLoader(TSQLiteConnectionHost& Host) : FHost(Host) {}

// --- loading rows ---

void TQNSQLiteRowLoader::LoadColumn(TQNSQLiteRecData* Rec, int Field, TFieldType FieldType,
                                    sqlite3_stmt* Stmt, int Column, bool LoadBlobs, bool Unicode) {
    LoadValue<false>(Rec, nullptr, Field, FieldType, IsBlobFieldType(FieldType), Stmt, Column,
                     LoadBlobs, Unicode && Rec->Encoding() == QStringConverter::Utf8, Unicode);
}

namespace {

// One column of the statement's current row. Read through the column's value object where
// the engine has that call: the statement's column look-up (and its call-state upkeep) is
// then paid once per value instead of once per read of its type, contents and size. The
// connection is used on one thread, which is what reading that object directly asks.
class TColumnRead {
    // The value call on the value object where there is one, else the column call (ahead of
    // the reads, which need its deduced type).
    template <typename ValueCall, typename ColumnCall>
    auto Read(ValueCall value, ColumnCall column) const {
        return FValue ? value(FValue) : column(FStmt, FColumn);
    }

public:
    TColumnRead(TSQLite3Driver& drv, sqlite3_stmt* stmt, int column)
        : FDrv(drv), FStmt(stmt), FColumn(column),
          FValue(drv.__sqlite3_column_value ? drv.__sqlite3_column_value(stmt, column) : nullptr) {}

    int Type() const { return Read(FDrv.sqlite3_value_type, FDrv.sqlite3_column_type); }
    const void* Blob() const { return Read(FDrv.sqlite3_value_blob, FDrv.sqlite3_column_blob); }
    const char* Text() const {
        return reinterpret_cast<const char*>(
            Read(FDrv.sqlite3_value_text, FDrv.sqlite3_column_text));
    }
    const void* Text16() const {
        return Read(FDrv.sqlite3_value_text16, FDrv.sqlite3_column_text16);
    }
    int Bytes() const { return Read(FDrv.sqlite3_value_bytes, FDrv.sqlite3_column_bytes); }
    int Bytes16() const { return Read(FDrv.sqlite3_value_bytes16, FDrv.sqlite3_column_bytes16); }
    qint64 Int64() const { return Read(FDrv.sqlite3_value_int64, FDrv.sqlite3_column_int64); }
    double Double() const { return Read(FDrv.sqlite3_value_double, FDrv.sqlite3_column_double); }

private:
    TSQLite3Driver& FDrv;
    sqlite3_stmt* FStmt;
    int FColumn;
    sqlite3_value* FValue;
};

} // namespace

// Inlined: the row loader runs it for every value it reads.
template <bool InOrder>
Q_ALWAYS_INLINE void
TQNSQLiteRowLoader::LoadValue(TQNSQLiteRecData* Rec, TQNRecData::TRowWriter* Out, int Field,
                              TFieldType FieldType, bool BlobType, sqlite3_stmt* Stmt, int Column,
                              bool LoadBlobs, bool KeepUtf8, bool Unicode) {
    const TColumnRead column(*SQLite3Driver, Stmt, Column);
    const int storage = column.Type();
    // A value written in field order goes through the writer; anything else (and a large
    // value in field order) through the record's setters, with the storage class as its tag.
    const auto set = [&](int tag, auto&& store) {
        const auto write = [&](TQNRecData& rec) {
            auto& sqliteRec = static_cast<TQNSQLiteRecData&>(rec);
            sqliteRec.SetStorageClass(Field, tag);
            sqliteRec.SetHasData(Field, tag != SQLITE_NULL);
            store(sqliteRec);
        };
        if constexpr (InOrder)
            Out->Set(Field, write);
        else
            write(*Rec);
    };
    const auto small = [](qsizetype size) {
        return InOrder && size <= TQNRecData::SHARED_VALUE_SIZE;
    };
    if (storage == SQLITE_NULL) {
        if constexpr (InOrder)
            Out->Null(Field, BlobType, SQLITE_NULL);
        else
            set(SQLITE_NULL,
                [&](TQNSQLiteRecData& rec) { rec.SetRawData(Field, QByteArray(), FieldType); });
        return;
    }
    if (BlobType || storage == SQLITE_BLOB) {
        const void* bytes = column.Blob();
        const int size = column.Bytes();
        if (LoadBlobs || size <= BLOB_PREVIEW_SIZE) {
            if (small(size))
                Out->Bytes(Field, bytes, size, BlobType, SQLITE_BLOB);
            else
                set(SQLITE_BLOB,
                    [&](TQNSQLiteRecData& rec) { rec.CopyRawData(Field, bytes, size, FieldType); });
        } else { // the rest is fetched by LoadField when needed
            set(SQLITE_BLOB, [&](TQNSQLiteRecData& rec) {
                rec.SetBlobPreview(Field, static_cast<const char*>(bytes), BLOB_PREVIEW_SIZE, size);
            });
        }
        return;
    }
    switch (storage) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const qint64 bits =
            storage == SQLITE_INTEGER ? column.Int64() : std::bit_cast<qint64>(column.Double());
        if constexpr (InOrder)
            Out->Fixed(Field, bits, quint8(storage));
        else
            set(storage, [&](TQNSQLiteRecData& rec) { rec.SetFixedData(Field, bits); });
        break;
    }
    default:
        if (KeepUtf8) {
            // The file's own UTF-8, kept as it is (the record decodes it when read; the
            // engine would convert into a buffer of its own first).
            const auto* text = column.Text();
            const int size = column.Bytes();
            if (small(size))
                Out->Utf8Text(Field, text, size, quint8(storage));
            else
                set(storage,
                    [&](TQNSQLiteRecData& rec) { rec.SetUtf8Text(Field, text, size, FieldType); });
        } else if (Unicode) {
            const void* text = column.Text16();
            const int size = column.Bytes16();
            if (small(size))
                Out->Bytes(Field, text, size, false, quint8(storage));
            else
                set(storage,
                    [&](TQNSQLiteRecData& rec) { rec.CopyRawData(Field, text, size, FieldType); });
        } else {
            const auto* text = column.Text();
            const int size = column.Bytes();
            set(storage, [&](TQNSQLiteRecData& rec) {
                rec.SetRawData(Field, StringToRaw(QString::fromLocal8Bit(text, size)), FieldType);
            });
        }
        break;
    }
}

namespace {

// Where each of a result's count columns goes in the dataset's records (column i to the field
// of definition i), and how the connection's text is kept: for a statement's rows and for
// rows a worker read alike.
template <typename Plan>
void PlanFields(Plan& plan, TSQLiteConnectionHost& host, TQNDataSet* dataSet, int count) {
    plan.encoding = RecordEncoding(host.GetEncoding());
    plan.unicode = host.Unicode();
    plan.loadBlobs = dataSet->StoreCacheBlobs();
    plan.keepUtf8 = plan.unicode && plan.encoding == QStringConverter::Utf8;
    TFieldDefs& defs = dataSet->FieldDefs();
    for (int i = 0; i < count && i < defs.Count(); ++i) {
        TField* field = dataSet->FindField(defs[i]->Name());
        if (field == nullptr || field->Index() < 0 || field->Index() >= dataSet->FieldCount())
            continue;
        plan.inFieldOrder = plan.inFieldOrder &&
                            (plan.columns.empty() || plan.columns.back().field < field->Index());
        const TFieldType type = dataSet->StoreFieldType(field->Index());
        plan.columns.push_back({i, field->Index(), type, IsBlobFieldType(type)});
    }
}

} // namespace

TQNSQLiteRowLoader::TLoadPlan TQNSQLiteRowLoader::MakeLoadPlan(TQNDataSet* DataSet,
                                                               sqlite3_stmt* Stmt) {
    TLoadPlan plan;
    PlanFields(plan, FHost, DataSet, SQLite3Driver->sqlite3_column_count(Stmt));
    if (!plan.loadBlobs)
        PlanLeftOutBlobs(DataSet, Stmt, plan);
    return plan;
}

TQNSQLiteRowLoader::TLeftOutBlobs::~TLeftOutBlobs() {
    TSQLite3Driver& drv = *SQLite3Driver;
    for (Column& c : columns) {
        if (c.handle != nullptr)
            drv.__sqlite3_blob_close(c.handle);
        if (c.value.stmt != nullptr)
            drv.sqlite3_finalize(c.value.stmt);
    }
    if (types.stmt != nullptr)
        drv.sqlite3_finalize(types.stmt);
}

sqlite3_stmt* TQNSQLiteRowLoader::Compiled(TLeftOutBlobs::TByRowID& Statement) {
    if (Statement.stmt == nullptr && !Statement.failed &&
        FHost.InternalPrepareNoCheck(Statement.sql, Statement.stmt) != SQLITE_OK) {
        if (Statement.stmt != nullptr)
            SQLite3Driver->sqlite3_finalize(Statement.stmt);
        Statement.stmt = nullptr;
        Statement.failed = true;
    }
    return Statement.stmt;
}

void TQNSQLiteRowLoader::PlanLeftOutBlobs(TQNDataSet* DataSet, sqlite3_stmt* Stmt,
                                          TLoadPlan& Plan) {
    TSQLite3Driver& drv = *SQLite3Driver;
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(DataSet);
    if (sqlDataSet == nullptr || !drv.__sqlite3_blob_open || !drv.__sqlite3_blob_reopen ||
        !drv.__sqlite3_blob_bytes || !drv.__sqlite3_blob_read || !drv.__sqlite3_blob_close ||
        !drv.__sqlite3_column_database_name || !drv.__sqlite3_column_table_name)
        return; // left-out blobs stay unknown until LoadField fetches them
    const TFieldInfoRecs& fields = sqlDataSet->FieldInfoRecs();
    const TTableInfoRecs& tables = sqlDataSet->TableInfoRecs();
    for (int t = 0; t < tables.size(); ++t) {
        const TTableInfoRec& table = tables[t];
        if (table.RowIDIndex < 0 || table.RowIDIndex >= fields.size() || table.RowIDField.isEmpty())
            continue;
        const TField* key = DataSet->FindField(fields[table.RowIDIndex].FinalName);
        if (key == nullptr)
            continue;
        // The row id's source as the engine resolved it: the handle opens the same table.
        int keyColumn = -1;
        for (const TLoadPlan::Column& c : Plan.columns)
            if (c.field == key->Index())
                keyColumn = c.column;
        if (keyColumn < 0)
            continue;
        const char* database = drv.__sqlite3_column_database_name(Stmt, keyColumn);
        const char* tableName = drv.__sqlite3_column_table_name(Stmt, keyColumn);
        if (database == nullptr || tableName == nullptr)
            continue;
        auto blobs = std::make_unique<TLeftOutBlobs>();
        blobs->database = database;
        blobs->table = tableName;
        blobs->keyColumn = keyColumn;
        blobs->keyField = key->Index();
        const TObjectName source(QString::fromUtf8(blobs->database),
                                 QString::fromUtf8(blobs->table));
        const QString where = QStringLiteral(" from ") + source.Quoted() +
                              QStringLiteral(" where ") + QuoteRawIdentifier(table.RowIDField) +
                              QStringLiteral(" = ?");
        QStringList types;
        for (const TFieldInfoRec& info : fields) {
            if (info.Loaded || info.TableIndex != t || !IsBlobFieldType(info.DataType))
                continue;
            const TField* field = DataSet->FindField(info.FinalName);
            if (field == nullptr || field->Index() < 0 || field->Index() >= DataSet->FieldCount())
                continue;
            const QString column = QuoteRawIdentifier(info.FieldName);
            types << QStringLiteral("typeof(") + column + QLatin1Char(')');
            blobs->columns.push_back({field->Index(),
                                      DataSet->StoreFieldType(field->Index()),
                                      info.FieldName.toUtf8(),
                                      {QStringLiteral("select ") + column + where}});
        }
        if (blobs->columns.empty())
            continue;
        blobs->types.sql = QStringLiteral("select ") + types.join(QStringLiteral(", ")) + where;
        Plan.leftOut.push_back(std::move(blobs));
    }
}

void TQNSQLiteRowLoader::LoadBlobPreviews(TQNSQLiteRecData* Rec, TLeftOutBlobs& Blobs,
                                          bool Unicode) {
    TSQLite3Driver& drv = *SQLite3Driver;
    // The row id as the row's statement gave it, read back from the record it was loaded into.
    const char* key = nullptr;
    qsizetype keySize = 0;
    if (Rec->GetStoredValue(Blobs.keyField, key, keySize) != TQNRecData::TStoredForm::Int64)
        return;
    sqlite3_int64 rowID;
    std::memcpy(&rowID, key, sizeof(rowID));
    // The first bytes go straight from the handle into the record.
    char first[BLOB_PREVIEW_SIZE];
    // Which values a handle can read, asked only when a column has no open handle and a
    // handle has failed before (a handle moved to a row that holds no blob or text fails, and
    // opening one costs more than asking): typeof() reads no value's bytes. A statement that does
    // not compile leaves the values it would read unknown until asked for (LoadField), rather than
    // failing the window.
    constexpr int UNKNOWN = -1;
    std::vector<int> kinds;
    const auto kindOf = [&](size_t column) {
        if (kinds.empty()) {
            sqlite3_stmt* types = Compiled(Blobs.types);
            kinds.assign(Blobs.columns.size(), types != nullptr ? SQLITE_INTEGER : UNKNOWN);
            if (types == nullptr)
                return UNKNOWN;
            drv.sqlite3_bind_int64(types, 1, rowID);
            if (drv.sqlite3_step(types) == SQLITE_ROW)
                for (size_t i = 0; i < kinds.size(); ++i) {
                    const auto* type =
                        reinterpret_cast<const char*>(drv.sqlite3_column_text(types, int(i)));
                    if (type == nullptr || std::strcmp(type, "null") == 0)
                        kinds[i] = SQLITE_NULL;
                    else if (std::strcmp(type, "blob") == 0 || std::strcmp(type, "text") == 0)
                        kinds[i] = SQLITE_BLOB;
                }
            drv.sqlite3_reset(types);
        }
        return kinds[column];
    };
    for (size_t i = 0; i < Blobs.columns.size(); ++i) {
        TLeftOutBlobs::Column& c = Blobs.columns[i];
        sqlite3_blob*& handle = c.handle;
        int rc = SQLITE_ERROR;
        if (handle != nullptr) {
            rc = drv.__sqlite3_blob_reopen(handle, rowID);
        } else {
            const int kind = Blobs.askFirst ? kindOf(i) : SQLITE_BLOB;
            if (kind == UNKNOWN)
                continue;
            if (kind == SQLITE_NULL) {
                Rec->SetStorageClass(c.field, SQLITE_NULL);
                Rec->SetHasData(c.field, false);
                Rec->SetRawData(c.field, QByteArray(), c.type);
                continue;
            }
            if (kind == SQLITE_BLOB)
                rc = drv.__sqlite3_blob_open(FHost.Handle(), Blobs.database.constData(),
                                             Blobs.table.constData(), c.name.constData(), rowID, 0,
                                             &handle);
        }
        if (rc == SQLITE_OK) {
            const int size = drv.__sqlite3_blob_bytes(handle);

            const int count = std::min<int>(size, BLOB_PREVIEW_SIZE);
            if (drv.__sqlite3_blob_read(handle, first, count, 0) == SQLITE_OK) {
                Rec->SetStorageClass(c.field, SQLITE_BLOB);
                Rec->SetHasData(c.field, true);
                if (size <= BLOB_PREVIEW_SIZE) // the first bytes are the whole value
                    Rec->CopyRawData(c.field, first, size, c.type);
                else
                    Rec->SetBlobPreview(c.field, first, count, size);
                continue;
            }
        }
        // A handle that failed is of no further use (a null or a number on this row).
        if (handle != nullptr)
            drv.__sqlite3_blob_close(handle);
        handle = nullptr;
        Blobs.askFirst = true;
        // A null or a number, or what a handle could not read: the value with its row id.
        sqlite3_stmt* value = Compiled(c.value);
        if (value == nullptr)
            continue;
        drv.sqlite3_bind_int64(value, 1, rowID);
        if (drv.sqlite3_step(value) == SQLITE_ROW)
            LoadColumn(Rec, c.field, c.type, value, 0, true, Unicode);
        drv.sqlite3_reset(value);
    }
}

void TQNSQLiteRowLoader::LoadRecord(TQNDataSet* DataSet, sqlite3_stmt* Stmt, const TLoadPlan& Plan,
                                    std::vector<std::unique_ptr<TQNRecData>>& Spare) {
    std::unique_ptr<TQNRecData> record;
    // A record of the previous window is filled again: making one per row costs more than
    // the values it holds. Those came from the dataset's CreateRecData as new ones do, so
    // only a new one needs its class checked.
    if (!Spare.empty() && Spare.back()->FieldCount() == DataSet->StoreFieldCount()) {
        record = std::move(Spare.back());
        Spare.pop_back();
        static_cast<TQNSQLiteRecData*>(record.get())->Reuse();
    } else {
        record = DataSet->CreateRecData();
        if (!Plan.recordClassChecked) {
            QN_ASSERT_MSG(dynamic_cast<TQNSQLiteRecData*>(record.get()) != nullptr,
                          QStringLiteral("LoadRecord: not an SQLite record"));
            Plan.recordClassChecked = true;
        }
    }
    auto* rec = static_cast<TQNSQLiteRecData*>(record.get());
    rec->SetEncoding(Plan.encoding);
    if (Plan.inFieldOrder) {
        // The record is empty and the columns come in field order: each value is written
        // after the one before.
        TQNRecData::TRowWriter out(*rec);
        for (const TLoadPlan::Column& c : Plan.columns)
            LoadValue<true>(rec, &out, c.field, c.type, c.blobType, Stmt, c.column, Plan.loadBlobs,
                            Plan.keepUtf8, Plan.unicode);
        out.Finish();
    } else {
        for (const TLoadPlan::Column& c : Plan.columns)
            LoadColumn(rec, c.field, c.type, Stmt, c.column, Plan.loadBlobs, Plan.unicode);
    }
    for (const std::unique_ptr<TLeftOutBlobs>& blobs : Plan.leftOut)
        LoadBlobPreviews(rec, *blobs, Plan.unicode);
    DataSet->Recs()->Append(std::move(record));
}

TDateTime TQNSQLiteRowLoader::LockTimeNow() {
    constexpr qint64 CLOCK_READ_MS = 1000;
    constexpr double NANOSECONDS_PER_DAY = 86400.0 * 1e9;
    if (!FLockClock.isValid() || FLockClock.elapsed() >= CLOCK_READ_MS) {
        FLockClockBase = QDateTimeToDateTime(QDateTime::currentDateTime());
        FLockClock.start();
        return FLockClockBase;
    }
    return FLockClockBase + double(FLockClock.nsecsElapsed()) / NANOSECONDS_PER_DAY;
}

// Inlined: the row loops step through it for every row.
Q_ALWAYS_INLINE int TQNSQLiteRowLoader::StepReading(sqlite3_stmt* Stmt, TQNDataSet* DataSet) {
    const int rc = SQLite3Driver->sqlite3_step(Stmt);
    if (rc == SQLITE_DONE)
        return rc;
    bool proceed = true;
    if (++FStepCounter >= PROGRESS_STEPS) {
        FStepCounter = 0;
        FHost.DoOnProgress(proceed);
    }
    if (!proceed || rc == SQLITE_INTERRUPT) {
        DataSet->StoreAbort();
        return SQLITE_INTERRUPT;
    }
    return rc;
}

void TQNSQLiteRowLoader::LoadRecords(TQNDataSet* dataSet, const QString& sql,
                                     TSQLiteRowCursor& handle, int offset, int limit) {
    FHost.CheckNotInCallback();
    const TSQLiteWaitCursor cursor(FHost.ShowWaitCursor());
    std::vector<std::unique_ptr<TQNRecData>> spare = dataSet->Recs()->TakeRecords();
    // Refilled oldest first: each leaves the blob cache from its head, next to the record
    // refilled after it, instead of from wherever in the list it was added.
    std::reverse(spare.begin(), spare.end());
    const auto finish = [&] {
        FHost.InternalAfterExecute(sql);
        FLastLockTime = LockTimeNow();
    };
    try {
        if (handle.Stmt != nullptr) {
            FHost.InternalBeforeExecute(sql);
            // Rows already stepped past are not read again without starting over.
            if (offset == 0 || offset < handle.LastSteppedRecNo)
                handle.Reset();
            TSQLite3Driver& drv = *SQLite3Driver;
            // A statement that changes data (INSERT ... RETURNING, a writing pragma) runs once:
            // reading its rows again would start it over and repeat its changes.
            if (drv.__sqlite3_stmt_readonly && !drv.__sqlite3_stmt_readonly(handle.Stmt)) {
                if (handle.WriteRun && handle.LastSteppedRecNo == 0)
                    throw EDatabaseError(QStringLiteral(
                        "The statement changes data: its rows cannot be read again without "
                        "running it again"));
                handle.WriteRun = true;
            }
            const qint64 end = qint64(offset) + limit;
            const TLoadPlan plan = MakeLoadPlan(dataSet, handle.Stmt);
            for (;;) {
                const int rc = StepReading(handle.Stmt, dataSet);
                if (rc == SQLITE_DONE) {
                    dataSet->StoreEofReached();
                    break;
                }
                if (rc == SQLITE_INTERRUPT || rc == SQLITE_MISUSE)
                    break;
                if (rc == SQLITE_ROW) {
                    if (handle.LastSteppedRecNo >= offset && handle.LastSteppedRecNo < end)
                        LoadRecord(dataSet, handle.Stmt, plan, spare);
                    ++handle.LastSteppedRecNo;
                    dataSet->StoreRaiseLastRecNo(handle.LastSteppedRecNo);
                    if (handle.LastSteppedRecNo >= end)
                        break; // the window is full; the statement stays positioned
                    continue;
                }
                handle.Finalize();
                FHost.SQLiteCheck(rc, sql);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

namespace {

// The storage class a worker's value came with (see StorageClassFieldType).
int StorageClassOf(TFieldType type, const Variant& value) {
    if (value.isNullOrUnassigned())
        return SQLITE_NULL;
    switch (type) {
    case ftFloat:
        return SQLITE_FLOAT;
    case ftWideString:
        return SQLITE_TEXT;
    case ftBlob:
        return SQLITE_BLOB;
    default:
        return SQLITE_INTEGER;
    }
}

} // namespace

void TQNSQLiteRowLoader::LoadReadRows(TQNDataSet* DataSet, const QList<TSampledRow>& Rows) {
    DataSet->Recs()->TakeRecords();
    TLoadPlan plan;
    PlanFields(plan, FHost, DataSet, Rows.isEmpty() ? 0 : int(Rows.first().Values.size()));
    for (const TSampledRow& row : Rows) {
        std::unique_ptr<TQNRecData> record = DataSet->CreateRecData();
        auto* rec = static_cast<TQNSQLiteRecData*>(record.get());
        rec->SetEncoding(plan.encoding);
        for (const TLoadPlan::Column& t : plan.columns) {
            if (t.column >= row.Values.size())
                continue;
            const auto& [valueType, value] = row.Values[t.column];
            const int storage = StorageClassOf(valueType, value);
            const auto set = [&](int tag) {
                rec->SetStorageClass(t.field, tag);
                rec->SetHasData(t.field, tag != SQLITE_NULL);
            };
            if (storage == SQLITE_NULL) {
                set(SQLITE_NULL);
                rec->SetRawData(t.field, QByteArray(), t.type);
            } else if (t.blobType || storage == SQLITE_BLOB) {
                // A window reads any value of a blob field as the engine's bytes of it.
                const QByteArray bytes =
                    storage == SQLITE_BLOB ? value.toBytes() : value.toString().toUtf8();
                set(SQLITE_BLOB);
                if (plan.loadBlobs || bytes.size() <= BLOB_PREVIEW_SIZE)
                    rec->CopyRawData(t.field, bytes.constData(), bytes.size(), t.type);
                else
                    rec->SetBlobPreview(t.field, bytes.constData(), BLOB_PREVIEW_SIZE,
                                        bytes.size());
            } else if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
                set(storage);
                rec->SetFixedData(t.field, storage == SQLITE_INTEGER
                                               ? value.toInt64()
                                               : std::bit_cast<qint64>(value.toDouble()));
            } else {
                set(storage);
                const QString text = value.toString();
                if (plan.keepUtf8) {
                    const QByteArray utf8 = text.toUtf8();
                    rec->SetUtf8Text(t.field, utf8.constData(), utf8.size(), t.type);
                } else if (plan.unicode) {
                    rec->CopyRawData(t.field, text.utf16(), text.size() * 2, t.type);
                } else {
                    rec->SetRawData(t.field, StringToRaw(text), t.type);
                }
            }
        }
        DataSet->Recs()->Append(std::move(record));
    }
}

TFieldType TQNSQLiteRowLoader::StorageClassFieldType(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return ftLargeint;
    case SQLITE_FLOAT:
        return ftFloat;
    case SQLITE_TEXT:
        return ftWideString;
    case SQLITE_BLOB:
        return ftBlob;
    default:
        return ftLargeint; // a null
    }
}

void TQNSQLiteRowLoader::PrepareWindow(const QString& sql) {
    if (FHost.Handle())
        FHost.ReusedStatement(sql);
}

template <class TBody>
void TQNSQLiteRowLoader::ReadReusedStatement(TQNDataSet* DataSet, const QString& SQL,
                                             sqlite3_stmt* Stmt, TParams* Params, TBody Body) {
    try {
        if (Params != nullptr && Params->Count() > 0)
            FHost.BindStatement(Stmt, SQL, Params);
        // A SELECT: the other statements keep their places; the log sees it as usual.
        FHost.DoBeforeExecute(SQL);
        const auto nextRow = [&] {
            const int rc = StepReading(Stmt, DataSet);
            if (rc == SQLITE_DONE || rc == SQLITE_INTERRUPT)
                return false;
            if (rc != SQLITE_ROW)
                FHost.SQLiteCheck(rc, SQL);
            return true;
        };
        Body(nextRow);
    } catch (...) {
        FHost.DropReusedStatement(SQL, Stmt);
        FHost.DoAfterExecute(SQL);
        throw;
    }
    SQLite3Driver->sqlite3_reset(Stmt);
    FHost.DoAfterExecute(SQL);
}

int TQNSQLiteRowLoader::LoadWindow(TQNDataSet* dataSet, const QString& sql, TParams* params,
                                   bool append) {
    FHost.CheckConnected();
    FHost.CheckNotInCallback();
    const TSQLiteWaitCursor cursor(FHost.ShowWaitCursor());
    sqlite3_stmt* stmt = FHost.ReusedStatement(sql);
    if (stmt == nullptr)
        return -1;
    std::vector<std::unique_ptr<TQNRecData>> spare;
    if (!append) {
        spare = dataSet->Recs()->TakeRecords();
        std::reverse(spare.begin(), spare.end());
    }
    int rows = 0;
    ReadReusedStatement(dataSet, sql, stmt, params, [&](const auto& nextRow) {
        const TLoadPlan plan = MakeLoadPlan(dataSet, stmt);
        while (nextRow()) {
            LoadRecord(dataSet, stmt, plan, spare);
            ++rows;
        }
    });
    return rows;
}

bool TQNSQLiteRowLoader::ReadRowValues(TQNDataSet* dataSet, const QString& sql, TParams* params,
                                       int row, QList<QPair<TFieldType, Variant>>& values) {
    FHost.CheckConnected();
    FHost.CheckNotInCallback();
    if (row < 1)
        return false;
    const TSQLiteWaitCursor cursor(FHost.ShowWaitCursor());
    sqlite3_stmt* stmt = FHost.ReusedStatement(sql);
    if (stmt == nullptr)
        return false;
    bool found = false;
    ReadReusedStatement(dataSet, sql, stmt, params, [&](const auto& nextRow) {
        for (int passed = 0; passed < row && nextRow();) {
            if (++passed < row)
                continue; // only the last row's values are read
            found = true;
            TSQLite3Driver& drv = *SQLite3Driver;
            const int columns = drv.sqlite3_column_count(stmt);
            for (int i = 0; i < columns; ++i)
                values.append({StorageClassFieldType(drv.sqlite3_column_type(stmt, i)),
                               ColumnValue(stmt, i)});
        }
    });
    return found;
}

void TQNSQLiteRowLoader::LoadField(TQNDataSet* dataSet, TField* field) {
    FHost.CheckConnected();
    auto* rec = dynamic_cast<TQNSQLiteRecData*>(dataSet->ActiveRecData());
    QN_ASSERT_MSG(rec != nullptr, QStringLiteral("LoadField: no active record"));
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet);
    if (sqlDataSet == nullptr)
        return;
    const TFieldInfoRecs& fields = sqlDataSet->FieldInfoRecs();
    const TTableInfoRecs& tables = sqlDataSet->TableInfoRecs();
    const TFieldInfoRec* column = nullptr;
    for (const TFieldInfoRec& info : fields)
        if (info.FinalName.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
            column = &info;
            break;
        }
    if (column == nullptr || column->TableIndex < 0 || column->TableIndex >= tables.size())
        return;
    const TTableInfoRec& table = tables[column->TableIndex];
    if (table.RowIDIndex < 0 || table.RowIDIndex >= fields.size())
        return;
    const QString sql =
        QStringLiteral("select %1 from %2 where %3 = ?")
            .arg(QuoteRawIdentifier(column->FieldName),
                 TObjectName::FromParts(table.DatabaseName, table.TableName).Quoted(),
                 QuoteRawIdentifier(table.RowIDField));
    TParams params;
    GetOldFieldValuesAsParams(dataSet, QuoteRawIdentifier(fields[table.RowIDIndex].FinalName),
                              &params);
    sqlite3_stmt* compiled = nullptr;
    FHost.InternalPrepare(sql, compiled);
    const TSQLiteStatementPtr stmt(compiled);
    if (stmt != nullptr && params.Count() > 0)
        FHost.BindStatement(stmt.get(), sql, &params);
    const int rc = SQLite3Driver->sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW)
        LoadColumn(rec, field->Index(), rec->FieldType(field->Index()), stmt.get(), 0, true,
                   FHost.Unicode());
    else if (rc != SQLITE_DONE)
        FHost.SQLiteCheck(rc, sql, &params);
}
