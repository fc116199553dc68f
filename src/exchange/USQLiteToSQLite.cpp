/*
 * Copies tables from one open SQLite connection into another, taking a faster path when the
 * destination connection can read the source file itself. BeforeRun maps each source schema that
 * holds selected table rows to a name on the destination, attaching files as needed. CopyData uses
 * that map to copy a table with INSERT ... SELECT in key ranges through CopyAttachedRows, and
 * falls back to the row-by-row copy of TDBToSQLite when there is no mapping, no usable key or a
 * sorting plan. AfterRun detaches the files again; FSchemaOnDest and FAttached are the state these
 * steps share.
 */
#include "exchange/USQLiteToSQLite.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFileInfo>

#include <cstring>

namespace {

// The file of a database of a connection; empty for temp and in-memory databases.
QString SchemaFile(TQNSQLiteDatabase& Database, const QString& Schema) {
    // Bound as a value and compared without regard to case, so "MAIN" finds the main database; a
    // schema that is not attached yields no row and so an empty string.
    const QStringList files = Database.BoundValues(
        QStringLiteral("select file from pragma_database_list where name = ?1 collate nocase"),
        {Schema});
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

TQNSQLiteDatabase& TSQLiteToSQLite::SourceSQLite() const {
    auto* source = dynamic_cast<TQNSQLiteDatabase*>(SourceDatabase);
    if (!source)
        throw Exception(QStringLiteral("The source is not an SQLite database."));
    return *source;
}

void TSQLiteToSQLite::InternalDBToDB(bool Sorted) {
    CopyDBProperties();
    TDBToSQLite::InternalDBToDB(Sorted);
}

void TSQLiteToSQLite::CopyDBProperties() {
    if (!IncludeDBProperties)
        return;
    TSQLiteDatabaseParams* params = SourceSQLite().DatabaseParams();
    TQNSQLiteDatabase& dest = DestSQLite();
    dest.Execute(QStringLiteral("pragma auto_vacuum=%1;").arg(params->AutoVacuum()));
    dest.Execute(QStringLiteral("pragma encoding=%1;").arg(QuotedSQLStr(params->Encoding())));
    dest.Execute(QStringLiteral("pragma page_size=%1;").arg(params->PageSize()));
}

void TSQLiteToSQLite::CheckObjects() {
    TQNSQLiteDatabase& source = SourceSQLite();
    TQNSQLiteDatabase& dest = DestSQLite();
    // Computed once; a temp or in-memory destination has no file, so then only the same-connection
    // test can match.
    const QString destFile = SchemaFile(dest, QStringLiteral("main"));
    for (const auto& object : Objects) {
        auto* table = dynamic_cast<TTableRec*>(object.get());
        if (!table || !table->Selected())
            continue;
        const TObjectName name = SourceObjectName(table->TableInfo->TableName());
        const QString file = SchemaFile(source, SchemaOf(name));
        const bool sameConnectionMain = &source == &dest && SchemaOf(name) == QLatin1String("main");
        if (sameConnectionMain ||
            (!file.isEmpty() && !destFile.isEmpty() && SameFile(file, destFile)))
            throw Exception(QStringLiteral("The table %1 is in the destination's own file and "
                                           "cannot be copied onto itself.")
                                .arg(table->TableInfo->TableName()));
    }
}

void TSQLiteToSQLite::BeforeRun() {
    FSchemaOnDest.clear();
    FAttached.clear();
    TQNSQLiteDatabase& source = SourceSQLite();
    TQNSQLiteDatabase& dest = DestSQLite();
    // The destination reads the file as the source's connection would only when neither side
    // holds uncommitted changes and both see the file through the same key.
    if (FDestHadTransaction || source.GetInTransaction() || !source.EncryptionKey().isEmpty() ||
        !dest.EncryptionKey().isEmpty())
        return;
    // Alias numbers run on across schemas, so with two source files the first gets the name ending
    // in _1 and the second the one ending in _2, unless a name is already taken on the
    // destination.
    int next = 1;
    for (const auto& object : Objects) {
        auto* table = dynamic_cast<TTableRec*>(object.get());
        if (!table || !table->Selected() || !table->IncludeData)
            continue;
        const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table->TableInfo);
        if (sqliteTable && (sqliteTable->IsVirtual() || sqliteTable->IsShadow()))
            continue;
        // Lowered so that names differing only in case share one entry; CopyData looks them up
        // lowered too.
        const QString schema = SchemaOf(SourceObjectName(table->TableInfo->TableName())).toLower();
        if (FSchemaOnDest.count(schema))
            continue;
        // On one connection the source schema is already visible under its own name, so nothing is
        // attached.
        if (&source == &dest) {
            FSchemaOnDest[schema] = schema;
            continue;
        }
        const QString file = SchemaFile(source, schema);
        // Temp, in-memory and missing files cannot be attached; their tables keep the row-by-row
        // path.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        QString alias;
        do
            alias = QStringLiteral("kestrane_transfer_source_%1").arg(next++);
        while (dest.DatabaseExists(alias));
        dest.Attach(file, alias);
        FAttached << alias;
        FSchemaOnDest[schema] = alias;
    }
}

void TSQLiteToSQLite::AfterRun() {
    TQNSQLiteDatabase& dest = DestSQLite();
    // The state is taken and cleared before detaching, so a failure below leaves no stale aliases
    // for the next run.
    const QStringList attached = FAttached;
    FAttached.clear();
    FSchemaOnDest.clear();
    QString failure;
    // Every alias is tried even after a failure; only the first message is raised, once all have
    // been attempted.
    for (const QString& alias : attached) {
        try {
            dest.Execute(QStringLiteral("detach database ") + QuoteRawIdentifier(alias));
        } catch (const Exception& e) {
            if (failure.isEmpty())
                failure = e.message();
        }
    }
    if (!failure.isEmpty())
        throw Exception(failure);
}

std::unique_ptr<TRowSource> TSQLiteToSQLite::OpenRowSource(TTableRec& TableRec) {
    return std::make_unique<TSQLiteRowSource>(SourceSQLite(),
                                              SourceObjectName(TableRec.TableInfo->TableName()));
}

void TSQLiteToSQLite::CopyData(TTableRec& TableRec) {
    // The rows of a full-text or R*Tree index's own tables come with the rows of its virtual
    // table.
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(TableRec.TableInfo);
    if (sqliteTable && sqliteTable->IsShadow())
        return;
    const TObjectName source = SourceObjectName(TableRec.TableInfo->TableName());
    const auto attached = FSchemaOnDest.find(SchemaOf(source).toLower());
    // Falls back to the base row-by-row copy when the schema was not attached, or when
    // CopyAttachedRows finds no key or a plan that sorts.
    if (attached == FSchemaOnDest.end() || !CopyAttachedRows(TableRec, attached->second))
        TDBToSQLite::CopyData(TableRec);
    // No sequence is copied for a table whose rows were cut short by an abort.
    if (!FAborted)
        CopyTableSequence(TableRec);
}

qint64 TSQLiteToSQLite::CountRows(TTableRec& TableRec) {
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(TableRec.TableInfo);
    // Zero, matching CopyData, which writes no rows for shadow tables, so the planned total is not
    // overstated.
    if (sqliteTable && sqliteTable->IsShadow())
        return 0;
    return CountTableRows(SourceSQLite(), SourceObjectName(TableRec.TableInfo->TableName()));
}

void TSQLiteToSQLite::CopyTableSequence(TTableRec& TableRec) {
    qint64 sequence = 0;
    if (TableRec.IncludeStructure &&
        ReadSequence(SourceSQLite(), SourceObjectName(TableRec.TableInfo->TableName()), sequence))
        CopySequence(TableRec, sequence);
}

namespace {

// A key value read from one statement, kept to be bound to others.
struct TKeyValue {
    // Starts as SQLITE_NULL, which BindKeys binds as null.
    int Type = SQLITE_NULL;
    qint64 Integer = 0;
    double Real = 0;
    QByteArray Bytes;
};

TKeyValue ReadKey(sqlite3_stmt* Stmt, int Column) {
    TSQLite3Driver& drv = *SQLite3Driver;
    TKeyValue key;
    // The bytes are copied out because the pointers from sqlite3_column_text and
    // sqlite3_column_blob are valid only until the statement is stepped or reset, and the caller
    // resets it right after reading.
    key.Type = drv.sqlite3_column_type(Stmt, Column);
    switch (key.Type) {
    case SQLITE_INTEGER:
        key.Integer = drv.sqlite3_column_int64(Stmt, Column);
        break;
    case SQLITE_FLOAT:
        key.Real = drv.sqlite3_column_double(Stmt, Column);
        break;
    case SQLITE_TEXT:
        key.Bytes = QByteArray(reinterpret_cast<const char*>(drv.sqlite3_column_text(Stmt, Column)),
                               drv.sqlite3_column_bytes(Stmt, Column));
        break;
    case SQLITE_BLOB:
        key.Bytes = QByteArray(static_cast<const char*>(drv.sqlite3_column_blob(Stmt, Column)),
                               drv.sqlite3_column_bytes(Stmt, Column));
        break;
    default:
        break;
    }
    return key;
}

// Binds keys to the parameters First + 1, First + 2, ...; the values stay with the caller.
void BindKeys(sqlite3_stmt* Stmt, int First, const std::vector<TKeyValue>& Keys) {
    TSQLite3Driver& drv = *SQLite3Driver;
    static const char empty = 0;
    for (int i = 0; i < int(Keys.size()); ++i) {
        const TKeyValue& key = Keys[size_t(i)];
        const int parameter = First + i + 1;
        switch (key.Type) {
        case SQLITE_INTEGER:
            drv.sqlite3_bind_int64(Stmt, parameter, key.Integer);
            break;
        case SQLITE_FLOAT:
            drv.sqlite3_bind_double(Stmt, parameter, key.Real);
            break;
        case SQLITE_TEXT:
            // SQLITE_STATIC: SQLite does not copy the bytes, so the Keys vector must outlive every
            // step of the statement with these bindings.
            drv.sqlite3_bind_text(Stmt, parameter, key.Bytes.constData(), int(key.Bytes.size()),
                                  SQLITE_STATIC);
            break;
        // sqlite3_bind_blob given a null pointer binds NULL, so an empty blob gets this one-byte
        // address with length 0 and stays a zero-length blob.
        case SQLITE_BLOB:
            drv.sqlite3_bind_blob(Stmt, parameter,
                                  key.Bytes.isEmpty() ? &empty : key.Bytes.constData(),
                                  int(key.Bytes.size()), SQLITE_STATIC);
            break;
        default:
            drv.sqlite3_bind_null(Stmt, parameter);
            break;
        }
    }
}

// "(?First+1, ?First+2, ...)" for Count keys.
QString KeyParameters(int First, int Count) {
    QStringList parameters;
    for (int i = 0; i < Count; ++i)
        parameters << QStringLiteral("?%1").arg(First + i + 1);
    // KeyParameters(2, 2) gives "(?3, ?4)": the upper bound of a two-column key, after the lower
    // bound's ?1 and ?2.
    return QLatin1Char('(') + parameters.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QStringList TSQLiteToSQLite::RangeKey(const TObjectName& Source, const QStringList& Columns) {
    TQNSQLiteDatabase& source = SourceSQLite();
    const QString schema = SchemaOf(Source);
    const bool withoutRowid = !source
                                   .BoundValues(QStringLiteral("select 1 from pragma_table_list "
                                                               "where schema = ?1 and name = ?2 "
                                                               "and wr"),
                                                {schema, Source.Name})
                                   .isEmpty();
    if (withoutRowid) {
        // The primary key, in its order; its values are never null in such a table.
        QStringList key;
        for (const QString& column :
             source.BoundValues(QStringLiteral("select name from pragma_table_info(?2, ?1) "
                                               "where pk > 0 order by pk"),
                                {schema, Source.Name}))
            key << QuoteRawIdentifier(column);
        return key;
    }
    // A column may take the name of the row id; the first of its names that none takes.
    for (const char* candidate : {"rowid", "_rowid_", "oid"})
        if (!Columns.contains(QLatin1String(candidate), Qt::CaseInsensitive))
            return {QLatin1String(candidate)};
    // A rowid table with columns named rowid, _rowid_ and oid has no way to reach its row id; an
    // empty key makes the caller copy row by row.
    return {};
}

bool TSQLiteToSQLite::CopyAttachedRows(TTableRec& TableRec, const QString& Schema) {
    TQNSQLiteDatabase& dest = DestSQLite();
    TSQLite3Driver& drv = *SQLite3Driver;
    const TObjectName source = SourceObjectName(TableRec.TableInfo->TableName());
    const QStringList columns = TableColumns(SourceSQLite(), source);
    if (columns.isEmpty())
        return false;
    const QStringList keyColumns = RangeKey(source, columns);
    if (keyColumns.isEmpty())
        return false;
    const int keyCount = int(keyColumns.size());
    const QString key = keyColumns.join(QStringLiteral(", "));
    const QString keyRow = QLatin1Char('(') + key + QLatin1Char(')');
    QStringList names;
    for (const QString& column : columns)
        names << QuoteRawIdentifier(column);
    const QString list = names.join(QStringLiteral(", "));
    const QString from = TObjectName(Schema, source.Name).Quoted();
    const QString order = QStringLiteral(" order by ") + key;
    const QString after = keyRow + QStringLiteral(" > ") + KeyParameters(0, keyCount);
    const QString upTo = keyRow + QStringLiteral(" <= ") + KeyParameters(keyCount, keyCount);
    // OFFSET RangeRows - 1 finds the key of the last row of the next range: with RangeRows 10000
    // and row ids 1 to 25000, the first bound is 10000.
    const QString boundTail =
        order + QStringLiteral(" limit 1 offset ") + QString::number(RangeRows - 1);
    const QString boundFirstSQL =
        QStringLiteral("select ") + key + QStringLiteral(" from ") + from + boundTail;
    // Ranges follow the key's order; where the engine would sort the whole table for each
    // range instead of walking the key, the rows go one by one.
    {
        // The plan is taken on the destination, which reads the attached file; its detail column
        // (index 3) mentions TEMP B-TREE when the ORDER BY needs a sort.
        TEngineStatement plan(dest, QStringLiteral("explain query plan ") + boundFirstSQL);
        while (plan.Step()) {
            const auto* detail =
                reinterpret_cast<const char*>(drv.sqlite3_column_text(plan.Stmt(), 3));
            if (detail && std::strstr(detail, "TEMP B-TREE"))
                return false;
        }
    }
    const QString insertHead = QStringLiteral("insert into ") + DestTableSQL(TableRec) +
                               QStringLiteral(" (") + list + QStringLiteral(") select ") + list +
                               QStringLiteral(" from ") + from;
    const QString where = QStringLiteral(" where ");
    // All six statements are prepared once and reused: the first variants have no lower bound and
    // the rest variants no upper bound. Row-value comparisons such as (a, b) > (?1, ?2) compare
    // column by column in the ORDER BY order, so consecutive ranges neither overlap nor leave
    // gaps.
    TEngineStatement boundFirst(dest, boundFirstSQL),
        bound(dest, QStringLiteral("select ") + key + QStringLiteral(" from ") + from + where +
                        after + boundTail),
        rangeFirst(dest, insertHead + where + upTo + order),
        range(dest, insertHead + where + after + QStringLiteral(" and ") + upTo + order),
        restFirst(dest, insertHead + order), rest(dest, insertHead + where + after + order);
    const auto run = [&](TEngineStatement& statement) {
        statement.Run();
        return qint64(drv.sqlite3_changes(dest.Handle()));
    };
    const QString tableName = TableRec.TableInfo->GetFullTableName();
    std::vector<TKeyValue> lower, upper;
    qint64 rows = 0;
    try {
        // Traced for row ids 1 to 25000: rangeFirst copies 1 to 10000, range copies 10001 to 20000
        // with bounds 10000 and 20000, then bound finds no 10000th row after 20000 and rest copies
        // 20001 to 25000.
        for (;;) {
            const bool first = lower.empty();
            TEngineStatement& boundNow = first ? boundFirst : bound;
            if (!first)
                BindKeys(boundNow.Stmt(), 0, lower);
            const bool last = !boundNow.Step();
            upper.clear();
            if (!last)
                for (int c = 0; c < keyCount; ++c)
                    upper.push_back(ReadKey(boundNow.Stmt(), c));
            // Reset before the insert runs and before the next rebinding; ReadKey has already
            // copied the keys.
            drv.sqlite3_reset(boundNow.Stmt());
            if (last) {
                TEngineStatement& restNow = first ? restFirst : rest;
                if (!first)
                    BindKeys(restNow.Stmt(), 0, lower);
                rows += run(restNow);
            } else {
                TEngineStatement& rangeNow = first ? rangeFirst : range;
                if (!first)
                    BindKeys(rangeNow.Stmt(), 0, lower);
                BindKeys(rangeNow.Stmt(), keyCount, upper);
                rows += run(rangeNow);
            }
            DoTableProgress(tableName, rows);
            if (last)
                break;
            lower = upper;
            // An abort request is seen only between ranges, after all rows of the current range
            // are in.
            if (DoCheckAbort()) {
                FAborted = true;
                break;
            }
        }
    } catch (const ESQLiteException&) {
        DoTableProgress(tableName, rows);
        // The engine does not say which file failed; reading the same rows through the
        // source's own connection names the source when the fault is there.
        TEngineStatement check(SourceSQLite(),
                               QStringLiteral("select ") + list + QStringLiteral(" from ") +
                                   source.Quoted() + (lower.empty() ? QString() : where + after) +
                                   order + QStringLiteral(" limit ") + QString::number(RangeRows));
        if (!lower.empty())
            BindKeys(check.Stmt(), 0, lower);
        // An error raised while stepping replaces the original exception; when the source reads
        // cleanly, the original one is rethrown.
        while (check.Step()) {
        }
        throw;
    } catch (...) {
        DoTableProgress(tableName, rows);
        throw;
    }
    return true;
}
