#include "designers/UTableRebuild.h"

#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

namespace {

QString Lower(const QString& text) {
    return text.toLower();
}

// The databases of the connection in the engine's search order for unqualified names.
QStringList SearchOrder(TQNSQLiteDatabase& database) {
    QStringList names;
    for (const QStringList& row : SchemaRows(database, QStringLiteral("select name from "
                                                                      "pragma_database_list")))
        names << row.value(0);
    const int temp = names.indexOf(QStringLiteral("temp"));
    if (temp > 0)
        names.move(temp, 0);
    return names;
}

QString SchemaTableOf(const QString& schema) {
    return schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("temp.sqlite_master")
               : QuoteRawIdentifier(schema) + QStringLiteral(".sqlite_master");
}

} // namespace

QList<QStringList> SchemaRows(TQNSQLiteDatabase& database, const QString& sql,
                              const QStringList& values) {
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = drv.sqlite3_prepare_v2(database.Handle(), text.constData(), int(text.size()), &stmt,
                                    nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(drv.sqlite3_errmsg(database.Handle()));
        if (stmt)
            drv.sqlite3_finalize(stmt);
        database.SQLiteCheck(rc, sql);
        throw ERebuildRefused(message);
    }
    QList<QByteArray> bound;
    for (int i = 0; i < values.size(); ++i) {
        bound << values[i].toUtf8();
        drv.sqlite3_bind_text(stmt, i + 1, bound.last().constData(), int(bound.last().size()),
                              SQLITE_TRANSIENT);
    }
    QList<QStringList> rows;
    const int columns = drv.sqlite3_column_count(stmt);
    while ((rc = database.Step(stmt)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QString::fromUtf8(
                reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, c)));
        rows << row;
    }
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        database.SQLiteCheck(rc, sql);
    return rows;
}

