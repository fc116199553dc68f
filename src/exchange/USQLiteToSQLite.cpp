#include "exchange/USQLiteToSQLite.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFileInfo>

#include <limits>

namespace {

// The file of a database of a connection; empty for temp and in-memory databases.
QString SchemaFile(TQNSQLiteDatabase& Database, const QString& Schema) {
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
        const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table->TableInfo);
        if (!sqliteTable || (!sqliteTable->IsVirtual() && !sqliteTable->IsShadow()))
            CheckTableCopyable(source, name, *table);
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
    int next = 1;
    for (const auto& object : Objects) {
        auto* table = dynamic_cast<TTableRec*>(object.get());
        if (!table || !table->Selected() || !table->IncludeData)
            continue;
        const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table->TableInfo);
        if (sqliteTable && (sqliteTable->IsVirtual() || sqliteTable->IsShadow()))
            continue;
        const QString schema = SchemaOf(SourceObjectName(table->TableInfo->TableName())).toLower();
        if (FSchemaOnDest.count(schema))
            continue;
        if (&source == &dest) {
            FSchemaOnDest[schema] = schema;
            continue;
        }
        const QString file = SchemaFile(source, schema);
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
    const QStringList attached = FAttached;
    FAttached.clear();
    FSchemaOnDest.clear();
    QString failure;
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
    const TObjectName source = SourceObjectName(TableRec.TableInfo->TableName());
    const auto attached = FSchemaOnDest.find(SchemaOf(source).toLower());
    if (attached == FSchemaOnDest.end() || !CopyAttachedRows(TableRec, attached->second))
        TDBToSQLite::CopyData(TableRec);
    if (!FAborted)
        CopyTableSequence(TableRec);
}

void TSQLiteToSQLite::CopyTableSequence(TTableRec& TableRec) {
    qint64 sequence = 0;
    if (TableRec.IncludeStructure &&
        ReadSequence(SourceSQLite(), SourceObjectName(TableRec.TableInfo->TableName()), sequence))
        CopySequence(TableRec, sequence);
}

bool TSQLiteToSQLite::CopyAttachedRows(TTableRec& TableRec, const QString& Schema) {
    TQNSQLiteDatabase& dest = DestSQLite();
    TSQLite3Driver& drv = *SQLite3Driver;
    const TObjectName source = SourceObjectName(TableRec.TableInfo->TableName());
    const QStringList columns = TableColumns(SourceSQLite(), source);
    if (columns.isEmpty())
        return false;
    // A column may take the name of the row id; the first of its names that none takes.
    QString rowid;
    for (const char* candidate : {"rowid", "_rowid_", "oid"})
        if (!columns.contains(QLatin1String(candidate), Qt::CaseInsensitive)) {
            rowid = QLatin1String(candidate);
            break;
        }
    if (rowid.isEmpty())
        return false;
    QStringList names;
    for (const QString& column : columns)
        names << QuoteRawIdentifier(column);
    const QString list = names.join(QStringLiteral(", "));
    const QString from = TObjectName(Schema, source.Name).Quoted();
    const QString boundSQL = QStringLiteral("select %1 from %2 where %1 >= ?1 order by %1 "
                                            "limit 1 offset %3")
                                 .arg(rowid, from, QString::number(RangeRows - 1));
    const QString insertHead = QStringLiteral("insert into ") + DestTableSQL(TableRec) +
                               QStringLiteral(" (") + list + QStringLiteral(") select ") + list +
                               QStringLiteral(" from ") + from + QStringLiteral(" where ") + rowid +
                               QStringLiteral(" >= ?1");
    const QString rangeSQL =
        insertHead + QStringLiteral(" and ") + rowid + QStringLiteral(" <= ?2 order by ") + rowid;
    const QString restSQL = insertHead + QStringLiteral(" order by ") + rowid;
    TEngineStatement bound(dest, boundSQL), range(dest, rangeSQL), rest(dest, restSQL);
    const auto run = [&](TEngineStatement& statement) {
        statement.Run();
        return qint64(drv.sqlite3_changes(dest.Handle()));
    };
    const QString tableName = TableRec.TableInfo->GetFullTableName();
    qint64 lower = std::numeric_limits<qint64>::min();
    qint64 rows = 0;
    try {
        for (;;) {
            drv.sqlite3_bind_int64(bound.Stmt(), 1, lower);
            const bool last = !bound.Step();
            const qint64 upper = last ? 0 : drv.sqlite3_column_int64(bound.Stmt(), 0);
            drv.sqlite3_reset(bound.Stmt());
            if (last) {
                drv.sqlite3_bind_int64(rest.Stmt(), 1, lower);
                rows += run(rest);
            } else {
                drv.sqlite3_bind_int64(range.Stmt(), 1, lower);
                drv.sqlite3_bind_int64(range.Stmt(), 2, upper);
                rows += run(range);
            }
            DoTableProgress(tableName, rows);
            if (last || upper == std::numeric_limits<qint64>::max())
                break;
            lower = upper + 1;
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
                                   source.Quoted() + QStringLiteral(" where ") + rowid +
                                   QStringLiteral(" >= ?1 order by ") + rowid +
                                   QStringLiteral(" limit ") + QString::number(RangeRows));
        drv.sqlite3_bind_int64(check.Stmt(), 1, lower);
        while (check.Step()) {
        }
        throw;
    } catch (...) {
        DoTableProgress(tableName, rows);
        throw;
    }
    return true;
}
