// Statements of the SQLite connection: binding parameters, parameter names, row counts, the
// string row set, and the loading of result rows, which its row loader does.

#include "platform/db/Params.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNQueryQueue.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteDatabaseParams.h"
#include "quenta/sqlite/QNSQLiteRowLoader.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

// --- parameters ---

void TQNSQLiteDatabase::BindParams(TSQLHandle* sqlHandle, TParams* params) {
    QN_ASSERT(sqlHandle != nullptr);
    auto* handle = static_cast<TSQLiteSQLHandle*>(sqlHandle);
    sqlite3_stmt* stmt = handle->Statement();
    if (stmt == nullptr || params == nullptr || params->Count() == 0)
        return;
    BindStatement(stmt, handle->CurrentStatement(), params);
}

void TQNSQLiteDatabase::BindStatement(sqlite3_stmt* stmt, const QString& sql, TParams* params) {
    TSQLite3Driver& drv = *SQLite3Driver;
    const int count = drv.sqlite3_bind_parameter_count(stmt);
    const auto bindText = [&](int position, const QString& text) {
        if (FUnicode)
            return drv.sqlite3_bind_text16(stmt, position, text.utf16(), int(text.size() * 2),
                                           SQLITE_TRANSIENT);
        const QByteArray bytes = text.toLocal8Bit();
        return drv.sqlite3_bind_text(stmt, position, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
    };
    for (int i = 0; i < params->Count(); ++i) {
        TParam* param = params->Items(i);
        const QString name = param->Name();
        int position;
        if (name.isEmpty()) {
            position = i + 1;
        } else if (name[0] == QLatin1Char('$') || name[0] == QLatin1Char(':') ||
                   name[0] == QLatin1Char('@')) {
            const QByteArray bytes = FUnicode ? name.toUtf8() : name.toLocal8Bit();
            position = drv.sqlite3_bind_parameter_index(stmt, bytes.constData());
        } else if (name[0] == QLatin1Char('?')) {
            bool ok = false;
            position = name.mid(1).toInt(&ok);
            if (name.size() == 1 || !ok)
                position = i + 1;
        } else {
            position = -1;
        }
        if (position == 0 || position > count)
            continue;
        int rc;
        if (param->IsNull()) {
            rc = drv.sqlite3_bind_null(stmt, position);
        } else {
            switch (param->DataType()) {
            case ftString:
            case ftMemo:
            case ftWideString:
            case ftWideMemo:
                rc = bindText(position, param->AsString());
                break;
            case ftInteger:
            case ftLargeint:
                rc = drv.sqlite3_bind_int64(stmt, position, param->AsLargeInt());
                break;
            case ftBoolean:
                rc = drv.sqlite3_bind_int(stmt, position, param->AsBoolean() ? 1 : 0);
                break;
            case ftFloat:
            case ftCurrency:
                rc = drv.sqlite3_bind_double(stmt, position, param->AsFloat());
                break;
            case ftDate:
                rc = bindText(position, DateToString(param->AsDateTime()));
                break;
            case ftTime:
                rc = bindText(position, TimeToString(param->AsDateTime()));
                break;
            case ftDateTime:
                rc = bindText(position, DateTimeToString(param->AsDateTime()));
                break;
            case ftBlob:
            case ftGraphic: {
                if (param->Value().type() != VarType::Bytes)
                    continue; // only byte arrays are bound
                const QByteArray bytes = param->AsBytes();
                rc = drv.sqlite3_bind_blob(stmt, position, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
                break;
            }
            case ftGuid: {
                const QByteArray bytes = TGUID::fromString(param->AsString()).toByteArray();
                rc = drv.sqlite3_bind_blob(stmt, position, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
                break;
            }
            default:
                RaiseException(QStringLiteral("Unsupported field type in BindParams."));
            }
        }
        SQLiteCheck(rc, sql, params);
    }
}

void TQNSQLiteDatabase::GetParamNames(const QString& sql, QStringList& paramNames) {
    paramNames.clear();
    if (!Connected())
        return;
    // A parameter starts with one of these characters: a text without any has none, and is
    // not compiled to be told so.
    if (!std::any_of(sql.cbegin(), sql.cend(),
                     [](QChar c) { return c == u'?' || c == u':' || c == u'@' || c == u'$'; }))
        return;
    sqlite3_stmt* stmt = nullptr;
    // A text that does not compile has no parameters; its failure is reported when it runs.
    const int rc = InternalPrepareNoCheck(sql, stmt, false);
    if (stmt == nullptr)
        return;
    TSQLite3Driver& drv = *SQLite3Driver;
    if (rc == SQLITE_OK) {
        const int count = drv.sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            const char* name = drv.sqlite3_bind_parameter_name(stmt, i);
            paramNames << (FUnicode ? QString::fromUtf8(name) : QString::fromLocal8Bit(name));
        }
    }
    drv.sqlite3_finalize(stmt);
}

void TQNSQLiteDatabase::StoredValueToParam(TField* field, TParam* param) {
    // A browsed row is as it was read, storage classes included.
    if (field->DataSet() != nullptr && field->DataSet()->State() == dsBrowse)
        FieldOldValueToParam(field, param);
    else
        FieldValueToParam(field, param);
}

void TQNSQLiteDatabase::CreateParams(const QString& sql, TParams* params) {
    params->Clear();
    QStringList names;
    GetParamNames(sql, names);
    for (const QString& name : names)
        params->CreateParam(ftUnknown, name, ptInput);
}

// --- batch statements ---

namespace {

// The UTF-16 code units of the UTF-8 bytes [begin, end), which end between two characters: one
// per character, two for those beyond the basic plane (lead bytes 0xF0 and up). Text that
// came from UTF-16 holds no other bytes.
qsizetype Utf16Length(const char* begin, const char* end) {
    qsizetype units = 0;
    for (const char* p = begin; p < end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

void TQNSQLiteDatabase::CheckCompiled(int ErrorCode, const QString& SQL, qsizetype From,
                                      QByteArrayView Compiled) {
    // Read first: the message is read from the same handle.
    const int offset = SQLite3Driver->sqlite3drv_error_offset(FDB);
    try {
        SQLiteCheck(ErrorCode, SQL);
    } catch (ESQLiteException& e) {
        if (offset >= 0 && offset <= Compiled.size()) {
            const char* begin = Compiled.data();
            const qsizetype characters =
                FUnicode ? Utf16Length(begin, begin + offset)
                         : QString::fromLocal8Bit(Compiled.first(offset)).size();
            e.setParam(QStringLiteral("ErrorOffset"), QString::number(From + characters));
        }
        throw;
    }
}

bool TQNSQLiteDatabase::ExecuteStatement(const QString& SQL, TSQLTokenType Command,
                                         const TFillParamsEvent& Fill) {
    return ExecuteStatement(SQL, FUnicode ? SQL.toUtf8() : QByteArray(), Command, Fill);
}

bool TQNSQLiteDatabase::ExecuteStatement(const QString& SQL, const QByteArray& Utf8,
                                         TSQLTokenType Command, const TFillParamsEvent& Fill) {
    CheckConnected();
    CheckNotInCallback();
    const TSQLiteWaitCursor cursor(ShowWaitCursor());
    TSQLite3Driver& drv = *SQLite3Driver;
    const auto clearSavepoints = [this] {
        // Covers END, a COMMIT that ended the transaction and the release of the outermost
        // savepoint, and a failure that ended the transaction.
        if (!GetInTransaction())
            FSavepoints.clear();
    };
    // The engine reads UTF-8: the text is converted once, and each statement is compiled from
    // its place in it (the engine's UTF-16 entry converts the rest of the text on every call
    // and counts characters twice to find where it stopped).
    const QByteArray local = FUnicode ? QByteArray() : SQL.toLocal8Bit();
    const QByteArray& bytes = FUnicode ? Utf8 : local;
    qsizetype from = 0;     // in SQL
    qsizetype fromByte = 0; // the same place in bytes
    bool first = true;
    while (from < SQL.size()) {
        DoBeforePrepare(SQL);
        sqlite3_stmt* stmt = nullptr;
        const char* start = bytes.constData() + fromByte;
        const char* tail = nullptr;
        // The length counts the terminating zero, so the engine reads the text in place.
        int rc = drv.sqlite3_prepare_v2(FDB, start, int(bytes.size() - fromByte + 1), &stmt,
                                        FUnicode ? &tail : nullptr);
        DoAfterPrepare(SQL, rc);
        // The engine stops at a zero character too: nothing after it is read.
        qsizetype next = SQL.size();
        if (tail != nullptr && tail > start && tail < bytes.constData() + bytes.size()) {
            next = from + Utf16Length(start, tail);
            fromByte = tail - bytes.constData();
        }
        if (FSchema->InCheckScope() && stmt &&
            (!drv.__sqlite3_stmt_readonly || !drv.__sqlite3_stmt_readonly(stmt)))
            FSchema->ForgetCheckedVersions();
        const auto finalize = [&] {
            if (stmt)
                drv.sqlite3_finalize(stmt);
            stmt = nullptr;
        };
        if (rc != SQLITE_OK) {
            finalize();
            CheckCompiled(rc, SQL, from, QByteArrayView(start, bytes.constData() + bytes.size()));
        }
        if (stmt == nullptr) { // only white space or comments
            from = next;
            continue;
        }
        const QString statement = first && next >= SQL.size() ? SQL : SQL.mid(from, next - from);
        const TSQLTokenType command = first ? Command : GetSQLCommand(statement);
        first = false;
        TParams params;
        try {
            const int count = drv.sqlite3_bind_parameter_count(stmt);
            for (int i = 1; i <= count; ++i) {
                const char* name = drv.sqlite3_bind_parameter_name(stmt, i);
                params.CreateParam(
                    ftUnknown, FUnicode ? QString::fromUtf8(name) : QString::fromLocal8Bit(name),
                    ptInput);
            }
            if (Fill && !Fill(params)) {
                finalize();
                return false;
            }
            if (params.Count() > 0)
                BindStatement(stmt, statement, &params);
            InternalBeforeExecute(statement, command);
            while ((rc = Step(stmt)) == SQLITE_ROW) {
            }
        } catch (...) {
            finalize();
            clearSavepoints();
            throw;
        }
        finalize();
        if (rc != SQLITE_DONE) {
            clearSavepoints();
            SQLiteCheck(rc, statement, &params);
        }
        InternalAfterExecute(statement, command);
        clearSavepoints();
        if (!FUnicode)
            break; // the local code page has no positions to go on from
        from = next;
    }
    return true;
}

void TQNSQLiteDatabase::ExecuteStatement(const QString& SQL) {
    ExecuteStatement(SQL, GetSQLCommand(SQL));
}

// --- write-back statements ---

int TQNSQLiteDatabase::ExecuteChanges(const QString& SQL, TParams* Params) {
    CheckConnected();
    CheckNotInCallback();
    const TSQLiteWaitCursor cursor(ShowWaitCursor());
    TSQLite3Driver& drv = *SQLite3Driver;
    // Editing a grid runs the same few statements over and over with other values: each is
    // compiled once per connection and rewound after every run (so none keeps a lock).
    sqlite3_stmt* stmt = ReusedStatement(SQL);
    if (stmt == nullptr)
        return 0;
    const auto drop = [&] { DropReusedStatement(SQL, stmt); };
    int rc;
    try {
        if (Params != nullptr && Params->Count() > 0)
            BindStatement(stmt, SQL, Params);
        InternalBeforeExecute(SQL);
        rc = Step(stmt);
    } catch (...) {
        drop();
        if (!GetInTransaction())
            FSavepoints.clear();
        throw;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The engine's message stays available after the statement is gone.
        drop();
        if (!GetInTransaction())
            FSavepoints.clear();
        SQLiteCheck(rc, SQL, Params);
    }
    drv.sqlite3_reset(stmt);
    const int changes = GetChanges();
    InternalAfterExecute(SQL);
    if (!GetInTransaction())
        FSavepoints.clear();
    return changes;
}

sqlite3_stmt* TQNSQLiteDatabase::ReusedStatement(const QString& SQL) {
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = FWriteStatements.value(SQL, nullptr);
    if (stmt == nullptr) {
        if (FWriteStatements.size() >= MAX_WRITE_STATEMENTS)
            FinalizeWriteStatements();
        InternalPrepare(SQL, stmt);
        if (stmt != nullptr)
            FWriteStatements.insert(SQL, stmt);
        return stmt;
    }
    // A parameter left unbound is null, as in a newly compiled statement.
    for (int i = drv.sqlite3_bind_parameter_count(stmt); i > 0; --i)
        drv.sqlite3_bind_null(stmt, i);
    return stmt;
}

void TQNSQLiteDatabase::DropReusedStatement(const QString& SQL, sqlite3_stmt* Stmt) {
    FWriteStatements.remove(SQL);
    SQLite3Driver->sqlite3_finalize(Stmt);
}

void TQNSQLiteDatabase::FinalizeWriteStatements() {
    for (sqlite3_stmt* stmt : std::as_const(FWriteStatements))
        SQLite3Driver->sqlite3_finalize(stmt);
    FWriteStatements.clear();
}

// --- values, counts, row sets ---

void TQNSQLiteDatabase::InternalGetStringValues(const QString& SQL, QStringList& Values,
                                                int Column) {
    Values << PragmaColumn(SQL, Column);
}

int TQNSQLiteDatabase::GetRecordCount(const QString& sql) {
    switch (GetSQLCommand(sql)) {
    case stSelect:
    case stPragma:
    case stExplain:
        return InternalGetRecordCount(sql);
    default:
        return 0;
    }
}

int TQNSQLiteDatabase::InternalGetRecordCount(const QString& SQL) {
    CheckConnected();
    if (GetSQLCommand(SQL) == stSelect) {
        try {
            // The line break ends a trailing "--" comment of the statement.
            bool ok = false;
            const int count =
                GetStringValue(QStringLiteral("select count(*) from (%1\n)").arg(SQL)).toInt(&ok);
            if (ok && count >= 0)
                return count;
        } catch (const std::exception&) {
            // Counted by stepping below.
        }
    }
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(SQL, stmt);
    if (stmt == nullptr)
        return 0;
    // Counting runs the statement once more: one that writes (pragma incremental_vacuum...)
    // would repeat what it did, so it is not counted.
    if (drv.__sqlite3_stmt_readonly && !drv.__sqlite3_stmt_readonly(stmt)) {
        drv.sqlite3_finalize(stmt);
        return 0;
    }
    int count = 0;
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW)
        ++count;
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        SQLiteCheck(rc, SQL);
    return count;
}

IRecordSetPtr TQNSQLiteDatabase::GetRecordSet(const QString& SQL) {
    IRecordSetPtr result = CreateRecordSet();
    auto handle = CreateSQLHandle(SQL);
    auto* h = static_cast<TSQLiteSQLHandle*>(handle.get());
    Prepare(h);
    sqlite3_stmt* stmt = h->Statement();
    if (stmt == nullptr)
        return result;
    TSQLite3Driver& drv = *SQLite3Driver;
    const int count = drv.sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i)
        result->AddField(FUnicode ? QString::fromUtf16(static_cast<const char16_t*>(
                                        drv.sqlite3_column_name16(stmt, i)))
                                  : QString::fromLocal8Bit(drv.sqlite3_column_name(stmt, i)));
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
        result->Append();
        const int row = result->GetRecordCount() - 1;
        for (int i = 0; i < count; ++i)
            result->SetValue(row, i, columnText(stmt, i));
    }
    if (rc != SQLITE_DONE)
        SQLiteCheck(rc, h->CurrentStatement());
    return result;
}

bool TQNSQLiteDatabase::ReadsInKeyOrder(const QString& sql) {
    IRecordSetPtr plan;
    try {
        plan = GetRecordSet(QStringLiteral("explain query plan ") + sql);
    } catch (const std::exception&) {
        return false;
    }
    if (!plan || plan->GetRecordCount() != 1)
        return false;
    // The detail of the plan's one step: "SCAN t", or a search by the key itself.
    const QString detail = plan->GetValueByName(0, QStringLiteral("detail"));
    if (detail.startsWith(QLatin1String("SCAN ")))
        return !detail.contains(QLatin1String(" USING "));
    return detail.startsWith(QLatin1String("SEARCH ")) &&
           (detail.contains(QLatin1String(" USING INTEGER PRIMARY KEY ")) ||
            detail.contains(QLatin1String(" USING PRIMARY KEY ")));
}

bool TQNSQLiteDatabase::WorkerSeesWhatThisSees() {
    if (!FDB || !Exists() || GetInTransaction())
        return false;
    // Read through the engine directly: the connection's statement events would report it
    // as the user's work. Attached databases come after main (0) and temp (1).
    const TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    if (drv.sqlite3_prepare_v2(FDB,
                               "select exists (select 1 from temp.sqlite_master where type in "
                               "('table', 'view')) or exists (select 1 from pragma_database_list "
                               "where seq > 1)",
                               -1, &stmt, nullptr) != SQLITE_OK) {
        drv.sqlite3_finalize(stmt);
        return false;
    }
    const bool apart = drv.sqlite3_step(stmt) == SQLITE_ROW && drv.sqlite3_column_int(stmt, 0) == 0;
    drv.sqlite3_finalize(stmt);
    return apart;
}

bool TQNSQLiteDatabase::SampleRowsAsync(const QString& sql, int every, TSampleDoneEvent done) {
    if (!WorkerSeesWhatThisSees())
        return false;
    RunAsyncTask(std::make_unique<TSampleRowsTask>(
                     sql, every,
                     [done = std::move(done)](TThreadTask* sender) {
                         auto* task = static_cast<TSampleRowsTask*>(sender);
                         QList<TSampledRow> rows;
                         rows.reserve(task->Samples().size());
                         for (const TSampleRowsTask::TSample& sample : task->Samples()) {
                             TSampledRow row;
                             row.Row = sample.Row;
                             for (const auto& [storage, value] : sample.Values)
                                 row.Values.append(
                                     {TQNSQLiteRowLoader::StorageClassFieldType(storage), value});
                             rows.append(std::move(row));
                         }
                         done(rows, task->TotalRows());
                     }),
                 false);
    return true;
}

bool TQNSQLiteDatabase::StillSeenAlike(int changes) {
    return FDB && SQLite3Driver->sqlite3_total_changes(FDB) == changes && WorkerSeesWhatThisSees();
}

bool TQNSQLiteDatabase::CountRowsAsync(const QString& sql, TCountDoneEvent done) {
    if (!WorkerSeesWhatThisSees())
        return false;
    // Rows this connection changed meanwhile (or a transaction, a temporary table or an
    // attachment made meanwhile) may be missing from the worker's count: it is then unknown.
    const int changes = SQLite3Driver->sqlite3_total_changes(FDB);
    QPointer<TQNSQLiteDatabase> self(this);
    // The line break ends a trailing "--" comment of the statement.
    RunAsyncTask(std::make_unique<TQueryTask>(
                     QStringLiteral("select count(*) from (") + sql + QStringLiteral("\n)"),
                     [done = std::move(done), self, changes](TThreadTask* sender) {
                         const Variant& result = static_cast<TQueryTask*>(sender)->Result();
                         const qint64 count = result.isNullOrUnassigned() ? -1 : result.toInt64();
                         const bool fits = count >= 0 && count <= std::numeric_limits<int>::max() &&
                                           self && self->StillSeenAlike(changes);
                         done(fits ? int(count) : -1);
                     }),
                 true);
    return true;
}

bool TQNSQLiteDatabase::ReadTailAsync(const QString& sql, int rows, int count,
                                      TTailDoneEvent done) {
    if (!WorkerSeesWhatThisSees())
        return false;
    const int changes = SQLite3Driver->sqlite3_total_changes(FDB);
    QPointer<TQNSQLiteDatabase> self(this);
    RunAsyncTask(
        std::make_unique<TTailRowsTask>(
            sql, rows, count,
            [done = std::move(done), self, changes](TThreadTask* sender) {
                auto* task = static_cast<TTailRowsTask*>(sender);
                QList<TSampledRow> tail;
                const bool alike = task->Count() >= 0 && self && self->StillSeenAlike(changes);
                if (alike) {
                    tail.reserve(task->Rows().size());
                    const int first = task->Count() - int(task->Rows().size());
                    for (const TTailRowsTask::TRow& values : task->Rows()) {
                        TSampledRow row;
                        row.Row = first + int(tail.size());
                        row.Values.reserve(values.size());
                        for (const auto& [storage, value] : values)
                            row.Values.append(
                                {TQNSQLiteRowLoader::StorageClassFieldType(storage), value});
                        tail.append(std::move(row));
                    }
                }
                done(alike ? task->Count() : -1, tail);
            }),
        true);
    return true;
}

bool TQNSQLiteDatabase::LoadReadRows(TQNDataSet* dataSet, const QList<TSampledRow>& rows) {
    FRowLoader->LoadReadRows(dataSet, rows);
    return true;
}

bool TQNSQLiteDatabase::RecordValueToParam(TQNRecData* record, int field, TParam* param) {
    auto* rec = dynamic_cast<TQNSQLiteRecData*>(record);
    if (rec == nullptr || field < 0 || field >= rec->FieldCount())
        return false;
    if (!rec->GetHasData(field)) {
        param->SetDataType(ftLargeint);
        param->SetValue(Variant::null());
        return true;
    }
    if (!rec->GetFullData(field))
        return false; // a blob left out of the window: no value to compare with
    const QByteArray& raw = rec->GetRawData(field);
    switch (rec->GetStorageClass(field)) {
    case SQLITE_STORAGE_INTEGER:
        param->SetDataType(ftLargeint);
        param->SetValue(Variant(RawToInt64(raw)));
        return true;
    case SQLITE_STORAGE_FLOAT:
        param->SetDataType(ftFloat);
        param->SetValue(Variant(RawToFloat(raw)));
        return true;
    case SQLITE_STORAGE_TEXT:
        param->SetDataType(ftWideString);
        param->SetValue(Variant(RawToString(raw)));
        return true;
    case SQLITE_STORAGE_BLOB:
        param->SetDataType(ftBlob);
        param->SetValue(Variant(raw));
        return true;
    default:
        return false;
    }
}

// --- loading rows, which the row loader does ---

void TQNSQLiteDatabase::LoadRecords(TQNDataSet* dataSet, TSQLHandle* sqlHandle, int offset,
                                    int limit) {
    auto* handle = static_cast<TSQLiteSQLHandle*>(sqlHandle);
    FRowLoader->LoadRecords(dataSet, handle->CurrentStatement(), handle->FCursor, offset, limit);
}

int TQNSQLiteDatabase::LoadWindow(TQNDataSet* dataSet, const QString& sql, TParams* params,
                                  bool append) {
    return FRowLoader->LoadWindow(dataSet, sql, params, append);
}

bool TQNSQLiteDatabase::ReadRowValues(TQNDataSet* dataSet, const QString& sql, TParams* params,
                                      int row, QList<QPair<TFieldType, Variant>>& values) {
    return FRowLoader->ReadRowValues(dataSet, sql, params, row, values);
}

void TQNSQLiteDatabase::PrepareWindow(const QString& sql) {
    FRowLoader->PrepareWindow(sql);
}

void TQNSQLiteDatabase::LoadField(TQNDataSet* dataSet, TField* field) {
    FRowLoader->LoadField(dataSet, field);
}

TDateTime TQNSQLiteDatabase::GetLastLockTime() const {
    return FRowLoader->LastLockTime();
}