QString SchemaValue(TQNSQLiteDatabase& database, const QString& sql, const QStringList& values) {
    const QList<QStringList> rows = SchemaRows(database, sql, values);
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

TObjectName ResolveSchemaObject(TQNSQLiteDatabase& database, const TObjectName& name) {
    const QStringList schemas =
        name.Database.isEmpty() ? SearchOrder(database) : QStringList{name.Database};
    for (const QString& schema : schemas) {
        const QString found = SchemaValue(
            database,
            QStringLiteral("select name from ") + SchemaTableOf(schema) +
                QStringLiteral(" where type in ('table', 'view') and name = ?1 collate nocase"),
            {name.Name});
        if (!found.isEmpty())
            return {schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
                        ? QStringLiteral("temp")
                        : schema,
                    found};
    }
    return {};
}

QString DesignRefusal(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QString schema = table.Database;
    const QString quotedSchema = QuoteRawIdentifier(schema);
    auto refuse = [&](const QString& why) {
        return QStringLiteral("The table %1 cannot be rebuilt: %2.").arg(table.Text(), why);
    };
    const QList<QStringList> listed = SchemaRows(
        database,
        QStringLiteral("select type, wr, strict from pragma_table_list where schema = ?1 and "
                       "name = ?2 collate nocase"),
        {schema, table.Name});
    if (listed.isEmpty())
        return QStringLiteral("The table %1 does not exist.").arg(table.Text());
    const bool isVirtual = listed[0].value(0) == QLatin1String("virtual");
    if (listed[0].value(1) == QLatin1String("1"))
        return refuse(QStringLiteral("it is a WITHOUT ROWID table"));
    if (listed[0].value(2) == QLatin1String("1"))
        return refuse(QStringLiteral("it is a STRICT table"));

    // A failed rebuild is undone by the journal: without one it would leave the table renamed
    // and its successor half filled.
    const QString journal = Lower(SchemaValue(database, QStringLiteral("pragma ") + quotedSchema +
                                                            QStringLiteral(".journal_mode")));
    const QString file = SchemaValue(
        database, QStringLiteral("select file from pragma_database_list where name = ?1"),
        {schema});
    if (journal == QLatin1String("off"))
        return refuse(QStringLiteral("the journal mode of its database is OFF, so a failed "
                                     "rebuild could not be undone"));
    if (journal == QLatin1String("memory") && !file.isEmpty() &&
        schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("the journal mode of its database file is MEMORY, so a "
                                     "crash during the rebuild would corrupt the file"));

    if (isVirtual) {
        // Only a full-text table of its own content keeps its rows across a copy: other
        // modules have no docid, a contentless or external-content index would be emptied.
        const QString sql =
            SchemaValue(database,
                        QStringLiteral("select sql from ") + SchemaTableOf(schema) +
                            QStringLiteral(" where type = 'table' and name = ?1 collate nocase"),
                        {table.Name});
        TVirtualTableRec vtab;
        GetVirtualTableRec(sql, vtab);
        const QString module = Lower(vtab.ModuleName);
        const bool empty =
            SchemaValue(database, QStringLiteral("select count(*) from (select 1 from ") +
                                      table.Quoted() + QStringLiteral(" limit 1)")) ==
            QLatin1String("0");
        if (!empty) {
            if (module != QLatin1String("fts3") && module != QLatin1String("fts4"))
                return refuse(QStringLiteral("it is a virtual table of the module %1, whose "
                                             "rows cannot be copied")
                                  .arg(vtab.ModuleName));
            if (Lower(vtab.ModuleArguments).contains(QLatin1String("content")))
                for (const QString& argument : vtab.ModuleArguments.split(QLatin1Char(',')))
                    if (Lower(argument).trimmed().startsWith(QLatin1String("content")) &&
                        Lower(argument).contains(QLatin1Char('=')))
                        return refuse(QStringLiteral("it is a full-text table with a content "
                                                     "option, whose rows cannot be copied"));
        }
        return {};
    }

    if (SchemaValue(database,
                    QStringLiteral("select count(*) from pragma_table_xinfo(?2, ?1) where hidden "
                                   "in (2, 3)"),
                    {schema, table.Name}) != QLatin1String("0"))
        return refuse(QStringLiteral("it has generated columns"));
    for (const QStringList& index :
         SchemaRows(database, QStringLiteral("select name, partial from pragma_index_list(?2, ?1)"),
                    {schema, table.Name})) {
        if (index.value(1) == QLatin1String("1"))
            return refuse(QStringLiteral("its index %1 is a partial index")
                              .arg(QuoteRawIdentifier(index.value(0))));
        if (SchemaValue(database,
                        QStringLiteral("select count(*) from pragma_index_xinfo(?2, ?1) where "
                                       "cid = -2"),
                        {schema, index.value(0)}) != QLatin1String("0"))
            return refuse(QStringLiteral("its index %1 indexes expressions")
                              .arg(QuoteRawIdentifier(index.value(0))));
    }

    return {};
}

QString RebuildRefusal(TQNSQLiteDatabase& database, const TObjectName& table) {
    if (QString refusal = DesignRefusal(database, table); !refusal.isEmpty())
        return refusal;
    // Renaming and dropping a parent table while the engine enforces foreign keys rewrites
    // its children's keys to the work table or deletes their rows; the setting cannot change
    // inside a transaction.
    if (SchemaValue(database, QStringLiteral("pragma foreign_keys")) == QLatin1String("1")) {
        const QString referencing = SchemaValue(
            database,
            QStringLiteral("select m.name from ") + SchemaTableOf(table.Database) +
                QStringLiteral(" m, pragma_foreign_key_list(m.name, ?1) f where m.type = "
                               "'table' and f.\"table\" = ?2 collate nocase limit 1"),
            {table.Database, table.Name});
        if (!referencing.isEmpty())
            return QStringLiteral("The table %1 cannot be rebuilt: the table %2 refers to it and "
                                  "foreign key enforcement is on (PRAGMA foreign_keys).")
                .arg(table.Text(), QuoteRawIdentifier(referencing));
    }
    return {};
}

void ExecuteOneStatement(TQNSQLiteDatabase& database, const QString& sql) {
    TSQLite3Driver& drv = *SQLite3Driver;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc =
        drv.sqlite3_prepare_v2(database.Handle(), text.constData(), int(text.size()), &stmt, &tail);
    if (stmt)
        drv.sqlite3_finalize(stmt);
    if (rc == SQLITE_OK && tail) {
        // Only blanks and comments may follow: the tail compiles to no statement.
        const QByteArray rest(tail, int(text.constData() + text.size() - tail));
        sqlite3_stmt* next = nullptr;
        const int restRc = drv.sqlite3_prepare_v2(database.Handle(), rest.constData(),
                                                  int(rest.size()), &next, nullptr);
        if (next)
            drv.sqlite3_finalize(next);
        if (restRc != SQLITE_OK || next)
            throw ERebuildRefused(
                QStringLiteral("The statement holds more than one statement; the text after "
                               "the first one was not run:\r\n%1")
                    .arg(sql));
    }
    // A statement that does not compile now (it needs an object made before it) is left to the
    // connection, which reports the engine's error.
    database.Execute(sql);
}

QList<TObjectName> TableTriggers(TQNSQLiteDatabase& database, const TObjectName& table) {
    QList<TObjectName> triggers;
    const bool inTemp = table.Database.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
    for (const QStringList& row :
         SchemaRows(database,
                    QStringLiteral("select name from ") + SchemaTableOf(table.Database) +
                        QStringLiteral(" where type = 'trigger' and tbl_name = ?1 collate nocase "
                                       "order by rowid"),
                    {table.Name}))
        triggers << TObjectName(table.Database, row.value(0));
    if (inTemp)
        return triggers;
    // A temporary trigger may fire on a table of another database: the one its text names,
    // else the first that holds the name.
    for (const QStringList& row :
         SchemaRows(database,
                    QStringLiteral("select name, sql from temp.sqlite_master where type = "
                                   "'trigger' and tbl_name = ?1 collate nocase order by rowid"),
                    {table.Name})) {
        TTriggerRec trigger;
        GetTriggerRec(row.value(1), trigger);
        const TObjectName target = ResolveSchemaObject(
            database, TObjectName(UnQuoteIdentifier(trigger.DatabaseName), table.Name));
        if (target.Database.compare(table.Database, Qt::CaseInsensitive) == 0)
            triggers << TObjectName(QStringLiteral("temp"), row.value(0));
    }
    return triggers;
}

namespace {

// The engine's message when the statement does not compile, else empty. Nothing runs.
QString CompileError(TQNSQLiteDatabase& database, const QString& sql) {
    TSQLite3Driver& drv = *SQLite3Driver;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = drv.sqlite3_prepare_v2(database.Handle(), text.constData(), int(text.size()),
                                          &stmt, nullptr);
    const QString error =
        rc == SQLITE_OK ? QString() : QString::fromUtf8(drv.sqlite3_errmsg(database.Handle()));
    if (stmt)
        drv.sqlite3_finalize(stmt);
    return error;
}

} // namespace

QString SchemaCompileError(TQNSQLiteDatabase& database, const QString& schema) {
    QStringList schemas{schema};
    if (!schema.isEmpty() && schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
        schemas << QStringLiteral("temp");
    for (const QString& s : schemas) {
        for (const QStringList& view :
             SchemaRows(database, QStringLiteral("select name from ") + SchemaTableOf(s) +
                                      QStringLiteral(" where type = 'view' order by rowid"))) {
            const QString error = CompileError(
                database, QStringLiteral("select * from ") +
                              TObjectName(s, view.value(0)).Quoted() + QStringLiteral(" limit 0"));
            if (!error.isEmpty())
                return QStringLiteral("view %1: %2").arg(QuoteRawIdentifier(view.value(0)), error);
        }
        // A trigger's program is compiled with every statement that would fire it.
        for (const QStringList& trigger : SchemaRows(
                 database, QStringLiteral("select name, tbl_name, sql from ") + SchemaTableOf(s) +
                               QStringLiteral(" where type = 'trigger' order by rowid"))) {
            TTriggerRec rec;
            GetTriggerRec(trigger.value(2), rec);
            const TObjectName target = ResolveSchemaObject(
                database, TObjectName(s.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
                                          ? UnQuoteIdentifier(rec.DatabaseName)
                                          : s,
                                      trigger.value(1)));
            if (target.IsEmpty())
                continue;
            QStringList sets;
            for (const QStringList& column :
                 SchemaRows(database, QStringLiteral("select name from pragma_table_info(?2, ?1)"),
                            {target.Database, target.Name}))
                sets << QuoteRawIdentifier(column.value(0)) + QLatin1Char('=') +
                            QuoteRawIdentifier(column.value(0));
            // The statement of the trigger's own event (a view takes no other).
            const QString event = rec.DatabaseEvent.trimmed().toUpper();
            QStringList statements;
            if (event.startsWith(QLatin1String("INSERT")))
                statements << QStringLiteral("insert into ") + target.Quoted() +
                                  QStringLiteral(" default values");
            else if (event.startsWith(QLatin1String("DELETE")))
                statements << QStringLiteral("delete from ") + target.Quoted();
            else if (!sets.isEmpty())
                statements << QStringLiteral("update ") + target.Quoted() +
                                  QStringLiteral(" set ") + sets.join(QStringLiteral(", "));
            for (const QString& sql : statements) {
                const QString error = CompileError(database, sql);
                if (!error.isEmpty())
                    return QStringLiteral("trigger %1: %2")
                        .arg(QuoteRawIdentifier(trigger.value(0)), error);
            }
        }
    }
    return {};
}
