/*
 * Builds and runs schema statements on a connection, comparing table names without case and
 * counting an empty database as main. ParentTables reads each table's foreign keys. ChildrenFirst
 * uses them to order a selection so that referring tables come before the tables they refer to.
 * DropObjects and EmptyTables run their statements in that order inside InSavepoint, so a failure
 * part way leaves the schema as it was. RenameTable uses a savepoint for its two-step rename that
 * changes letter case alone.
 */
#include "workbench/SchemaStatements.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Savepoint.h"

#include <algorithm>

QString TreeItemName(const TObjectName& table) {
    // Only main is left out of the name, matched without case, so {"MAIN", "t"} and {"", "t"}
    // build the same name from t alone.
    const bool main = table.Database.isEmpty() ||
                      table.Database.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
    return TObjectName(main ? QString() : table.Database, table.Name).Text();
}

namespace {

QString SchemaName(const TObjectName& table) {
    return table.Database.isEmpty() ? QStringLiteral("main") : table.Database;
}

// Both parts compare without case, and an empty database equals main.
bool SameTable(const TObjectName& a, const TObjectName& b) {
    return SchemaName(a).compare(SchemaName(b), Qt::CaseInsensitive) == 0 &&
           a.Name.compare(b.Name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool ForeignKeysOn(TQNSQLiteDatabase& database) {
    // Any answer but 1, an empty one included, counts as off.
    return database.GetStringValue(QStringLiteral("pragma foreign_keys")) == QLatin1String("1");
}

QString ShadowRefusal(const TObjectName& table) {
    return QStringLiteral("%1 belongs to a virtual table; change the virtual table instead.")
        .arg(TreeItemName(table));
}

QStringList ParentTables(TQNSQLiteDatabase& database, const TObjectName& table) {
    // Each foreign key gives one row naming its parent; distinct keeps a parent named by several
    // keys only once.
    QStringList parents = database.BoundValues(
        QStringLiteral("select distinct \"table\" from pragma_foreign_key_list(?1, ?2)"),
        {table.Name, SchemaName(table)});
    return parents;
}

QList<TObjectName> ChildrenFirst(TQNSQLiteDatabase& database, const QList<TObjectName>& tables,
                                 QList<TObjectName>* cycle) {
    QList<QPair<TObjectName, QStringList>> pending;
    for (const TObjectName& table : tables)
        pending.append({table, ParentTables(database, table)});
    // A table is ready when no other pending table of its database refers to it.
    const auto referenced = [&](qsizetype candidate) {
        const TObjectName& name = pending[candidate].first;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (i == candidate ||
                SchemaName(pending[i].first).compare(SchemaName(name), Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& parent : pending[i].second)
                if (parent.compare(name.Name, Qt::CaseInsensitive) == 0)
                    return true;
        }
        return false;
    };
    QList<TObjectName> ordered;
    bool progress = true;
    // Each pass takes every unreferenced table, scanning from the end so removals keep the
    // remaining indices valid, and passes stop once one takes nothing. Example: with B referring
    // to A, B is taken first and then A, giving B, A. With A and B referring to each other,
    // neither is ever taken and both stay pending.
    while (!pending.isEmpty() && progress) {
        progress = false;
        for (qsizetype i = pending.size() - 1; i >= 0; --i)
            if (!referenced(i)) {
                ordered << pending[i].first;
                pending.removeAt(i);
                progress = true;
            }
    }
    // The tables still pending are those of a cycle and those that a pending table refers to.
    if (cycle) {
        cycle->clear();
        for (const auto& [table, parents] : pending)
            *cycle << table;
    }
    return ordered;
}

QStringList ReferencingTablesWithRows(TQNSQLiteDatabase& database,
                                      const QList<TObjectName>& tables) {
    QStringList found;
    QStringList schemas;
    for (const TObjectName& table : tables)
        if (!schemas.contains(SchemaName(table), Qt::CaseInsensitive))
            schemas << SchemaName(table);
    // Each schema of the selection is listed once, and ordinary tables whose names start with
    // sqlite_ are skipped.
    for (const QString& schema : schemas) {
        const QStringList names = database.BoundValues(
            QStringLiteral("select name from pragma_table_list where schema = ?1 and "
                           "type = 'table' and name not like 'sqlite!_%' escape '!'"),
            {schema});
        for (const QString& name : names) {
            const TObjectName other(schema, name);
            const bool listed = std::any_of(tables.begin(), tables.end(),
                                            [&](const auto& t) { return SameTable(t, other); });
            if (listed)
                continue;
            bool refers = false;
            for (const QString& parent : ParentTables(database, other))
                for (const TObjectName& table : tables)
                    if (SameTable(table, TObjectName(schema, parent)))
                        refers = true;
            if (!refers)
                continue;
            const TObjectName quoted(schema, name);
            // exists gives 1 as soon as the referring table holds one row, without counting the
            // rows.
            if (database.GetStringValue(QStringLiteral("select exists(select 1 from ") +
                                        quoted.Quoted() + QLatin1Char(')')) == QLatin1String("1"))
                found << TreeItemName(other);
        }
    }
    return found;
}

bool IsShadowTableName(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QStringList type = database.BoundValues(
        QStringLiteral("select type from pragma_table_list where schema = ?1 and name = ?2 "
                       "collate nocase"),
        {SchemaName(table), table.Name});
    // An unknown table yields no row and so counts as not shadow.
    return !type.isEmpty() && type.first() == QLatin1String("shadow");
}

void DropObjects(TQNSQLiteDatabase& database, const QList<TObjectName>& views,
                 const QList<TObjectName>& tables) {
    if (views.isEmpty() && tables.isEmpty())
        throw Exception(QStringLiteral("No selected objects."));
    InSavepoint(database, QStringLiteral("kestrane_delete_objects"), [&] {
        // Views go first, the last selected first.
        for (qsizetype i = views.size() - 1; i >= 0; --i)
            database.Execute(QStringLiteral("drop view ") + views[i].Quoted());
        QList<TObjectName> cycle;
        const QList<TObjectName> ordered = ChildrenFirst(database, tables, &cycle);
        // Throwing here rolls the whole savepoint back, so the views dropped above come back too.
        if (!cycle.isEmpty())
            throw Exception(QStringLiteral("Could not delete all the selected objects."));
        for (const TObjectName& table : ordered)
            database.Execute(QStringLiteral("drop table ") + table.Quoted());
    });
}

void EmptyTables(TQNSQLiteDatabase& database, const QList<TObjectName>& tables) {
    InSavepoint(database, QStringLiteral("kestrane_empty_tables"), [&] {
        QList<TObjectName> cycle;
        QList<TObjectName> ordered = ChildrenFirst(database, tables, &cycle);
        // Tables of a cycle still go, in selection order: a deferred or absent key lets them.
        ordered << cycle;
        for (const TObjectName& table : ordered)
            database.Execute(QStringLiteral("delete from ") + table.Quoted());
    });
}

void RenameTable(TQNSQLiteDatabase& database, const TObjectName& table, const QString& newName) {
    // An unchanged name runs nothing.
    if (newName == table.Name)
        return;
    const auto rename = [&](const TObjectName& from, const QString& to) {
        database.Execute(QStringLiteral("alter table ") + from.Quoted() +
                         QStringLiteral(" rename to ") + QuoteRawIdentifier(to));
    };
    // A name that differs in more than letter case is renamed in one statement, outside any
    // savepoint.
    if (newName.compare(table.Name, Qt::CaseInsensitive) != 0) {
        rename(table, newName);
        return;
    }
    QString intermediate;
    // The lookup compares without case, so n counts up from 0 until no table of the same database
    // has the intermediate name in any case.
    for (int n = 0;; ++n) {
        intermediate = QStringLiteral("kestrane_temp_table_%1").arg(n);
        if (database
                .BoundValues(QStringLiteral("select 1 from pragma_table_list where schema = ?1 "
                                            "and name = ?2 collate nocase"),
                             {SchemaName(table), intermediate})
                .isEmpty())
            break;
    }
    InSavepoint(database, QStringLiteral("kestrane_rename_table"), [&] {
        rename(table, intermediate);
        // The second step names the table by its intermediate name in the same database.
        rename(TObjectName(table.Database, intermediate), newName);
    });
}
