#include "schematools/USchemaReportReader.h"

#include "quenta/core/QNRecordSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

namespace {

// An empty name, or "main" in any ASCII case, means the main database.
bool IsMainName(const QString& database) {
    return database.isEmpty() || FoldAsciiCase(database) == QLatin1String("main");
}

} // namespace

TSchemaReportReader::TSchemaReportReader(TQNSQLiteDatabase& database) : FDatabase(database) {}

// The lookup is by exact name, so a name differing only in letter case is not found.
const TReportTable* TSchemaReportReader::Find(const QString& tableName) {
    const TObjectName name = TObjectName::FromText(tableName);
    const TDatabaseTables& database = Database(name.Database);
    const auto found = database.Tables.constFind(name.Name);
    return found == database.Tables.constEnd() ? nullptr : &*found;
}

TSchemaReportReader::TDatabaseTables& TSchemaReportReader::Database(const QString& name) {
    // Folding the case lets "Aux" and "aux" share one cache entry.
    const QString key = IsMainName(name) ? QString() : FoldAsciiCase(name);
    auto found = FDatabases.find(key);
    if (found == FDatabases.end()) {
        TDatabaseTables tables;
        // The database is read before it is inserted: if Read throws, nothing is cached and the
        // next request reads it again.
        Read(key, tables);
        found = FDatabases.insert(key, std::move(tables));
        // An unqualified table also fires the temporary triggers written on its name.
        if (key.isEmpty()) {
            // The recursive call inserts into the same hash, which can move its entries, so the
            // iterator is looked up again afterwards. The "temp" key is never empty, so the
            // recursion stops there.
            const TDatabaseTables& temp = Database(QStringLiteral("temp"));
            found = FDatabases.find(key);
            for (auto table = found->Tables.begin(); table != found->Tables.end(); ++table)
                table->Triggers << temp.TriggersByTable.value(FoldAsciiCase(table.key()));
        }
    }
    return *found;
}

void TSchemaReportReader::Read(const QString& name, TDatabaseTables& tables) {
    // The database's name reaches the statements only quoted: as a name for its schema table,
    // as a string for the pragmas' schema argument.
    const QString database = name.isEmpty() ? QStringLiteral("main") : name;
    const QString schemaTable = QuoteRawIdentifier(database) + QStringLiteral(".sqlite_master");
    const QString schema = QuotedSQLStr(database);
    // A virtual table's columns come from its module, which may be missing: the model reads
    // those tables itself. The engine writes every CREATE text's first words the same way.
    const QString ordinary =
        QStringLiteral(" where s.type = 'table' and s.sql not like 'CREATE VIRTUAL TABLE %'");

    // The schema table in its own order, as a scan lists it: the first row of a name wins.
    const IRecordSetPtr objects = FDatabase.GetRecordSet(
        QStringLiteral("select type, name, tbl_name, sql from ") + schemaTable);
    // Tables and indexes share this map, keyed by exact name, and the first row for a name wins.
    QHash<QString, QString> objectSQL;
    for (int i = 0; i < objects->GetRecordCount(); ++i) {
        const QString type = objects->GetValue(i, 0);
        const QString object = objects->GetValue(i, 1);
        if (type == QLatin1String("table") || type == QLatin1String("index")) {
            if (!objectSQL.contains(object))
                objectSQL.insert(object, objects->GetValue(i, 3));
        } else if (type == QLatin1String("trigger")) {
            // Triggers are grouped by the folded name of their table, in schema-table order.
            tables.TriggersByTable[FoldAsciiCase(objects->GetValue(i, 2))] << object;
        }
    }

    // Sorting by the schema row and the column id keeps each table's columns together and in
    // column order.
    const IRecordSetPtr columns =
        FDatabase.GetRecordSet(u"select s.name, p.name, p.type, p.dflt_value, p.pk from " +
                               schemaTable + u" s join pragma_table_info(s.name, " + schema +
                               u") p" + ordinary + u" order by s.rowid, p.cid");
    TReportTable* table = nullptr;
    QString tableName;
    for (int i = 0; i < columns->GetRecordCount(); ++i) {
        const QString current = columns->GetValue(i, 0);
        // A change of name starts a new table; the hash's index operator creates its entry.
        if (table == nullptr || current != tableName) {
            tableName = current;
            table = &tables.Tables[current];
            // Only this database's own triggers are set here; Database adds temp's afterwards.
            table->SQL = objectSQL.value(current);
            table->Triggers = tables.TriggersByTable.value(FoldAsciiCase(current));
        }
        table->Columns.push_back({columns->GetValue(i, 1), columns->GetValue(i, 2),
                                  columns->GetValue(i, 3), columns->GetValue(i, 4).toInt()});
    }

    const IRecordSetPtr indexes = FDatabase.GetRecordSet(
        u"select s.name, l.name, l.\"unique\", l.origin, i.seqno, i.name from " + schemaTable +
        u" s join pragma_index_list(s.name, " + schema +
        u") l left join pragma_index_info(l.name, " + schema + u") i" + ordinary +
        u" order by s.rowid, l.seq, i.seqno");
    TReportIndex* index = nullptr;
    // Resetting table forces the first row to start a group, even though tableName still holds the
    // previous statement's last name.
    table = nullptr;
    for (int i = 0; i < indexes->GetRecordCount(); ++i) {
        const QString current = indexes->GetValue(i, 0);
        if (table == nullptr || current != tableName) {
            tableName = current;
            table = &tables.Tables[current];
            // Resetting index stops an index from carrying over from the previous table.
            index = nullptr;
        }
        const QString indexName = indexes->GetValue(i, 1);
        if (index == nullptr || index->Name != indexName) {
            table->Indexes.push_back({indexName,
                                      objectSQL.value(indexName),
                                      indexes->GetValue(i, 2) == QLatin1String("1"),
                                      indexes->GetValue(i, 3) == QLatin1String("pk"),
                                      {}});
            // Only the newest element is pointed to, and the next push_back happens only after
            // this pointer is replaced, so it stays valid while in use.
            index = &table->Indexes.back();
        }
        if (!indexes->GetValue(i, 4).isEmpty())
            index->Fields << indexes->GetValue(i, 5);
    }
}
